/*
 * Offers every start, stop, force stop and restart to the panel first, and only when the panel
 * does not take it looks the server up and branches to SSH or to this computer. Local commands
 * work on the process table under its lock, remote ones on the tables of RemoteState and through
 * SSH calls. A restart is built from a stop, a polled wait until the server is no longer listed,
 * and an ordinary start. Its start file is checked before the stop, so a refusal leaves a running
 * server untouched.
 */
#include "power/power_actions.hpp"

#include <thread>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/web_events.hpp"
#include "panel/panel_power.hpp"
#include "power/launch.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "servers/start_file_hash.hpp"
#include "ssh/sessions.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

constexpr auto kRestartPoll = 400ms;
constexpr auto kRestartLimit = 180s;
// Bounds a write made while the process table is locked: a console that does not read holds up
// other users of the table for this long at most.
constexpr auto kStdinLimit = 5s;

Place place_of(const LocatedInstance& at) {
  if (at.panel) return Place::Panel;
  if (at.ssh) return Place::Ssh;
  return Place::Local;
}

// Looks up, kills and marks the process in one hold of the lock, so the entry cannot vanish
// between the steps. The entry itself stays in the table; it is not erased here.
Result<> force_stop_local(App& app, const std::string& id) {
  bool found = app.processes().with([&](auto& table) {
    auto it = table.find(id);
    // a server whose Java has ended while its output drains is not running:
    // nothing of it is left to end, and its end stays as it came
    if (it == table.end() || it->second.child.ended()) return false;
    it->second.child.kill_tree();
    // Marks the coming exit as asked for. Without it the end of a killed server would look like a
    // crash.
    it->second.stop_requested_at = std::chrono::system_clock::now();
    return true;
  });
  if (!found) return fail(std::string(kNotRunning));
  append_audit_entry(app, id, "서버", "작업 끝내기", "정지 명령 없이 프로세스를 곧바로 끊었어요.");
  return {};
}

// Fails with kNotRunning when there is nothing to stop, unlike restart_remote, which then goes
// straight on to the start.
Result<> restart_local(App& app, Road road, const std::string& id, const std::optional<ServerInstance>& server) {
  if (!server) return fail(std::string(kInstanceNotFound));
  auto start_file = checked_start_file(app, *server, road == Road::Window);
  if (!start_file) return fail(start_file.error());
  // The deferred flag inside `stopped` is not looked at: a server still starting up is waited for
  // in the same way, and the rest of its start counts against kRestartLimit.
  if (auto stopped = request_stop(app, id); !stopped) return fail(stopped.error());
  auto began = std::chrono::steady_clock::now();
  // Waits for the entry to leave the table, not merely for Java to end, so a server whose output
  // is still draining holds the restart back. The lock is taken anew for each poll, which lets
  // other threads erase the entry in between.
  while (app.processes().with([&](auto& table) { return table.contains(id); })) {
    if (std::chrono::steady_clock::now() - began > kRestartLimit)
      return fail("정지를 기다리다 시간이 지났어요. 작업 끝내기를 써 보세요.");
    std::this_thread::sleep_for(kRestartPoll);
  }
  append_audit_entry(app, id, "서버", "다시 시작", "정지한 뒤 다시 켜요.");
  return start_local_server(app, id, std::move(*start_file), road == Road::Window);
}

