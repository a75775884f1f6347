#pragma once
// A value that is only reached under its own lock.
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace ov {

template <class T>
class Guarded {
 public:
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(lock_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(lock_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex lock_;
  T value_{};
};

// One lock per key (a Java major, a server id), made on first use and kept
// for the life of the table; work on one key waits for the work before it.
template <class Key>
class KeyedLocks {
 public:
  std::mutex& of(const Key& key) {
    std::lock_guard guard(table_lock_);
    auto& slot = locks_[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
  }

 private:
  std::mutex table_lock_;
  std::map<Key, std::unique_ptr<std::mutex>, std::less<>> locks_;
};

}  // namespace ov
