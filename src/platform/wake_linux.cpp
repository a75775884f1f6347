#include "platform/wake.hpp"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ov::platform {
namespace {

// how often a waiter without an eventfd looks at the flag
constexpr int kFlagLookMs = 100;

// One poll of `fd` beside the wake's eventfd, or with the flag looked at
// after at most kFlagLookMs where there is none. `timeout_ms` -1: no limit.
int poll_beside(int fd, const Wake& wake, int timeout_ms, short& revents) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  const bool has_fd = wake.fd() >= 0;
  if (!has_fd) timeout_ms = timeout_ms < 0 ? kFlagLookMs : std::min(timeout_ms, kFlagLookMs);
  int rc = ::poll(p, has_fd ? 2 : 1, timeout_ms);
  revents = p[0].revents;
  return rc;
}

}  // namespace

Wake::Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wake::~Wake() {
  if (fd_ >= 0) ::close(fd_);
}

void Wake::raise() {
  raised_.store(true, std::memory_order_release);
  if (fd_ < 0) return;
  uint64_t one = 1;
  ssize_t ignored = ::write(fd_, &one, sizeof one);
  (void)ignored;
}

Result<size_t> read_until_woken(int fd, const Wake& wake, char* out, size_t size) {
  while (true) {
    short revents = 0;
    int rc = poll_beside(fd, wake, -1, revents);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return fail(std::strerror(errno));
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(fd, out, size);
      if (n < 0 && errno == EINTR) continue;
      // EIO: the last holder of the terminal's other side is gone
      if (n < 0 && errno == EIO) return size_t{0};
      if (n < 0 && errno == EAGAIN) continue;
      if (n < 0) return fail(std::strerror(errno));
      return static_cast<size_t>(n);
    }
    if (revents & POLLNVAL) return fail(std::strerror(EBADF));
    if (wake.raised()) return size_t{0};
  }
}

bool wait_readable(int fd, const Wake& wake, std::optional<std::chrono::milliseconds> most) {
  const auto until = most ? std::optional(std::chrono::steady_clock::now() + *most) : std::nullopt;
  while (true) {
    int timeout = -1;
    if (until) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    short revents = 0;
    int rc = poll_beside(fd, wake, timeout, revents);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return false;
    if (revents & (POLLIN | POLLHUP | POLLERR)) return true;
    if (wake.raised() || timeout == 0) return false;
  }
}

}  // namespace ov::platform
