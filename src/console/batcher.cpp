#include "console/batcher.hpp"

#include <pthread.h>

#include <algorithm>
#include <iterator>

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
  bool wake;
  {
    std::lock_guard lock(lock_);
    queue_.push_back(std::move(event));
    wake = woken_locked(queue_.size() - 1);
  }
  if (wake) arrived_.notify_one();
}

void Batcher::push_all(std::vector<ServerLogEvent>& events) {
  if (events.empty()) return;
  bool wake;
  {
    std::lock_guard lock(lock_);
    size_t before = queue_.size();
    std::move(events.begin(), events.end(), std::back_inserter(queue_));
    wake = woken_locked(before);
    events.clear();
    events.swap(spare_);
  }
  if (wake) arrived_.notify_one();
}

// The thread waits only for a first line or for its batch to fill: waking it
// for every line of a flood would cost more than the line itself.
bool Batcher::woken_locked(size_t before) const {
  return before == 0 || (before < wake_at_ && queue_.size() >= wake_at_);
}

void Batcher::take_locked(std::vector<ServerLogEvent>& batch) {
  batch.clear();
  batch.reserve(std::min(waiting_locked(), kMaxLines));
  while (batch.size() < kMaxLines) {
    if (next_ == taken_.size()) {
      if (queue_.empty()) break;
      // the whole queue at once; its old storage becomes the new queue's
      taken_.clear();
      next_ = 0;
      taken_.swap(queue_);
    }
    batch.push_back(std::move(taken_[next_++]));
  }
}

void Batcher::keep_spares(std::vector<ServerLogEvent>& sent) {
  std::erase_if(sent, [](const ServerLogEvent& e) {
    return e.line.capacity() > kSpareText || e.ansi.capacity() > kSpareText;
  });
  std::lock_guard lock(lock_);
  if (spare_.empty()) {
    spare_.swap(sent);
  } else {
    size_t room = kSpareLines > spare_.size() ? kSpareLines - spare_.size() : 0;
    auto end = sent.begin() + static_cast<std::ptrdiff_t>(std::min(room, sent.size()));
    std::move(sent.begin(), end, std::back_inserter(spare_));
  }
}

void Batcher::loop(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), "log-batch");
  auto waiting = [&] { return waiting_locked() > 0; };
  auto full = [&] { return waiting_locked() >= kMaxLines; };
  std::vector<ServerLogEvent> batch;
  while (true) {
    {
      std::unique_lock lock(lock_);
      if (!arrived_.wait(lock, stop, waiting)) break;
      // the window opens when the first line is taken, not when it was pushed
      auto deadline = std::chrono::steady_clock::now() + kWindow;
      wake_at_ = kMaxLines - std::min(taken_.size() - next_, kMaxLines - 1);
      arrived_.wait_until(lock, stop, deadline, full);
      take_locked(batch);
    }
    sink_(std::move(batch));
    keep_spares(batch);
  }
  // the last lines still reach whoever listens
  while (true) {
    {
      std::lock_guard lock(lock_);
      take_locked(batch);
    }
    if (batch.empty()) break;
    sink_(std::move(batch));
  }
}

void start_log_batcher(App& app) {
  app.batcher().start([&app](std::vector<ServerLogEvent>&& batch) {
    push_web_event(app, kEventLogBatch, batch);
    app.events().emit(kEventLogBatch, json::to_compact(batch));
  });
}

}  // namespace ov::console
