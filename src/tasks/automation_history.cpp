/*
 * Keeps the run history as one JSON list: recording appends and trims under a process-wide lock,
 * while listing loads everything, then filters and sorts its own copy, so the file stays oldest
 * first.
 */
#include "tasks/automation_history.hpp"

#include <algorithm>
#include <mutex>

#include "core/list_orders.hpp"
#include "core/list_store.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<fs::path> automation_history_path() { return store_path("automation-history.json"); }

constexpr std::string_view kCannotReadHistory = "자동화 기록을 읽을 수 없어요: ";

Result<std::vector<AutomationHistoryEntry>> load_automation_history() {
  return load_list_store<AutomationHistoryEntry>(automation_history_path(), kCannotReadHistory);
}

Result<> record_automation_run(const AutomationHistoryEntry& entry) {
  // Held across the read, the append and the write: otherwise two overlapping calls could load the
  // same list, and the later write would drop the other's entry.
  static std::mutex history_lock;
  std::lock_guard held(history_lock);
  auto recorded = change_list_store<AutomationHistoryEntry>(
      automation_history_path(), kCannotReadHistory, "", [&](std::vector<AutomationHistoryEntry>& entries) {
        entries.push_back(entry);
        // With 500 stored, the append makes 501 and the oldest goes; a longer file, say 620
        // entries, is cut to its last 500 at once.
        if (entries.size() > kAutomationHistoryLimit)
          entries.erase(entries.begin(), entries.end() - static_cast<long>(kAutomationHistoryLimit));
        return Result<bool>(true);
      });
  if (!recorded) return fail(recorded.error());
  return {};
}

Result<std::vector<AutomationHistoryEntry>> list_automation_history(std::string id) {
  auto stored = load_automation_history();
  if (!stored) return fail(stored.error());
  auto entries = filter_automation_history_by_server(std::move(*stored), id);
  sort_automation_history_newest_first(entries);
  return entries;
}

}  // namespace ov
