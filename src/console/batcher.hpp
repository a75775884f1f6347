#pragma once
// The console batcher: single console lines of every server, from any
// thread, become few "log:batch" events of at most 500 lines gathered within
// 80 ms of the first, so a chatty server never floods the window.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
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

  Batcher() = default;
  // Delivers what is still queued, then ends its thread.
  ~Batcher();
  Batcher(const Batcher&) = delete;
  Batcher& operator=(const Batcher&) = delete;

  // Starts the "log-batch" thread once; lines pushed before are kept for it.
  void start(Sink sink);
  // Never waits for the window.
  void push(ServerLogEvent event);

 private:
  void loop(std::stop_token stop);

  std::mutex lock_;
  std::condition_variable_any arrived_;
  std::deque<ServerLogEvent> queue_;
  Sink sink_;
  std::jthread thread_;
};

// Starts the application's batcher: batches go to the web event queue and
// then to the window as "log:batch".
void start_log_batcher(App& app);

}  // namespace ov::console
