#pragma once
// The threads that look after running servers (output readers, exit
// watchers, script watchdogs, restarts after a crash, the start with the
// application). Nobody waits for them while the application runs; when it
// ends they are asked to stop and joined, so none outlives the state it uses.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/fault.hpp"

namespace ov {

class ServerThreads {
 public:
  ServerThreads() = default;
  ~ServerThreads() { stop_and_join(); }
  ServerThreads(const ServerThreads&) = delete;
  ServerThreads& operator=(const ServerThreads&) = delete;

  // Starts the body on a thread of its own; false once stopping has begun.
  bool spawn(std::function<void(std::stop_token)> body) {
    std::lock_guard lock(lock_);
    if (stopping_) return false;
    reap_locked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({start_thread([body = std::move(body), done](std::stop_token token) {
                          // marked done also when the body faulted
                          struct Done {
                            std::atomic<bool>& flag;
                            ~Done() { flag.store(true); }
                          } mark{*done};
                          body(token);
                        }),
                        done});
    return true;
  }

  void stop_and_join() {
    std::list<Entry> all;
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
      all.swap(threads_);
    }
    for (auto& e : all) e.thread.request_stop();
    all.clear();  // joins
  }

  // Sleeps for `span`; false when a stop was asked for meanwhile.
  static bool sleep_for(std::stop_token token, std::chrono::milliseconds span) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    return !cv.wait_for(lock, token, span, [] { return false; }) && !token.stop_requested();
  }

 private:
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Joins the threads that have ended, so the list stays short.
  void reap_locked() {
    for (auto it = threads_.begin(); it != threads_.end();)
      it = it->done->load() ? threads_.erase(it) : std::next(it);
  }

  std::mutex lock_;
  bool stopping_ = false;
  std::list<Entry> threads_;
};

}  // namespace ov
