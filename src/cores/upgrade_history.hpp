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

// One stored upgrade. `rolledBackAt` is kept beside the entry's own keys:
// an undone upgrade is never offered for a rollback again.
struct StoredUpgrade {
  UpgradeHistoryEntry entry;
  std::optional<uint64_t> rolledBackAt;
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
// (.bad-<secs>) before it is replaced; failures to write are dropped, as the
// upgrade is done.
void save_upgrade_history(const UpgradeHistory& history);
// Load, change and save under the history's own lock, so two upgrades that
// end together both keep their entry. A history that cannot be read is the
// error, and nothing is written.
Result<> change_upgrade_history(const std::function<void(UpgradeHistory&)>& change);

// A finished upgrade added, an undone one marked. The swap is done by then:
// a history that cannot be read then is said on standard error.
void record_upgrade(const UpgradeHistoryEntry& entry);
void record_rollback(const UpgradeHistoryEntry& entry, uint64_t at);

// server-data/<id>/upgrade, created when missing.
Result<std::filesystem::path> upgrade_archive_dir(std::string_view id);

// The server's upgrades that can still be undone, newest first.
std::vector<UpgradeHistoryEntry> undoable_upgrades(const UpgradeHistory& history, std::string_view id);

// Command.
Result<std::vector<UpgradeHistoryEntry>> list_upgrade_history(std::string id);

}  // namespace ov::cores
