#pragma once
// The record of server upgrades (upgrade-history.json, the newest 100 of all
// servers) and the per-server folder where upgrades keep replaced cores.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/journal.hpp"

namespace ov::cores {

inline constexpr size_t kUpgradeHistoryLimit = 100;

// One stored upgrade. A rollback leaves it as it is: the undone upgrade
// stays the newest, so a second rollback finds its kept file gone and
// never steps further back. Other keys of a stored entry (an earlier
// version marked undone ones) are ignored.
struct StoredUpgrade {
  UpgradeHistoryEntry entry;
};

struct UpgradeHistory {
  std::vector<StoredUpgrade> entries;  // oldest first
  bool unparsed = false;               // a file is there but does not parse
};

Result<std::filesystem::path> upgrade_history_path();
// No file is an empty history, and so is one that does not parse (marked
// `unparsed`); a file that is there but cannot be read is an error.
Result<UpgradeHistory> load_upgrade_history();
// Keeps the newest 100. A file that did not parse is set aside
// (.bad-<secs>) before it is replaced.
Result<> save_upgrade_history(const UpgradeHistory& history);
// Load, change and save under the history's own lock, so two upgrades that
// end together both keep their entry. A history that cannot be read is the
// error, and nothing is written; so is one that cannot be written.
Result<> change_upgrade_history(const std::function<void(UpgradeHistory&)>& change);

// An upgrade added once its kept core is whole and before its swap, so that
// whatever the swap leaves, a rollback finds the old core.
Result<> record_upgrade(const UpgradeHistoryEntry& entry);
// The upgrade taken out again when its swap did not happen; the error says
// that the list still names it.
Result<> unrecord_upgrade(const UpgradeHistoryEntry& entry);

// server-data/<id>/upgrade, created when missing.
Result<std::filesystem::path> upgrade_archive_dir(std::string_view id);

// The server's upgrades, newest first: the first is the one a rollback undoes.
std::vector<UpgradeHistoryEntry> upgrades_of(const UpgradeHistory& history, std::string_view id);

// The time stamp of a new upgrade of the server: now, or one past its newest
// upgrade when that is not earlier. Each upgrade of a server is then the
// newest in the listing, and names its kept file alone.
uint64_t next_upgrade_stamp(const UpgradeHistory& history, std::string_view id, uint64_t now);

// Command.
Result<std::vector<UpgradeHistoryEntry>> list_upgrade_history(std::string id);

}  // namespace ov::cores
