#include "power/crash_restart.hpp"

#include <map>

#include "console/alerts.hpp"
#include "core/audit_log.hpp"
#include "core/guarded.hpp"
#include "power/launch.hpp"
#include "power/server_threads.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

constexpr auto kCrashWindow = std::chrono::seconds(600);
constexpr auto kRestartDelay = 5s;

Guarded<std::map<std::string, std::vector<WallTime>>>& restart_state() {
  static Guarded<std::map<std::string, std::vector<WallTime>>> state;
  return state;
}

void restart_after_crash(App& app, const std::string& id, uint64_t tries, std::stop_token stop) {
  if (!ServerThreads::sleep_for(stop, kRestartDelay)) return;
  auto server = find_crash_restart_instance(id);
  if (!server) return;  // switched off, removed or moved meanwhile
  Result<> started = start_checked(app, *server, false);
  if (started) {
    std::string message = "크래시로 꺼져서 다시 켰어요 (" + std::to_string(tries) + "/" +
                          std::to_string(kCrashRestartMost) + ").";
    console::announce_server_alert(app, id, console::kAlertCrash, message);
    append_audit_entry(app, id, "서버", "크래시 뒤 자동 재시작", message);
    return;
  }
  // the owner started it during the delay
  if (started.error().find("이미 실행 중") != std::string::npos) return;
  std::string message = std::string(console::kRestartFailedPrefix) + started.error();
  console::announce_server_alert(app, id, console::kAlertCrash, message);
  append_audit_entry(app, id, "서버", "자동 재시작 실패", message);
}

}  // namespace

void prune_crash_times(std::vector<WallTime>& times, WallTime now) {
  std::erase_if(times, [&](WallTime at) { return at > now || now - at >= kCrashWindow; });
}

uint64_t record_crash(const std::string& server_id, WallTime now) {
  return restart_state().with([&](auto& state) -> uint64_t {
    std::vector<WallTime>& times = state[server_id];
    prune_crash_times(times, now);
    if (times.size() >= kCrashRestartMost) return 0;
    times.push_back(now);
    return times.size();
  });
}

std::optional<ServerInstance> find_crash_restart_instance(std::string_view server_id) {
  auto list = load_instances();
  if (!list) return std::nullopt;
  for (ServerInstance& server : *list)
    if (server.id == server_id)
      return server.crashRestart && is_local_server(server) ? std::optional(std::move(server)) : std::nullopt;
  return std::nullopt;
}

void handle_crash_restart(App& app, const std::string& server_id) {
  if (!find_crash_restart_instance(server_id)) return;
  uint64_t tries = record_crash(server_id, std::chrono::system_clock::now());
  if (tries == 0) {
    console::announce_server_alert(app, server_id, console::kAlertCrash, console::kCrashLimitMessage);
    append_audit_entry(app, server_id, "서버", "자동 재시작 멈춤", "10분 안에 세 번 크래시가 났어요.");
    return;
  }
  app.server_threads().spawn([&app, id = server_id, tries](std::stop_token stop) {
    restart_after_crash(app, id, tries, stop);
  });
}

}  // namespace ov
