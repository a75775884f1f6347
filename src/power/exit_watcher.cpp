#include "power/exit_watcher.hpp"
#include "base/text.hpp"

#include <map>
#include <nlohmann/json.hpp>

#include "console/alerts.hpp"
#include "core/web_events.hpp"
#include "platform/wake.hpp"
#include "power/crash_restart.hpp"
#include "power/launch.hpp"
#include "power/process_table.hpp"
#include "power/server_threads.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

constexpr auto kExitPoll = 500ms;
// The end is judged once the output readers handled the last lines; a
// grandchild that keeps the streams open delays it by at most this.
constexpr auto kOutputDrain = 2s;

constexpr std::string_view kStatusUnknown = "서버 프로세스 상태를 확인하지 못했어요.";
constexpr std::string_view kAbnormalEnd = "서버 프로세스가 비정상 종료했어요.";

void report_end(App& app, const std::string& id, std::string_view status) { announce_server_status(app, id, status); }

void watch_server_exit(App& app, const std::string& id, std::stop_token stop) {
  // The process's end wakes the watcher; only where the system gives no
  // signal of it does the watcher look every kExitPoll.
  platform::Wake woken;
  std::stop_callback on_stop(stop, [&] { woken.raise(); });
  platform::UniqueFd end = app.processes().with([&](auto& table) {
    auto it = table.find(id);
    return it == table.end() ? platform::UniqueFd() : it->second.child.end_signal();
  });
  auto next_look = [&] {
    if (!end) return ServerThreads::sleep_for(stop, kExitPoll);
    platform::wait_readable(end.get(), woken, std::nullopt);
    return !stop.stop_requested();
  };
  while (next_look()) {
    enum class Seen { Gone, Running, Failed, Ended } seen = Seen::Gone;
    std::shared_ptr<OpenStreams> streams;
    app.processes().with([&](auto& table) {
      auto it = table.find(id);
      if (it == table.end()) return;
      // looked at, not collected: until the entry goes, its number is
      // this process's and no other program's
      auto status = it->second.child.peek_exit();
      if (status && !*status) {
        seen = Seen::Running;
      } else if (status) {
        seen = Seen::Ended;
        streams = it->second.streams;
      } else {
        seen = Seen::Failed;
        table.erase(it);
        app.crashes().with([&](auto& crashes) { crashes[id] = status.error(); });
      }
    });
    if (seen == Seen::Running) {
      // an end signalled that the status does not show yet: looked at again in a while
      end = platform::UniqueFd();
      continue;
    }
    if (seen == Seen::Gone) return;
    if (seen == Seen::Failed) {
      console::announce_server_alert(app, id, console::kAlertCrash, kStatusUnknown);
      announce_server_status(app, id, "crashed");
      handle_crash_restart(app, id);
      return;
    }

    streams->wait_closed(kOutputDrain);
    bool gone = true, crashed = false;
    app.processes().with([&](auto& table) {
      auto it = table.find(id);
      if (it == table.end()) return;  // the exit routine took it meanwhile
      // collected only now, as the entry goes; one that still runs is a
      // later start's, which its own watcher looks after
      auto status = it->second.child.try_wait();
      if (!status) return;
      gone = false;
      crashed = ended_as_crash(it->second);
      std::string reason = crash_reason_text(*status);
      table.erase(it);
      app.crashes().with([&](auto& crashes) {
        if (crashed) crashes[id] = reason;
        else crashes.erase(id);
      });
      if (crashed) console::announce_server_alert(app, id, console::kAlertCrash, kAbnormalEnd);
    });
    if (gone) return;
    report_end(app, id, crashed ? "crashed" : "stopped");
    if (crashed) handle_crash_restart(app, id);
    return;
  }
}

void watch_script_process(const platform::ProcessHandle& root, std::stop_token stop) {
  bool java_seen = false, missed_once = false;
  while (ServerThreads::sleep_for(stop, 1s)) {
    std::vector<platform::ProcessEntry> processes = platform::list_processes();
    // what was listed below its number was below it only while it ran
    if (root.ended()) return;
    if (java_below(processes, root.pid())) {
      java_seen = true;
      missed_once = false;
    } else if (java_seen && !missed_once) {
      missed_once = true;
    } else if (java_seen) {
      platform::kill_process_tree(root);
      return;
    }
  }
}

}  // namespace

bool ended_as_crash(const ManagedProcess& process) {
  if (!process.stop_requested_at) return true;
  return process.stopped_by_server && process.crash_detected;
}

std::string crash_reason_text(const platform::ExitStatus& status) {
  if (status.code) return "종료 코드 " + std::to_string(*status.code);
  if (status.signal) return "종료 코드 " + std::to_string(128 + *status.signal);
  return std::string(kAbnormalEnd);
}

void spawn_exit_watcher(App& app, std::string server_id) {
  app.server_threads().spawn(
      [&app, id = std::move(server_id)](std::stop_token stop) { watch_server_exit(app, id, stop); });
}

bool java_below(const std::vector<platform::ProcessEntry>& processes, pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& p : processes) parent[p.pid] = p.parent;
  for (const auto& p : processes) {
    if (p.ended || p.pid == root) continue;
    std::string name = ascii_lower(p.name);
    if (name.size() < 4 || !name.starts_with("java")) continue;
    pid_t up = p.parent;
    for (int step = 0; step < 16; ++step) {
      if (up == root) return true;
      auto it = parent.find(up);
      if (up <= 0 || it == parent.end()) break;
      up = it->second;
    }
  }
  return false;
}

void spawn_script_watchdog(App& app, platform::ProcessHandle root) {
  auto held = std::make_shared<platform::ProcessHandle>(std::move(root));
  app.server_threads().spawn([held](std::stop_token stop) { watch_script_process(*held, stop); });
}

}  // namespace ov