// Stops the server through its session, waits until the host no longer
// lists it, then starts it again.
Result<> restart_remote(App& app, Road road, ServerInstance server) {
  // a changed start file refuses before the stop, so the server keeps running
  if (!trim(server.startScript).empty()) {
    auto verified = verify_start_script(app, server, road == Road::Window);
    if (!verified) return fail(verified.error());
    // Changes only this function's own copy of the record, the one handed to start_over_ssh below.
    server.startScriptHash = verified->hash;  // recorded once, not again by the start
  }
  RemoteState& remote = app.remote();
  // Copies the run out of the table so that the lock is not held during the SSH calls and the long
  // wait.
  auto run = remote.running.with([&](auto& table) -> std::optional<RemoteRun> {
    auto it = table.find(server.id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
  if (run) {
    // A run with a pid but no session has no console that could receive "stop", so the restart
    // refuses before anything is sent or announced.
    if (run->session.empty())
      return fail("이 서버는 앱이 띄운 것이 아니라(pid " + std::to_string(run->pid) +
                  ") 콘솔을 붙일 수 없어요. 우분투에서 정지한 뒤 시작을 눌러주세요.");
    if (auto sent = ssh_send_console(server, "stop"); !sent) return sent;
    append_audit_entry(app, server.id, "서버", "SSH로 다시 시작", "정지한 뒤 다시 켜요.");
    announce_server_status(app, server.id, "stopping");
    auto began = std::chrono::steady_clock::now();
    for (;;) {
      std::this_thread::sleep_for(remote.timings.restart_poll);
      auto listed = ssh_list_sessions(server.remoteHost, {{server.id, server.path}}, &remote);
      // A failed listing proves nothing about the server, so it counts as "still there" and the
      // loop goes on. Only a listing that succeeded and lacks the id ends the wait, and it is
      // accepted even on the poll that passes the limit.
      if (listed && !listed->contains(server.id)) break;
      if (std::chrono::steady_clock::now() - began > kRestartLimit)
        return fail("정지를 기다리다 시간이 지났어요. 작업 끝내기를 써 보세요.");
    }
    remote.running.with([&](auto& table) { table.erase(server.id); });
    remote.starting.with([&](auto& table) { table.erase(server.id); });
  }
  return start_over_ssh(app, server, road == Road::Window);
}

}  // namespace

Result<Place> power_place(std::string_view id) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  return place_of(*at);
}

// Runs wholly under the table lock, so `ready` cannot change between the test and the action taken
// on it. With `ready` false it sets stop_after_ready, writes nothing and returns true; with
// `ready` true and the console open it writes "stop" and returns false.
Result<bool> request_stop(App& app, std::string_view id) {
  return app.processes().with([&](auto& table) -> Result<bool> {
    auto it = table.find(std::string(id));
    // one whose Java has ended (its output still draining) stops no more
    if (it == table.end() || it->second.child.ended()) return fail(std::string(kNotRunning));
    ManagedProcess& process = it->second;
    bool deferred = !process.ready;
    if (deferred) {
      process.stop_after_ready = true;
    } else if (process.child.stdin_open()) {
      if (auto written = process.child.write_stdin("stop\n", kStdinLimit); !written)
        return fail("정지 명령을 보낼 수 없어요: ", written.error());
    }
    // Reached only when no write failed: after a failed write the server is neither marked as
    // stopping nor announced, and a later exit is not taken for a requested stop.
    process.stop_requested_at = std::chrono::system_clock::now();
    // under the lock, so the exit watcher's "stopped" always comes after it
    announce_server_status(app, id, "stopping");
    append_audit_entry(app, id, "서버", "정지 요청",
                       deferred ? "다 켜진 뒤에 정지하도록 눌러 두었어요." : "콘솔에 stop 명령을 보냈어요.");
    return deferred;
  });
}

// Tests only for an entry, so a server whose Java has ended but whose output still drains counts
// as running here, while request_stop already refuses it.
bool is_instance_running(App& app, std::string_view id) {
  return app.processes().with([&](auto& table) { return table.contains(std::string(id)); });
}

Result<> start_instance(App& app, Road road, std::string id) {
  // The panel call has three outcomes: an error ends the command, true means the panel has dealt
  // with it, and false means the server is not the panel's and the search goes on below.
  if (auto on_panel = panel::panel_power_action(app, id, "start"); !on_panel) return fail(on_panel.error());
  else if (*on_panel) return {};
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (!at->server || at->panel) return fail(std::string(kInstanceNotFound));  // gone meanwhile
  if (at->ssh) return start_over_ssh(app, *at->server, road == Road::Window);
  return start_checked(app, *at->server, road == Road::Window);
}

Result<> stop_instance(App& app, std::string id) {
  if (auto on_panel = panel::panel_power_action(app, id, "stop"); !on_panel) return fail(on_panel.error());
  else if (*on_panel) return {};
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (at->ssh && at->server) return stop_over_ssh(app, *at->server);
  // a panel server was answered above; what is left runs here, if at all
  auto stopped = request_stop(app, id);
  // Drops the flag from request_stop: the caller sees the same success whether "stop" was sent or
  // is waiting for the start to finish.
  if (!stopped) return fail(stopped.error());
  return {};
}

Result<> force_stop_instance(App& app, std::string id) {
  if (auto on_panel = panel::panel_power_action(app, id, "kill"); !on_panel) return fail(on_panel.error());
  else if (*on_panel) return {};
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (at->ssh && at->server) return force_stop_over_ssh(app, *at->server);
  // a panel server was answered above; what is left runs here, if at all
  return force_stop_local(app, id);
}

Result<> restart_instance(App& app, Road road, std::string id) {
  if (auto on_panel = panel::panel_power_action(app, id, "restart"); !on_panel) return fail(on_panel.error());
  else if (*on_panel) return {};
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (at->panel) return fail(std::string(kInstanceNotFound));  // gone meanwhile
  if (at->ssh && at->server) return restart_remote(app, road, *at->server);
  // The record may be absent here; restart_local turns that into kInstanceNotFound.
  return restart_local(app, road, id, at->server);
}

}  // namespace ov
