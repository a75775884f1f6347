#include "ssh/host_watcher.hpp"

#include <cstdio>
#include <map>
#include <mutex>

#include "base/text.hpp"
#include "console/line_handler.hpp"
#include "core/fault.hpp"
#include "records/console.hpp"
#include "servers/core_detect.hpp"
#include "servers/instance_store.hpp"
#include "servers/version_text.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/folder_probe.hpp"
#include "ssh/log_follow.hpp"
#include "ssh/sessions.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

constexpr auto kStaleListing = 30s;
constexpr auto kFreshStart = 10s;
constexpr int64_t kRelookEverySecs = 60;
// The log lines a console shows when its following begins.
constexpr int kFirstLines = 200;
constexpr auto kFollowAgainAfter = 500ms;
constexpr auto kFollowOnAfter = 100ms;
constexpr auto kToolsAgainAfter = 60s;

// What the watcher keeps between passes.
struct WatchMemory {
  std::mutex lock;
  std::map<std::string, int64_t, std::less<>> relooked_at;
  std::map<std::string, RemoteClock::time_point, std::less<>> listed_at;
};

WatchMemory& watch_memory() {
  static auto* memory = new WatchMemory;
  return *memory;
}

int64_t unix_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : secs;
}

void relook(const ServerInstance& server) {
  if (server.core != kUnknownCore && is_version_text(server.version)) return;
  {
    std::lock_guard held(watch_memory().lock);
    int64_t now = unix_now();
    int64_t& last = watch_memory().relooked_at[server.id];
    if (std::max<int64_t>(now - last, 0) < kRelookEverySecs) return;
    last = now;
  }
  auto conn = ssh_connect(server.remoteHost);
  Result<Detected> detected = conn ? Result<Detected>() : fail(conn.error());
  if (conn) {
    auto out = ssh_run(**conn, folder_probe_script(server.path));
    if (!out) detected = fail(out.error());
    else if (out->out.find("MISSING") != std::string::npos) detected = fail(server.path + " 폴더를 열 수 없어요.");
    else detected = read_folder_probe(out->out, server.path);
  }
  if (!detected) {
    std::fprintf(stderr, "[remote] relook %s: %s\n", server.name.c_str(), detected.error().c_str());
    return;
  }
  bool better_core = detected->core != kUnknownCore && server.core == kUnknownCore;
  bool better_version = is_version_text(detected->version) && !is_version_text(server.version);
  if (!better_core && !better_version) return;
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return;
  ServerInstance* entry = find_in(*list, server.id);
  if (!entry) return;
  if (better_core) entry->core = detected->core;
  if (better_version) entry->version = detected->version;
  static_cast<void>(save_instances(*list));
}

}  // namespace

void watch_ssh_hosts_once(App& app, const std::vector<ServerInstance>& servers) {
  RemoteState& state = app.remote();
  std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> by_host;
  for (const ServerInstance& s : servers)
    if (!s.remoteHost.empty()) by_host[s.remoteHost].emplace_back(s.id, s.path);

  // Hosts side by side: a host that does not answer holds up only itself.
  std::mutex found_lock;
  std::map<std::string, RemoteRun, std::less<>> found;
  std::set<std::string, std::less<>> stale_ok;
  {
    std::vector<std::jthread> askers;
    for (const auto& [host, pairs] : by_host) {
      askers.push_back(start_thread([&, host = host, pairs = pairs](std::stop_token) {
        auto listed = ssh_list_sessions(host, pairs);
        auto now = RemoteClock::now();
        if (listed) {
          {
            std::lock_guard held(found_lock);
            found.insert(listed->begin(), listed->end());
          }
          {
            std::lock_guard held(watch_memory().lock);
            watch_memory().listed_at[host] = now;
          }
          state.unreachable_hosts.with([&](auto& hosts) { hosts.erase(host); });
        } else {
          state.unreachable_hosts.with([&](auto& hosts) { hosts.insert(host); });
          std::lock_guard held(watch_memory().lock);
          auto it = watch_memory().listed_at.find(host);
          if (it != watch_memory().listed_at.end() && now - it->second < kStaleListing) {
            std::lock_guard found_held(found_lock);
            stale_ok.insert(host);
          }
        }
        state.checked_hosts.with([&](auto& hosts) { hosts.insert(host); });
      }));
    }
  }

  for (const ServerInstance& s : servers)
    if (!s.remoteHost.empty()) relook(s);

  state.running.with([&](auto& running) {
    state.starting.with([&](auto& starting) {
      for (const ServerInstance& s : servers) {
        if (!stale_ok.contains(s.remoteHost) || found.contains(s.id)) continue;
        if (auto old = running.find(s.id); old != running.end()) found[s.id] = old->second;
      }
      auto now = RemoteClock::now();
      for (const auto& [id, at] : starting) {
        if (now - at >= kFreshStart || found.contains(id)) continue;
        if (auto old = running.find(id); old != running.end()) found[id] = old->second;
      }
      std::erase_if(starting, [&](const auto& entry) { return !found.contains(entry.first); });
      running = found;
    });
  });

  for (const ServerInstance& s : servers) {
    if (!found.contains(s.id)) continue;
    bool fresh = state.consoles.with([&](auto& consoles) { return consoles.insert(s.id).second; });
    if (fresh)
      state.spawn([&app, id = s.id, host = s.remoteHost, path = s.path] { tail_remote_console(app, id, host, path); });
  }
}

