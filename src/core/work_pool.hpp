#pragma once
// Threads for the window's calls: an idle thread takes the next call, and a
// new one starts when all are busy, so a long call never holds up the others.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ov {

class WorkPool {
 public:
  WorkPool() = default;
  ~WorkPool();  // waits for running work
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  void submit(std::function<void()> work);

 private:
  void worker();
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;
  size_t threads_ = 0;
  bool stopping_ = false;
};

}  // namespace ov
