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
  bool unreadable = false;             // a file is there but does not read
};

Result<std::filesystem::path> upgrade_history_path();
UpgradeHistory load_upgrade_history();
// Keeps the newest 100. An unreadable file is set aside (.bad-<secs>) before
// it is replaced; failures to write are dropped, as the upgrade is done.
void save_upgrade_history(const UpgradeHistory& history);
// Load, change and save under the history's own lock, so two upgrades that
// end together both keep their entry.
void change_upgrade_history(const std::function<void(UpgradeHistory&)>& change);

// server-data/<id>/upgrade, created when missing.
Result<std::filesystem::path> upgrade_archive_dir(std::string_view id);

// The server's upgrades that can still be undone, newest first.
std::vector<UpgradeHistoryEntry> undoable_upgrades(const UpgradeHistory& history, std::string_view id);

// Command.
std::vector<UpgradeHistoryEntry> list_upgrade_history(std::string id);

}  // namespace ov::cores
