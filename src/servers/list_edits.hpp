#pragma once
// The small edits of one server's record: its name, the list order, the two
// switches and the hand-written start command.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

Result<InstanceView> rename_instance(App& app, RenameInstanceInput input);
Result<> reorder_instances(std::vector<std::string> ids);
Result<> set_crash_restart(App& app, std::string id, bool on);
Result<> set_start_with_app(App& app, std::string id, bool on);
Result<> set_custom_command(App& app, std::string id, std::string command);

}  // namespace ov
