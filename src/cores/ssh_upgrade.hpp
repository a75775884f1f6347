#pragma once
// The core swap of a server on an SSH host: the new core is downloaded here,
// uploaded beside the old one, and the old one kept next to the server's
// backups on the host; a rollback moves it back. Each is journaled here
// (cores/core_swap.hpp) before it touches the host.
#include <optional>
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

// An upgrade of the server, or its rollback, that a kill or a lost
// connection cut short, made to agree with the core its host holds: whether
// the swap happened, once the list and the history say so. None when there
// is no journal of the server's host, or the host cannot be asked: the
// journal stays for the next start, as it does when settling fails (the
// error). The caller holds the server's swap.
Result<std::optional<bool>> recover_ssh_core_swap(const ServerInstance& server);

}  // namespace ov::cores
