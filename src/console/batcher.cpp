#include "console/batcher.hpp"

#include <pthread.h>

#include "core/fault.hpp"
#include "core/web_events.hpp"
#include "json/json.hpp"
#include "state/app.hpp"

namespace ov::console {

Batcher::~Batcher() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void Batcher::start(Sink sink) {
  std::lock_guard lock(lock_);
  if (thread_.joinable()) return;
  sink_ = std::move(sink);
  thread_ = start_thread([this](std::stop_token stop) { loop(stop); });
}

void Batcher::push(ServerLogEvent event) {
  {
    std::lock_guard lock(lock_);
    queue_.push_back(std::move(event));
  }
  arrived_.notify_one();
}

void Batcher::loop(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), "log-batch");
  auto waiting = [&] { return !queue_.empty(); };
  std::vector<ServerLogEvent> batch;
  while (true) {
    std::unique_lock lock(lock_);
    if (!arrived_.wait(lock, stop, waiting)) break;
    // the window opens when the first line is taken, not when it was pushed
    auto deadline = std::chrono::steady_clock::now() + kWindow;
    batch.clear();
    while (batch.size() < kMaxLines) {
      if (queue_.empty() && !arrived_.wait_until(lock, stop, deadline, waiting)) break;
      while (!queue_.empty() && batch.size() < kMaxLines) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    lock.unlock();
    sink_(std::move(batch));
  }
  // the last lines still reach whoever listens
  std::unique_lock lock(lock_);
  while (!queue_.empty()) {
    batch.clear();
    while (!queue_.empty() && batch.size() < kMaxLines) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    lock.unlock();
    sink_(std::move(batch));
    lock.lock();
  }
}

void start_log_batcher(App& app) {
  app.batcher().start([&app](std::vector<ServerLogEvent>&& batch) {
    push_web_event(app, kEventLogBatch, batch);
    app.events().emit(kEventLogBatch, json::to_compact(batch));
  });
}

}  // namespace ov::console
