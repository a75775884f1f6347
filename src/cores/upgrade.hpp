#pragma once
// Moving a server to another Minecraft version or build by swapping its core
// file, and undoing the newest such swap. The replaced core is never deleted:
// it is kept in the server's upgrade folder for the rollback.
#include <string>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/journal.hpp"

namespace ov {
class App;
}

namespace ov::cores {

// Commands.
Result<UpgradeHistoryEntry> upgrade_instance(App& app, UpgradeInput input);
Result<UpgradeHistoryEntry> rollback_last_upgrade(App& app, std::string id);

}  // namespace ov::cores
