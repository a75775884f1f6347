#include "tasks/scheduler.hpp"

#include <condition_variable>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>
#include <mutex>

#include "backups/local_backup.hpp"
#include "backups/panel_backup.hpp"
#include "backups/ssh_backup.hpp"
#include "console/alerts.hpp"
#include "console/console_input.hpp"
#include "core/fault.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/input_checks.hpp"
#include "core/settings_store.hpp"
#include "core/workers.hpp"
#include "panel/panel_store.hpp"
#include "servers/instance_store.hpp"
#include "ssh/sessions.hpp"
#include "tasks/automation_history.hpp"
#include "tasks/task_store.hpp"

namespace ov {
namespace {

constexpr auto kTickPause = std::chrono::seconds(30);
constexpr std::string_view kTaskAlertKind = "작업";

// Today's HH:MM as an instant: mktime settles a time a clock change skips
// or repeats, so the target is one instant whatever the day.
uint64_t todays_target(const std::tm& today, uint32_t minute_of_day) {
  std::tm at = today;
  at.tm_hour = static_cast<int>(minute_of_day / 60);
  at.tm_min = static_cast<int>(minute_of_day % 60);
  at.tm_sec = 0;
  at.tm_isdst = -1;
  time_t target = std::mktime(&at);
  return target < 0 ? 0 : static_cast<uint64_t>(target);
}

constexpr std::string_view kSkippedStopped = "서버가 꺼져 있어 건너뛰었어요.";

Result<std::string> run_remote_command_task(const ServerInstance& server, const Task& task) {
  auto line = check_console_command(task.command);
  if (!line) return fail(line.error());
  if (is_panel_server(server)) {
    auto target = panel::resolve_panel_target(server);
    if (!target) return fail(target.error());
    if (auto sent = target->api.send_command(target->ref, *line); !sent) return fail(sent.error());
    return "명령을 보냈어요: " + task.command;
  }
  auto sent = ssh_send_console(server, *line);
  if (!sent) {
    if (sent.error().find(kRemoteNotRunning) != std::string::npos) return std::string(kSkippedStopped);
    return fail(sent.error());
  }
  return "명령을 보냈어요: " + task.command;
}

Result<std::string> run_remote_backup_task(App& app, const ServerInstance& server) {
  if (is_panel_server(server)) {
    auto name = request_panel_auto_backup(app, server);
    if (!name) return fail(name.error());
    return "패널에 백업을 맡겼어요: " + *name;
  }
  auto name = ssh_backup_with_save(app, server, "auto");
  if (!name) return fail(name.error());
  append_audit_entry(app, server.id, "서버", audit_action("자동 백업", AuditPlace::Ssh), *name);
  // unread settings may keep every backup: nothing is pruned on a guess
  if (auto settings = load_app_settings()) prune_ssh_backups(server, settings->keepBackupDays);
  return "백업했어요: " + *name;
}

std::tm local_day(uint64_t at) {
  time_t t = static_cast<time_t>(at);
  std::tm day{};
  localtime_r(&t, &day);
  return day;
}

// The last run a task takes at `now` when its own is stamped later, by a
// clock that was ahead and has been set right since: none when it stands.
// It counts as a run now, so that its interval and its days go on from
// here. A daily task's run stamped later today stays today's run: a clock
// set back within the day runs it not again.
std::optional<uint64_t> settled_last_run(const Task& task, uint64_t now) {
  if (task.lastRunAt <= now) return std::nullopt;
  if (task.schedule == "daily") {
    std::tm ran = local_day(task.lastRunAt), today = local_day(now);
    if (std::tie(ran.tm_year, ran.tm_yday) <= std::tie(today.tm_year, today.tm_yday)) return std::nullopt;
  }
  return now;
}

}  // namespace

Result<std::string> run_remote_task(App& app, const ServerInstance& server, const Task& task) {
  if (task.kind == "command") return run_remote_command_task(server, task);
  if (task.kind == "backup") return run_remote_backup_task(app, server);
  return fail("알 수 없는 작업 종류예요.");
}

bool is_due(const Task& task, uint64_t now) {
  if (!task.enabled) return false;
  if (task.schedule == "interval") {
    if (task.intervalMinutes == 0) return false;
    // a last run later than now counts as now (run_due_tasks stores it so)
    uint64_t elapsed = task.lastRunAt > now ? 0 : now - task.lastRunAt;
    return elapsed >= uint64_t{task.intervalMinutes} * 60;
  }
  if (task.schedule == "daily") {
    auto minute = parse_daily_time(task.dailyTime);
    if (!minute) return false;
    std::tm today = local_day(now);
    uint32_t now_minute = static_cast<uint32_t>(today.tm_hour * 60 + today.tm_min);
    uint64_t target = todays_target(today, *minute);
    return now_minute >= *minute && now >= target && task.lastRunAt < target;
  }
  return false;
}

Result<std::string> run_task(App& app, const Task& task) {
  if (task.kind == "notify") {
    console::announce_server_alert(app, task.serverId, kTaskAlertKind, task.message);
    return "알렸어요: " + task.message;
  }
  if (task.kind != "command" && task.kind != "backup") return fail("알 수 없는 작업 종류예요.");
  auto server = find_instance(task.serverId);
  if (server && !is_local_server(*server)) return run_on_network_worker([&] { return run_remote_task(app, *server, task); });
  if (task.kind == "command") {
    // a server that is gone has no process either: skipped, like a stopped one
    auto sent = console::send_local_console(app, task.serverId, task.command);
    if (!sent) return fail(sent.error());
    if (!*sent) return std::string(kSkippedStopped);
    return "명령을 보냈어요: " + task.command;
  }
  if (!server) return fail(server.error());
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  auto backup = back_up_local_server(app, *server, "자동", settings->backupWorldsOnly, "자동 백업");
  if (!backup) return fail(backup.error());
  return (backup->paused ? "저장을 멈추고 백업했어요: " : "백업했어요: ") + backup->made.fileName;
}

void run_due_tasks(App& app, uint64_t now) {
  auto tasks = load_tasks();
  if (!tasks) {
    // the tasks wait for a tick that can read them
    std::cerr << "[tasks] " << tasks.error() << "\n";
    return;
  }
  std::map<std::string, uint64_t> ran;
  for (Task& task : *tasks) {
    if (auto settled = settled_last_run(task, now)) {
      ran[task.id] = *settled;
      continue;
    }
    if (!is_due(task, now)) continue;
    task.lastRunAt = now;
    ran[task.id] = now;
    auto result = run_task(app, task);
    (void)record_automation_run({task.serverId, task.name, result ? *result : "하지 못했어요: " + result.error(),
                                 unix_time_secs()});
  }
  if (ran.empty()) return;
  (void)change_tasks([&](std::vector<Task>& stored) -> Result<bool> {
    bool changed = false;
    for (Task& task : stored)
      if (auto it = ran.find(task.id); it != ran.end() && task.lastRunAt != it->second) {
        task.lastRunAt = it->second;
        changed = true;
      }
    return changed;
  });
}

std::jthread spawn_task_ticker(App& app) {
  return start_thread([&app](std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any wake;
    for (;;) {
      {
        std::unique_lock held(lock);
        if (wake.wait_for(held, stop, kTickPause, [] { return false; }) || stop.stop_requested()) return;
      }
      // one tick's fault is reported and the next tick still comes
      run_guarded([&] { run_due_tasks(app, unix_time_secs()); });
    }
  });
}

Result<std::string> run_task_now(App& app, std::string id) {
  auto tasks = load_tasks();
  if (!tasks) return fail(tasks.error());
  for (const Task& task : *tasks)
    if (task.id == id) return run_task(app, task);
  return fail("작업을 찾을 수 없어요.");
}

}  // namespace ov