void start_ssh_watcher(App& app) {
  app.remote().spawn([&app] {
    do {
      auto servers = load_instances();
      watch_ssh_hosts_once(app, servers ? *servers : std::vector<ServerInstance>{});
    } while (app.remote().pause(app.remote().timings.watch_pause));
  });
}

void tail_remote_console(App& app, std::string id, std::string host_id, std::string folder) {
  RemoteState& state = app.remote();
  auto began = RemoteClock::now();
  bool late_start = state.starting.with([&](auto& starting) {
    auto it = starting.find(id);
    return it != starting.end() && began - it->second > state.timings.late_start;
  });
  // where the server's last console task stopped reading
  LogFollower follower = state.followers.with([&](auto& followers) {
    auto it = followers.find(id);
    return it == followers.end() ? LogFollower{} : it->second;
  });
  auto running = [&] { return state.running.with([&](auto& run) { return run.contains(id); }); };
  auto wanted = [&] { return !state.stopping() && running(); };
  std::string error;
  // a login of consoles: the calls' one never takes this console's channel
  if (auto seat = ssh_stream_seat(host_id); !seat) {
    error = seat.error();
  } else {
    auto hand_on = [&](std::string_view raw) {
      std::string line = to_utf8_lossy(raw);
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
      if (line.empty()) return;
      if (console::is_server_ready_line(line) &&
          (late_start || RemoteClock::now() - began > state.timings.fresh_stream))
        state.starting.with([&](auto& starting) { starting.erase(id); });
      console::handle_console_line(app, ServerLogEvent{id, std::move(line), "stdout", false, ""});
    };
    const std::string log = folder + "/logs/latest.log";
    while (wanted()) {
      follower.begin();
      auto streamed = ssh_stream(seat->connection(), follower.script(log, kFirstLines), 500ms, [&](StreamTurn& turn) {
        if (!wanted()) return false;
        follower.take(turn, hand_on);
        return true;
      });
      // its login went (a link gone silent, cut): the next follower goes on from the place on a new
      // one, not after the watcher's listing on the calls' login has found out too
      bool lost = !streamed && seat->connection().closed() && wanted() && state.rest(kFollowAgainAfter);
      if (lost) std::fprintf(stderr, "[remote] tail: %s\n", streamed.error().c_str());
      if (!streamed && !lost) {
        error = streamed.error();
        break;
      }
      if (streamed && *streamed == StreamEnd::Stopped) break;
      // its login holds all the host allows on one: the follower starts on another
      if (lost || *streamed == StreamEnd::Full) {
        auto next = ssh_stream_seat(host_id, lost ? StreamSeat() : std::move(*seat));
        if (!next) {
          error = next.error();
          break;
        }
        seat = std::move(next);
        continue;
      }
      // a host that lacks a tool is asked again now and then, not at every turn
      if (!follower.missing().empty()) {
        for (auto waited = 0s; waited < kToolsAgainAfter && wanted(); waited += 1s) state.rest(1s);
        continue;
      }
      // a follower gone by itself (its log cut, or not there yet) is followed by the next, at once when
      // it had begun: a cut log's copy is read before the log is cut again
      if (*streamed == StreamEnd::Closed && !state.rest(follower.started() ? kFollowOnAfter : kFollowAgainAfter)) break;
    }
  }
  if (!error.empty()) std::fprintf(stderr, "[remote] tail: %s\n", error.c_str());
  // a server its host says is no longer running was followed as far as it wrote
  bool host_answers = !state.unreachable_hosts.with([&](auto& hosts) { return hosts.contains(host_id); });
  if (error.empty() && !state.stopping() && host_answers && !running()) follower.settle();
  state.followers.with([&](auto& followers) { followers.insert_or_assign(id, std::move(follower)); });
  state.consoles.with([&](auto& consoles) { consoles.erase(id); });
}

}  // namespace ov
