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

// At start, what an upgrade of a local server that ended halfway left in its
// upgrade folder goes: the folder its new core was downloaded into, and a
// kept core that no upgrade lists and that holds the very bytes of the core
// in the server's folder (kept, not yet listed). Never beside an upgrade of
// the server; kept cores stay when the history cannot be read.
void remove_upgrade_leftovers(const ServerInstance& server);

// The upgrades and rollbacks of servers on SSH hosts a kill cut short, made
// to agree with the core each host holds (cores/core_swap.hpp): on the
// start-up housekeeping's thread, since a host may be slow to answer.
void recover_host_upgrades();

}  // namespace ov::cores
