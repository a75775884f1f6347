/*
 * Detached workers share one locked queue; the thread counts tell submit when to start another and
 * the destructor when none is left.
 */
#include "core/work_pool.hpp"

#include <chrono>
#include <thread>

#include "core/fault.hpp"

namespace ov {

WorkPool::~WorkPool() {
  std::unique_lock lock(lock_);
  stopping_ = true;
  wake_.notify_all();
  done_.wait(lock, [&] { return threads_ == 0; });
}

void WorkPool::submit(std::function<void()> work) {
  std::lock_guard lock(lock_);
  queue_.push_back(std::move(work));
  if (idle_ > 0) {
    wake_.notify_one();
    return;
  }
  ++threads_;
  start_detached([this] { worker(); });
}

void WorkPool::worker() {
  std::unique_lock lock(lock_);
  while (true) {
    // Looked at before `stopping_`, so work still queued at destruction runs first.
    if (!queue_.empty()) {
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_guarded(work);
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    // idle threads end after a while, so a burst does not keep them forever
    bool woke = wake_.wait_for(lock, std::chrono::seconds(30), [&] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woke) break;
  }
  --threads_;
  // Called with the lock held, so the destructor cannot see zero and destroy `done_` during the
  // call.
  done_.notify_all();
}

}  // namespace ov
