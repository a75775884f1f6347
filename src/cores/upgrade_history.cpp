/*
 * Reads and rewrites the upgrade list as one whole JSON array, and picks out of it the upgrades of
 * a single server. Recording and unrecording both go through change_upgrade_history, which holds
 * one mutex from load to save. Loading or saving directly takes no lock, so code that edits the
 * list belongs inside that function.
 */
#include "cores/upgrade_history.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/atomic_file.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

constexpr std::string_view kCannotReadUpgradeHistory = "업그레이드 기록을 읽을 수 없어요: ";
constexpr std::string_view kCannotSaveUpgradeHistory = "업그레이드 기록을 저장할 수 없어요: ";

// The whole file or nothing: one entry that does not read makes it unreadable.
std::optional<std::vector<StoredUpgrade>> parse_history(std::string_view text) {
  // Without exceptions, text that is not JSON comes back as a discarded value, which the next line
  // turns into nullopt.
  json::Value doc = json::Value::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<StoredUpgrade> out;
  for (const json::Value& item : doc) {
    auto entry = json::from_value<UpgradeHistoryEntry>(item);
    if (!entry) return std::nullopt;
    out.push_back({std::move(*entry)});
  }
  return out;
}

}  // namespace

Result<fs::path> upgrade_history_path() { return store_path("upgrade-history.json"); }

Result<UpgradeHistory> load_upgrade_history() {
  auto path = upgrade_history_path();
  if (!path) return fail(path.error());
  auto text = read_store_file(*path, kCannotReadUpgradeHistory);
  if (!text) return fail(text.error());
  UpgradeHistory history;
  // With no file, `unparsed` stays false, so the first save has nothing to set aside.
  if (!*text) return history;
  if (auto entries = parse_history(**text)) history.entries = std::move(*entries);
  else history.unparsed = true;
  return history;
}

Result<> save_upgrade_history(const UpgradeHistory& history) {
  auto path = upgrade_history_path();
  if (!path) return fail(path.error());
  // The oldest entries are cut, whichever server they belong to: with 103 stored, `from` is 3 and
  // indexes 3 to 102 are written.
  size_t from = history.entries.size() > kUpgradeHistoryLimit ? history.entries.size() - kUpgradeHistoryLimit : 0;
  json::Value doc = json::Value::array();
  for (size_t i = from; i < history.entries.size(); ++i)
    doc.push_back(json::Value::parse(json::to_compact(history.entries[i].entry)));
  // what a file that does not parse still holds is kept, never overwritten
  if (auto saved = replace_read_store(*path, doc.dump(2), history.unparsed); !saved)
    return fail(kCannotSaveUpgradeHistory, saved.error());
  return {};
}

Result<> change_upgrade_history(const std::function<void(UpgradeHistory&)>& change) {
  // Shared by all callers and not recursive: a `change` that records or unrecords an upgrade
  // itself would lock it twice.
  static std::mutex lock;
  std::lock_guard held(lock);
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  // For a file that did not parse, `change` sees an empty list; the flag travels on to the save.
  change(*history);
  return save_upgrade_history(*history);
}

Result<> record_upgrade(const UpgradeHistoryEntry& entry) {
  return change_upgrade_history([&](UpgradeHistory& history) { history.entries.push_back({entry}); });
}

Result<> unrecord_upgrade(const UpgradeHistoryEntry& entry) {
  auto taken = change_upgrade_history([&](UpgradeHistory& history) {
    // An entry that is not listed counts as success, and the file is still rewritten.
    std::erase_if(history.entries, [&](const StoredUpgrade& stored) {
      return stored.entry.serverId == entry.serverId && stored.entry.createdAt == entry.createdAt &&
             stored.entry.previousJar == entry.previousJar;
    });
  });
  if (!taken) return fail(msg::upgrade_left_listed(taken.error(), entry.previousJar));
  return {};
}

Result<fs::path> upgrade_archive_dir(std::string_view id) {
  auto data = instance_data_dir(id);
  if (!data) return fail(data.error());
  fs::path dir = *data / "upgrade";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("업그레이드 보관 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  return dir;
}

std::vector<UpgradeHistoryEntry> upgrades_of(const UpgradeHistory& history, std::string_view id) {
  std::vector<UpgradeHistoryEntry> out;
  for (const StoredUpgrade& stored : history.entries)
    if (stored.entry.serverId == id) out.push_back(stored.entry);
  // Entries with equal stamps keep their stored order, so the earlier recorded one comes first.
  std::stable_sort(out.begin(), out.end(), [](const UpgradeHistoryEntry& a, const UpgradeHistoryEntry& b) {
    return a.createdAt > b.createdAt;
  });
  return out;
}

uint64_t next_upgrade_stamp(const UpgradeHistory& history, std::string_view id, uint64_t now) {
  // One pass is enough in any order, since `now` only grows: with `now` 100 and stamps 105 and
  // 100, it becomes 106 and the second is skipped. A clock set back is covered too.
  for (const StoredUpgrade& stored : history.entries)
    if (stored.entry.serverId == id && stored.entry.createdAt >= now) now = stored.entry.createdAt + 1;
  return now;
}

Result<std::vector<UpgradeHistoryEntry>> list_upgrade_history(std::string id) {
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  // A history that does not parse lists as empty here, not as an error.
  return upgrades_of(*history, id);
}

}  // namespace ov::cores
