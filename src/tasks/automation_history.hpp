#pragma once
// automation-history.json: every scheduled run, oldest first, at most the
// newest 500, for all servers in one file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/journal.hpp"

namespace ov {

inline constexpr size_t kAutomationHistoryLimit = 500;

Result<std::filesystem::path> automation_history_path();

// Every entry; none when the file is missing or does not parse. One that is
// there but cannot be read is an error.
Result<std::vector<AutomationHistoryEntry>> load_automation_history();

// Appends one run under the store's lock; a file that does not parse is kept
// aside (automation-history.json.bad-<secs>) before it is replaced, and one
// that cannot be read is never replaced. Failures are the caller's to ignore.
Result<> record_automation_run(const AutomationHistoryEntry& entry);

// Command: one server's runs, newest first ("" keeps the notices recorded
// without a server).
Result<std::vector<AutomationHistoryEntry>> list_automation_history(std::string id);

}  // namespace ov
