#pragma once
// What the screens, the web and the agents see of a server: the stored record
// with its live state, computed on demand and never stored.
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Never fails. A caller may hold the instances lock.
InstanceView instance_view(App& app, ServerInstance server);

// Command: every server in display order (sortOrder, then createdAt). The
// first call of the process retries the core detection of servers that were
// registered with an unknown core.
Result<std::vector<InstanceView>> list_instances(App& app);

// Removes every server the predicate holds for, records each removal in the
// audit log and returns their ids; nothing is saved when none matched.
Result<std::vector<std::string>> unlink_instances(App& app,
                                                  const std::function<bool(const ServerInstance&)>& matches);

}  // namespace ov
