/*
 * Loads, checks and edits the scheduled tasks kept in tasks.json. Saves and deletes from the
 * commands go through change_tasks, which holds one lock from the load to the write, and the
 * scheduler stores its run times the same way. A save first passes validate_task, which normalises
 * the fields, and then settles `lastRunAt`, the field is_due measures from.
 */
#include "tasks/task_store.hpp"

#include <algorithm>
#include <mutex>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "core/helpers.hpp"
#include "core/list_store.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// A function-local static, built on first use. It is not recursive: a `change` callback must not
// call change_tasks again, or it would wait on itself.
std::mutex& task_store_lock() {
  static std::mutex lock;
  return lock;
}

// Whether this save sets a daily schedule anew: otherwise a daily "stop"
// saved at noon for 04:00 would run at the next tick, in the middle of the day.
bool daily_schedule_starts(const Task& saved, const Task* stored) {
  if (saved.schedule != "daily" || !saved.enabled) return false;
  if (!stored) return true;
  // Compares minutes rather than text, so rewriting "04:30" as "4:30" is no new start and leaves
  // the last run alone.
  return stored->schedule != "daily" || !stored->enabled ||
         parse_daily_time(stored->dailyTime) != parse_daily_time(saved.dailyTime);
}
}  // namespace

Result<fs::path> tasks_path() { return store_path("tasks.json"); }

constexpr std::string_view kCannotReadTasks = "작업을 읽을 수 없어요: ";
constexpr std::string_view kCannotSaveTasks = "작업을 저장할 수 없어요: ";

Result<std::vector<Task>> load_tasks() { return load_list_store<Task>(tasks_path(), kCannotReadTasks); }

// Takes no lock, so a load, edit and save built on it can overwrite a change made in between;
// edits belong in change_tasks.
Result<> save_tasks(const std::vector<Task>& tasks) {
  auto path = tasks_path();
  if (!path) return fail(path.error());
  if (auto written = save_list_store(*path, tasks); !written) return fail(kCannotSaveTasks, written.error());
  return {};
}

Result<std::vector<Task>> change_tasks(const std::function<Result<bool>(std::vector<Task>&)>& change) {
  std::lock_guard held(task_store_lock());
  return change_list_store<Task>(tasks_path(), kCannotReadTasks, kCannotSaveTasks, change);
}

std::optional<uint32_t> parse_daily_time(std::string_view text) {
  std::string whole = trim(text);
  // Splits at the first colon: "04:30:00" leaves "30:00" for the minute, which is no whole number
  // and gives none.
  size_t colon = whole.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto hour = parse_whole_number<uint32_t>(trim(std::string_view(whole).substr(0, colon)));
  auto minute = parse_whole_number<uint32_t>(trim(std::string_view(whole).substr(colon + 1)));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  // "04:30" gives 4 * 60 + 30 = 270; the range is 0 to 1439.
  return *hour * 60 + *minute;
}

Result<Task> validate_task(Task task) {
  task.name = trim(task.name);
  if (task.name.empty()) return fail("작업 이름을 적어주세요.");
  if (task.kind == "notify") {
    task.message = trim(task.message);
    if (task.message.empty()) return fail("알릴 내용을 적어주세요.");
  } else if (task.kind == "backup") {
    if (trim(task.serverId).empty()) return fail("백업할 서버를 선택해주세요.");
  } else if (task.kind == "command") {
    std::string command = trim(task.command);
    // Leading slashes are dropped, so "/say hi" is stored as "say hi"; a command of slashes alone
    // becomes empty and is refused below.
    size_t slashes = command.find_first_not_of('/');
    task.command = slashes == std::string::npos ? std::string() : command.substr(slashes);
    if (task.command.empty()) return fail("보낼 명령어를 적어주세요.");
    if (trim(task.serverId).empty()) return fail("명령어를 보낼 서버를 선택해주세요.");
  } else {
    return fail("알 수 없는 작업 종류예요.");
  }
  if (task.schedule == "daily") {
    if (!parse_daily_time(task.dailyTime)) return fail("시각을 24시간 형식(예: 04:30)으로 적어주세요.");
  } else if (task.schedule == "interval") {
    if (task.intervalMinutes == 0) return fail("몇 분마다 할지 정해주세요.");
    // Too long an interval is shortened, not refused: 50000 minutes are stored as 43200. Zero was
    // refused above, since is_due would never run it.
    task.intervalMinutes = std::min(task.intervalMinutes, kLongestInterval);
  } else {
    return fail("알 수 없는 되풀이 방식이에요.");
  }
  return task;
}

Result<std::vector<Task>> list_tasks() { return load_tasks(); }

Result<std::vector<Task>> save_task(Task task) { return save_task_at(std::move(task), unix_time_secs()); }

Result<std::vector<Task>> save_task_at(Task task, uint64_t now) {
  auto valid = validate_task(std::move(task));
  if (!valid) return fail(valid.error());
  return change_tasks([&](std::vector<Task>& tasks) -> Result<bool> {
    auto same = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == valid->id; });
    const Task* stored = same == tasks.end() ? nullptr : &*same;
    // An edit form may hold an old value; taking it would set the last run back and could make the
    // task due again.
    if (stored) valid->lastRunAt = stored->lastRunAt;  // the scheduler's to set
    // Saved at 12:00 for 04:00, the task gets 12:00 as its last run. That is past today's target,
    // so is_due stays false until 04:00 tomorrow. The max keeps a stored stamp that is already
    // later.
    if (daily_schedule_starts(*valid, stored)) valid->lastRunAt = std::max(valid->lastRunAt, now);
    if (!stored) tasks.push_back(std::move(*valid));
    else *same = std::move(*valid);
    return true;
  });
}

Result<std::vector<Task>> delete_task(std::string id) {
  return change_tasks([&](std::vector<Task>& tasks) -> Result<bool> {
    // An id that matches nothing is no error: the list is saved and returned as it was.
    std::erase_if(tasks, [&](const Task& t) { return t.id == id; });
    return true;
  });
}

Result<std::vector<std::string>> servers_touched_by_task_change(const json::Value& args) {
  return servers_of_record_change(args, "task", [](const std::string& id) -> Result<std::vector<std::string>> {
    // A store that cannot be read is passed on as an error, not as an empty list, which would look
    // like a task that touches no server.
    auto tasks = load_tasks();
    if (!tasks) return fail(tasks.error());
    std::vector<std::string> servers;
    for (const Task& stored : *tasks)
      if (stored.id == id) servers.push_back(stored.serverId);
    return servers;
  });
}

}  // namespace ov
