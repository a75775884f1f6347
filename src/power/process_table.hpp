#pragma once
// The local server processes this application runs, and the crash reasons of
// those that ended badly.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace ov {

class App;

// How many of a process's output streams are still being read. The end of a
// server is judged once its last printed lines were handled.
class OpenStreams {
 public:
  void opened() {
    std::lock_guard lock(lock_);
    ++open_;
  }
  void closed() {
    std::lock_guard lock(lock_);
    if (open_ > 0) --open_;
    changed_.notify_all();
  }
  // True when every stream closed within `limit`.
  bool wait_closed(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return open_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int open_ = 0;
};

using WallTime = std::chrono::system_clock::time_point;

struct ManagedProcess {
  std::string server_id;
  platform::Child child;
  // Set once a stop was asked for: the exit that follows is a stop, not a
  // crash (unless the server announced its own shutdown after a crash sign).
  std::optional<WallTime> stop_requested_at;
  WallTime started_at{};
  uint32_t pid = 0;
  uint16_t port = 0;              // the game port its file named as it started
  // when it started, as the system counts it: with the pid, names the
  // process; a number read from the table alone may have been taken since
  uint64_t start_time = 0;
  bool ready = false;             // the start-done line was printed
  bool stop_after_ready = false;  // a stop waits for the start-done line
  bool stopped_by_server = false; // the server announced a shutdown nobody asked for
  bool crash_detected = false;    // a crash sign was printed
  std::shared_ptr<OpenStreams> streams = std::make_shared<OpenStreams>();
};

// Classes, not aliases, so that the state can declare them ahead.
class ProcessTable : public Guarded<std::map<std::string, ManagedProcess>> {};

// Server id to the reason of its last crash; cleared by a clean stop and by
// the next start.
class CrashTable : public Guarded<std::map<std::string, std::string>> {};

// At exit: "stop" to every server, a wait of up to `patience` polled every
// `poll`, then the process trees of those still running are ended.
void stop_servers_on_exit(App& app, std::chrono::milliseconds patience = std::chrono::seconds(25),
                          std::chrono::milliseconds poll = std::chrono::milliseconds(250));

}  // namespace ov
