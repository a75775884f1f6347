#pragma once
// Waiting on a file without waking for nothing: a flag one thread raises
// and another waits on beside the file (an eventfd), so a waiting thread
// sleeps until its file has news or it is asked to stop, never polling.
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
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads up to `size` bytes of a pipe or a terminal's output, waiting until
// some come or `wake` is raised. 0: the output has ended (for a terminal:
// every holder of its other side is gone), or `wake` was raised and nothing
// was left to read; the error is the system's text.
Result<size_t> read_until_woken(int fd, int wake, char* out, size_t size);

// Waits until `fd` is readable (or hung up), `wake` (-1: none) is raised or
// `most` has passed (none: no limit); whether `fd` is readable.
bool wait_readable(int fd, int wake, std::optional<std::chrono::milliseconds> most);

}  // namespace ov::platform
