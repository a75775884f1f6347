#include "platform/unnamed_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ov::platform {

std::expected<UniqueFd, int> open_unnamed_file(int dir_fd, mode_t mode) {
  int fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

std::expected<void, int> name_unnamed_file(int fd, int dir_fd, const std::string& name) {
  if (::linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return {};
  // AT_EMPTY_PATH asks for a capability a user does not have; the
  // descriptor's entry in /proc links the same file without it
  if (errno != ENOENT && errno != EPERM) return std::unexpected(errno);
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return std::unexpected(errno);
}

}  // namespace ov::platform
