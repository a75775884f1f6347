/*
 * Turns stored server records into what callers are shown. instance_view picks one of three
 * fillers by the kind of server: a local one reads the process and crash tables, a panel one the
 * last polled figures, and the rest the SSH state kept per server and per host. list_instances
 * sorts the loaded records and passes them through instance_view. The two functions that rewrite
 * the list take the instances lock before loading and keep it until they have saved.
 */
#include "servers/instance_view.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/audit_log.hpp"
#include "panel/panel_state.hpp"
#include "power/process_table.hpp"
#include "servers/core_detect.hpp"
#include "servers/instance_store.hpp"
#include "servers/launch_target.hpp"
#include "servers/port.hpp"
#include "ssh/game_ports.hpp"
#include "ssh/state.hpp"
#include "core/list_orders.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::atomic<bool> g_listed_once{false};

// A clock set back since the start reads as unknown.
std::optional<uint64_t> uptime_of(const ManagedProcess& process) {
  auto now = std::chrono::system_clock::now();
  // Without this return a start 5 seconds in the future would give -5, which as uint64_t is
  // 18446744073709551611.
  if (now < process.started_at) return std::nullopt;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - process.started_at).count());
}

// The reason of the last crash.
std::optional<std::string> crash_reason(App& app, const std::string& id) {
  return app.crashes().with([&](auto& table) -> std::optional<std::string> {
    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
}

void local_view(App& app, InstanceView& view) {
  const std::string& id = view.instance.id;
  // the port the server will listen on, as its file says now (edited by hand, too)
  view.instance.port = listed_server_port(view.instance);
  // process_state before crash_state, as every writer of both takes them
  app.processes().with([&](auto& table) {
    auto it = table.find(id);
    if (it != table.end()) {
      const auto& process = it->second;
      // a running server listens where its file said as it started; a port
      // changed since is the one of its next start
      if (process.port != 0) {
        // If the file says 25570 and the process started on 25565, nextPort becomes 25570 and port
        // 25565. The comparison has to come before the next line overwrites the file's port.
        if (process.port != view.instance.port) view.nextPort = view.instance.port;
        view.instance.port = process.port;
      }
      view.status = process.stop_requested_at ? kStatusStopping : kStatusRunning;
      view.uptimeSeconds = uptime_of(process);
      view.ready = process.ready;
      return;
    }
    // Reached only without a process entry, so an old crash reason is not shown on a running
    // server.
    view.crashReason = crash_reason(app, id);
    view.status = view.crashReason ? kStatusCrashed : kStatusStopped;
  });
}

// From the panel's last figures; without any, a server not asked about yet
// shows as being checked.
void panel_view(App& app, InstanceView& view) {
  auto entry = panel::panel_figures(app, view.instance.id);
  if (!entry) {
    view.status = kStatusStopped;
    view.checking = !panel::panel_polled_once(app, view.instance.id);
    return;
  }
  const std::string& state = entry->figures.state;
  // "starting" counts as running but not as ready; a state not named here shows as stopped.
  view.status = state == "running" || state == "starting" ? kStatusRunning
                : state == "stopping"                     ? kStatusStopping
                                                          : kStatusStopped;
  view.ready = state == "running";
  // Divided by 1000 and cut to a whole number: 90500 gives 90. Zero or less leaves uptimeSeconds
  // unset, and the cap is needed because converting a double beyond the range of uint64_t is
  // undefined.
  double uptime = entry->figures.uptime;
  if (uptime > 0)
    view.uptimeSeconds = uptime / 1000 >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(uptime / 1000);
}

constexpr auto kStartSettles = std::chrono::seconds(600);

void ssh_view(App& app, InstanceView& view) {
  const ServerInstance& server = view.instance;
  RemoteState& remote = app.remote();
  auto run = remote.running.with([&](auto& table) -> std::optional<RemoteRun> {
    auto it = table.find(server.id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
  // With a start entry 40 seconds old a running server is not ready yet; from 600 seconds on it
  // counts as ready even if the entry is still there.
  bool settled = remote.starting.with([&](auto& table) {
    auto it = table.find(server.id);
    return it == table.end() || RemoteClock::now() - it->second >= kStartSettles;
  });
  // the port as its host's file says, and the one a running server took
  RemotePortView port = remote_port_view(remote, server, run.has_value());
  view.instance.port = port.port;
  view.nextPort = port.next;
  if (run) {
    view.status = kStatusRunning;
    view.ready = settled;
    // crashReason carries a notice here while the status stays running, so a reader must not take
    // a filled crashReason as proof of a crash.
    if (!run->own)
      view.crashReason = run->session.empty()
                             ? "밖에서 실행 중 (pid " + std::to_string(run->pid) + ") · 콘솔을 붙일 수 없어요"
                             : "밖에서 실행 중 · " + run->session + " 세션을 이어받았어요";
    return;
  }
  view.status = kStatusStopped;
  // Both sets hold hosts, not servers, so the servers of one host share these two flags.
  view.unreachable = remote.unreachable_hosts.with([&](auto& hosts) { return hosts.contains(server.remoteHost); });
  view.checking = !remote.checked_hosts.with([&](auto& hosts) { return hosts.contains(server.remoteHost); });
}

// The first listing retries servers registered with an unknown core; the
// list is saved only when one of them was recognised.
Result<> retry_unknown_cores() {
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  bool changed = false;
  for (ServerInstance& server : *list) {
    if (server.core != kUnknownCore || !is_local_server(server)) continue;
    fs::path folder = server.path;
    std::optional<fs::path> jar;
    std::error_code ec;
    // The stored jar comes first, then the Pumpkin executable, then a search; jar may still be
    // empty when detect_core gets it.
    if (server.serverJar) jar = fs::path(*server.serverJar);
    else if (fs::is_regular_file(folder / kPumpkinExecutable, ec)) jar = folder / kPumpkinExecutable;
    else jar = find_server_jar(folder);
    DetectedCore found = detect_core(folder, jar);
    if (found.core == kUnknownCore) continue;
    server.core = found.core;
    if (server.version == kUnknownVersion && found.version) server.version = *found.version;
    changed = true;
  }
  if (!changed) return {};
  return save_instances(*list);
}

}  // namespace

InstanceView instance_view(App& app, ServerInstance server) {
  InstanceView view;
  view.instance = std::move(server);
  if (is_local_server(view.instance)) local_view(app, view);
  else if (is_panel_server(view.instance)) panel_view(app, view);
  else ssh_view(app, view);
  return view;
}

Result<std::vector<InstanceView>> list_instances(App& app) {
  // exchange sets the flag before the retry runs, so a failed retry fails this call only and is
  // not repeated. The retry's lock is released when it returns, before the list is loaded again.
  if (!g_listed_once.exchange(true))
    if (auto retried = retry_unknown_cores(); !retried) return fail(retried.error());
  auto loaded = load_instances();
  if (!loaded) return fail(loaded.error());
  std::vector<ServerInstance> list = std::move(*loaded);
  sort_instances_by_order(list);
  std::vector<InstanceView> views;
  views.reserve(list.size());
  for (ServerInstance& server : list) views.push_back(instance_view(app, std::move(server)));
  return views;
}

Result<std::vector<std::string>> unlink_instances(App& app,
                                                  const std::function<bool(const ServerInstance&)>& matches) {
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  std::vector<std::string> removed;
  // matches runs over the list twice, here and in erase_if, and must answer the same both times,
  // or the returned ids would differ from what was removed.
  for (const ServerInstance& server : *list)
    if (matches(server)) removed.push_back(server.id);
  if (removed.empty()) return removed;
  std::erase_if(*list, matches);
  if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  // Recorded after the save, so a failed save leaves no entry about a removal.
  for (const std::string& id : removed)
    append_audit_entry(app, id, "서버", "목록에서 제거 (연결 삭제)", "연결을 지워서 목록에서 뺐어요. 파일은 그대로예요.");
  return removed;
}

}  // namespace ov
