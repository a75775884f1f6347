#include "platform/wake.hpp"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ov::platform {

Wake::Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wake::~Wake() {
  if (fd_ >= 0) ::close(fd_);
}

void Wake::raise() {
  uint64_t one = 1;
  ssize_t ignored = ::write(fd_, &one, sizeof one);
  (void)ignored;
}

Result<size_t> read_until_woken(int fd, int wake, char* out, size_t size) {
  while (true) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int rc = ::poll(p, wake >= 0 ? 2 : 1, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return fail(std::strerror(errno));
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(fd, out, size);
      if (n < 0 && errno == EINTR) continue;
      // EIO: the last holder of the terminal's other side is gone
      if (n < 0 && errno == EIO) return size_t{0};
      if (n < 0 && errno == EAGAIN) continue;
      if (n < 0) return fail(std::strerror(errno));
      return static_cast<size_t>(n);
    }
    if (p[0].revents & POLLNVAL) return fail(std::strerror(EBADF));
    if (wake >= 0 && (p[1].revents & POLLIN)) return size_t{0};
  }
}

bool wait_readable(int fd, int wake, std::optional<std::chrono::milliseconds> most) {
  const auto until = most ? std::optional(std::chrono::steady_clock::now() + *most) : std::nullopt;
  while (true) {
    int timeout = -1;
    if (until) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int rc = ::poll(p, wake >= 0 ? 2 : 1, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
}

}  // namespace ov::platform
