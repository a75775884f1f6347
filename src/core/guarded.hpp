#pragma once
// A value that is only reached under its own lock.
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

}  // namespace ov
