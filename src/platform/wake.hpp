#pragma once
// Waiting on a file without waking for nothing: a flag one thread raises
// and another waits on beside the file (an eventfd), so a waiting thread
// sleeps until its file has news or it is asked to stop, never polling.
// Where no eventfd could be had (every descriptor in use), the waiter looks
// at the flag itself a few times a second rather than never seeing it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>

#include "core/result.hpp"

namespace ov::platform {

class Wake {
 public:
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  // Stays raised: every later wait on it returns at once.
  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  // -1 when none could be had
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> raised_{false};
};

// Reads up to `size` bytes of a pipe or a terminal's output, waiting until
// some come or `wake` is raised. 0: the output has ended (for a terminal:
// every holder of its other side is gone), or `wake` was raised and nothing
// was left to read; the error is the system's text.
Result<size_t> read_until_woken(int fd, const Wake& wake, char* out, size_t size);

// Waits until `fd` is readable (or hung up), `wake` is raised or `most` has
// passed (none: no limit); whether `fd` is readable.
bool wait_readable(int fd, const Wake& wake, std::optional<std::chrono::milliseconds> most);

}  // namespace ov::platform
