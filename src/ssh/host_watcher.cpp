#include "ssh/host_watcher.hpp"

#include <algorithm>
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
#include "ssh/game_ports.hpp"
#include "ssh/sessions.hpp"
#include "ssh/state.hpp"
#include "ssh/watch_shell.hpp"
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
constexpr auto kWatchAnswerLimit = std::chrono::seconds(kSshRunSecs);
// a start asked for this long ago may still be turning into its Java: listed in full
constexpr auto kListFullAfterStart = 60s;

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

// The watcher's shell on the host, made on first use.
std::shared_ptr<WatchShell> watch_shell(RemoteState& state, const std::string& host) {
  return state.watch_shells.with([&](auto& shells) {
    auto& shell = shells[host];
    if (!shell) shell = std::make_shared<WatchShell>(state, host);
    return shell;
  });
}

void relook(RemoteState& state, const ServerInstance& server) {
  if (server.core != kUnknownCore && is_version_text(server.version)) return;
  {
    std::lock_guard held(watch_memory().lock);
    int64_t now = unix_now();
    int64_t& last = watch_memory().relooked_at[server.id];
    if (std::max<int64_t>(now - last, 0) < kRelookEverySecs) return;
    last = now;
  }
  // on the watcher's shell: a folder looked at again every minute starts no login
  Result<Detected> detected;
  auto out = watch_shell(state, server.remoteHost)->run(folder_probe_script(server.path), kWatchAnswerLimit);
  if (!out) detected = fail(out.error());
  else if (out->find("MISSING") != std::string::npos) detected = fail(server.path + " 폴더를 열 수 없어요.");
  else detected = read_folder_probe(*out, server.path);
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

  // a host no server names any more keeps no shell of the watcher's
  std::vector<std::shared_ptr<WatchShell>> unwatched;
  state.watch_shells.with([&](auto& shells) {
    std::erase_if(shells, [&](auto& entry) {
      if (by_host.contains(entry.first)) return false;
      unwatched.push_back(std::move(entry.second));
      return true;
    });
  });
  unwatched.clear();

  // Hosts side by side: a host that does not answer holds up only itself.
  std::mutex found_lock;
  std::map<std::string, RemoteRun, std::less<>> found;
  std::set<std::string, std::less<>> stale_ok;
  std::map<std::string, LogPlace, std::less<>> found_places;
  {
    std::vector<std::jthread> askers;
    for (const auto& [host, pairs] : by_host) {
      askers.push_back(start_thread([&, host = host, pairs = pairs](std::stop_token) {
        // on the host's watcher shell, which answers at once when nothing ran anew there
        bool starting = state.starting.with([&](auto& starting) {
          return std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
            auto it = starting.find(pair.first);
            return it != starting.end() && RemoteClock::now() - it->second < kListFullAfterStart;
          });
        });
        // where the logs of servers no console follows yet are, as the listing finds them
        std::vector<std::string> logs_of;
        std::vector<std::string> unfollowed;
        for (const auto& [id, folder] : pairs) {
          bool followed = state.consoles.with([&](auto& consoles) { return consoles.contains(id); }) ||
                          state.followers.with([&](auto& followers) {
                            auto it = followers.find(id);
                            return it != followers.end() && it->second.place();
                          });
          if (followed) continue;
          logs_of.push_back(folder);
          unfollowed.push_back(id);
        }
        auto listing = watch_shell(state, host)->list(pairs, starting, logs_of, kWatchAnswerLimit);
        auto now = RemoteClock::now();
        if (listing) {
          auto listed = parse_found_servers(listing->text, with_real_folders(state, pairs));
          look_at_ports(state, host, pairs, listed);
          {
            std::lock_guard held(found_lock);
            found.insert(listed.begin(), listed.end());
            for (const auto& [index, place] : listing->places) found_places[unfollowed[index]] = place;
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
    if (!s.remoteHost.empty()) relook(state, s);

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
    if (!state.consoles.with([&](auto& consoles) { return consoles.insert(s.id).second; })) continue;
    // a server found running that no console followed yet: its console begins where its log was when
    // it was found, not where the log is once the follower has started on a login of its own
    if (auto place = found_places.find(s.id); place != found_places.end())
      state.followers.with([&](auto& followers) { followers[s.id].join(place->second); });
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
