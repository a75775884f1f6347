#pragma once
// Scheduled tasks: the store tasks.json, the checks a task passes before it
// is stored, and the daily time "HH:MM".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/value.hpp"
#include "records/task.hpp"

namespace ov {

inline constexpr uint32_t kLongestInterval = 43200;  // minutes: 30 days

Result<std::filesystem::path> tasks_path();

// The list in file order; a missing file, or one that does not parse, reads
// as none. One that is there but cannot be read is an error.
Result<std::vector<Task>> load_tasks();

// Writes the whole list; a file that no longer parses is kept aside as
// tasks.json.bad-<secs> first. "작업을 저장할 수 없어요: " and the cause.
Result<> save_tasks(const std::vector<Task>& tasks);

// Load, change and save under the store's one lock (the commands and the
// scheduler's tick share it). `change` says whether to save. A list that
// cannot be read is the error, and nothing is saved.
Result<std::vector<Task>> change_tasks(const std::function<Result<bool>(std::vector<Task>&)>& change);

// "04:30", " 4:5 ", "+4:30" -> minute of the day; none for 24:00, 04:30:00,
// 0430 and anything else.
std::optional<uint32_t> parse_daily_time(std::string_view text);

// The task as it is stored, or the sentence that refuses it.
Result<Task> validate_task(Task task);

// Commands.
Result<std::vector<Task>> list_tasks();
Result<std::vector<Task>> save_task(Task task);
// save_task at `now` (seconds since the epoch). A daily schedule counts from
// the save that sets it (a new task, another time of day, switched to daily
// or on): its `lastRunAt` becomes at least `now`, so that a task saved after
// its time of day first runs at that time the next day, not at the next tick.
Result<std::vector<Task>> save_task_at(Task task, uint64_t now);
Result<std::vector<Task>> delete_task(std::string id);

// For the web gate: the servers a save, delete or run of a task touches,
// the stored task's and the new one's.
Result<std::vector<std::string>> servers_touched_by_task_change(const json::Value& args);

}  // namespace ov
