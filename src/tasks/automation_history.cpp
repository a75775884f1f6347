#include "tasks/automation_history.hpp"

#include <algorithm>
#include <mutex>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<fs::path> automation_history_path() { return store_path("automation-history.json"); }

std::vector<AutomationHistoryEntry> load_automation_history() {
  auto path = automation_history_path();
  if (!path) return {};
  auto text = read_whole_file(*path);
  if (!text) return {};
  auto entries = json::parse_json<std::vector<AutomationHistoryEntry>>(*text);
  return entries ? std::move(*entries) : std::vector<AutomationHistoryEntry>{};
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
  keep_if_unparseable(*path, [](std::string_view text) {
    return bool(json::parse_json<std::vector<AutomationHistoryEntry>>(text));
  });
  return write_file_atomically(*path, json::to_pretty(entries));
}

Result<std::vector<AutomationHistoryEntry>> list_automation_history(std::string id) {
  auto path = automation_history_path();
  if (!path) return fail(path.error());
  std::vector<AutomationHistoryEntry> entries;
  for (AutomationHistoryEntry& e : load_automation_history())
    if (e.serverId == id) entries.push_back(std::move(e));
  std::stable_sort(entries.begin(), entries.end(), [](const AutomationHistoryEntry& a,
                                                      const AutomationHistoryEntry& b) {
    return a.createdAt > b.createdAt;
  });
  return entries;
}

}  // namespace ov
