#pragma once
// Newer Modrinth versions put in place of installed add-ons, with the
// replaced files kept in the server's restore folder for a rollback.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/addon.hpp"

namespace ov {
class App;
}

namespace ov::addons {

// Commands.
Result<AddonUpdateResult> apply_addon_updates(App& app, std::string id, std::vector<std::string> file_names);
Result<std::vector<AddonRollbackEntry>> list_addon_rollbacks(std::string id);
Result<std::string> rollback_addon_update(App& app, std::string id, std::string stored_name);

}  // namespace ov::addons
