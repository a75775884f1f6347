#pragma once
// The console batcher: single console lines of every server, from any
// thread, become few "log:batch" events of at most 500 lines gathered within
// 80 ms of the first, so a chatty server never floods the window.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::console {

class Batcher {
 public:
  using Sink = std::function<void(std::vector<ServerLogEvent>&& batch)>;
  static constexpr size_t kMaxLines = 500;
  static constexpr std::chrono::milliseconds kWindow{80};
  // Lines sent and kept for producers to fill again, and the longest text
  // such a line may hold: a flood then costs no allocation per line.
  static constexpr size_t kSpareLines = 4 * kMaxLines;
  static constexpr size_t kSpareText = 4096;

  Batcher() = default;
  // Delivers what is still queued, then ends its thread.
  ~Batcher();
  Batcher(const Batcher&) = delete;
  Batcher& operator=(const Batcher&) = delete;

  // Starts the "log-batch" thread once; lines pushed before are kept for it.
  void start(Sink sink);
  // Never waits for the window.
  void push(ServerLogEvent event);
  // Many lines in order under one lock. `events` then holds lines already
  // sent (whatever the sink left of them), for the caller to fill anew.
  void push_all(std::vector<ServerLogEvent>& events);

 private:
  void loop(std::stop_token stop);
  // Moves the oldest lines, at most a batch, into `batch`; under the lock.
  void take_locked(std::vector<ServerLogEvent>& batch);
  size_t waiting_locked() const { return queue_.size() + (taken_.size() - next_); }
  // Whether lines pushed onto a queue of `before` lines are news to the thread.
  bool woken_locked(size_t before) const;
  void keep_spares(std::vector<ServerLogEvent>& sent);

  std::mutex lock_;
  std::condition_variable_any arrived_;
  std::vector<ServerLogEvent> queue_;  // pushed, not taken yet
  // Taken out of the queue at once by the batch thread, the oldest at `next_`.
  std::vector<ServerLogEvent> taken_;
  size_t next_ = 0;
  // The queue length that completes the batch being gathered.
  size_t wake_at_ = kMaxLines;
  std::vector<ServerLogEvent> spare_;
  Sink sink_;
  std::jthread thread_;
};

// Starts the application's batcher: batches go to the web event queue and
// then to the window as "log:batch".
void start_log_batcher(App& app);

}  // namespace ov::console
