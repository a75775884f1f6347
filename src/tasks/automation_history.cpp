#include "tasks/automation_history.hpp"

#include <algorithm>
#include <mutex>

#include "core/list_orders.hpp"
#include "core/list_store.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<fs::path> automation_history_path() { return store_path("automation-history.json"); }

std::vector<AutomationHistoryEntry> load_automation_history() {
  return load_list_store<AutomationHistoryEntry>(automation_history_path());
}

Result<> record_automation_run(const AutomationHistoryEntry& entry) {
  static std::mutex history_lock;
  std::lock_guard held(history_lock);
  auto path = automation_history_path();
  if (!path) return fail(path.error());
  std::vector<AutomationHistoryEntry> entries = load_automation_history();
  entries.push_back(entry);
  if (entries.size() > kAutomationHistoryLimit)
    entries.erase(entries.begin(), entries.end() - static_cast<long>(kAutomationHistoryLimit));
  return save_list_store(*path, entries);
}

Result<std::vector<AutomationHistoryEntry>> list_automation_history(std::string id) {
  auto path = automation_history_path();
  if (!path) return fail(path.error());
  auto entries = filter_automation_history_by_server(load_automation_history(), id);
  sort_automation_history_newest_first(entries);
  return entries;
}

}  // namespace ov
