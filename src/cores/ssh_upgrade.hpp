#pragma once
// The core swap of a server on an SSH host: the new core is downloaded here,
// uploaded beside the old one, and the old one kept next to the server's
// backups on the host; a rollback moves it back. Each is journaled here
// (cores/core_swap.hpp) before it touches the host.
#include <string>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/journal.hpp"

namespace ov {
class App;
}

namespace ov::cores {

Result<UpgradeHistoryEntry> upgrade_ssh_instance(App& app, const ServerInstance& server, const UpgradeInput& input);
Result<UpgradeHistoryEntry> rollback_ssh_upgrade(App& app, const ServerInstance& server);

// An upgrade of the server, or its rollback, that a kill cut short, made to
// agree with the core its host holds; a host that cannot be asked leaves
// the journal for the next start. The caller holds the server's swap.
void recover_ssh_core_swap(const ServerInstance& server);

}  // namespace ov::cores
