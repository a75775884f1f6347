#pragma once
// What is known of servers on SSH hosts: which run (found by the host
// watcher, ssh/host_watcher.hpp, or recorded by a start), which were started
// a moment ago, which have a console stream, and which hosts answered.
// Each table sits behind its own lock; `running` is taken before `starting`
// when both are needed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/guarded.hpp"
#include "ssh/log_follow.hpp"

namespace ov {

class WatchShell;

// One server found running on its host.
struct RemoteRun {
  std::string session;  // its tmux or screen session; empty outside any
  uint32_t pid = 0;     // its Java process; 0 until a listing told it
  bool own = false;     // the session is the one the application names for it

  bool operator==(const RemoteRun&) const = default;
};

using RemoteClock = std::chrono::steady_clock;

// The game port of one server, as ssh/game_ports.hpp keeps it.
struct RemotePort {
  bool read = false;             // its server.properties was read
  std::optional<uint16_t> file;  // the port that file names, if any
  bool file_there = false;       // the file's size and time at that read
  uint64_t size = 0, modified = 0;
  bool settled = false;          // read twice with that stamp
  bool run_seen = false;            // its process was found...
  std::optional<uint16_t> running;  // ...listening on the port its file named then
  uint32_t running_pid = 0;         // (that process)
  RemoteClock::time_point looked_at{};  // a list last showed the server
};

// The waits of starting and watching (tests shorten them).
struct RemoteTimings {
  std::chrono::milliseconds watch_pause{3000};    // between two watcher passes
  std::chrono::milliseconds survival_wait{3000};  // a start looks at its session again after this
  std::chrono::milliseconds late_start{2500};     // a ready line counts for a start older than this...
  std::chrono::milliseconds fresh_stream{1500};   // ...or once the stream is older than this
  std::chrono::milliseconds restart_poll{2000};   // a restart asks whether the stop has ended
  std::chrono::milliseconds start_limit{30000};   // a start waits this long for its server's Java
};

class RemoteState {
 public:
  RemoteState() = default;
  ~RemoteState() { stop_and_join(); }
  RemoteState(const RemoteState&) = delete;
  RemoteState& operator=(const RemoteState&) = delete;

  Guarded<std::map<std::string, RemoteRun, std::less<>>> running;
  Guarded<std::map<std::string, RemoteClock::time_point, std::less<>>> starting;
  Guarded<std::set<std::string, std::less<>>> consoles;
  // Where each server's console stopped reading its log, kept for the next
  // console task of the server (a link lost, the server not seen for a while).
  Guarded<std::map<std::string, LogFollower, std::less<>>> followers;
  // The watcher's shell on each host it watches (ssh/watch_shell.hpp).
  Guarded<std::map<std::string, std::shared_ptr<WatchShell>, std::less<>>> watch_shells;
  Guarded<std::set<std::string, std::less<>>> checked_hosts;
  Guarded<std::set<std::string, std::less<>>> unreachable_hosts;
  // Each server's folder as its host resolves it (`pwd -P`) where a link on
  // the way makes that another path: its processes work there.
  Guarded<std::map<std::string, std::string, std::less<>>> real_folders;
  Guarded<std::map<std::string, RemotePort, std::less<>>> ports;
  RemoteTimings timings;

  // Ends the watcher's pause now, or its next one when it is busy.
  void wake();
  // Waits for `pause` or a wake; false once the state is stopping.
  bool pause(std::chrono::milliseconds pause);
  // Waits for `pause` or the state stopping, leaving a wake to the watcher.
  bool rest(std::chrono::milliseconds pause);
  bool stopping() const;
  // Starts a background task that ends when the state stops.
  void spawn(std::function<void()> task);
  // Ends the pauses and waits for every task.
  void stop_and_join();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool stopping_ = false;
  std::vector<std::jthread> tasks_;
};

// The listing of a host's sessions, server processes (Java and Pumpkin,
// with their working folders) and process parents.
std::string_view sessions_script();

// Matches server folders to the server processes of a listing and each
// process to the session above it. Servers not found have no entry; a
// server listed twice (by its real folder too) is found by either.
std::map<std::string, RemoteRun, std::less<>> parse_found_servers(
    std::string_view output, const std::vector<std::pair<std::string, std::string>>& servers);

// `servers` (id, folder), and (id, real folder) after each whose folder
// state.real_folders knows to lie elsewhere.
std::vector<std::pair<std::string, std::string>> with_real_folders(
    RemoteState& state, const std::vector<std::pair<std::string, std::string>>& servers);

}  // namespace ov
