/*
 * Opens and reads files by a relative path that must stay under a given folder and pass through no
 * symbolic link. The kernel's openat2 enforces this in one call; where it answers ENOSYS, a walk
 * over the path's parts takes over. The whole-file reader goes through the same opener, then
 * judges type and size on the descriptor it got, not on the path.
 */
#include "core/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace ov {
namespace {

int walk_without_links(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode) {
  if (relative.is_absolute()) {
    errno = EXDEV;
    return -1;
  }
  std::vector<std::string> parts;
  for (const auto& part : relative) {
    std::string text = part.native();
    if (text.empty() || text == ".") continue;
    if (text == "..") {
      errno = EXDEV;
      return -1;
    }
    parts.push_back(std::move(text));
  }
  if (parts.empty()) {
    errno = EINVAL;
    return -1;
  }
  // For "a/b/c" this opens a, then b below it, then c with the caller's flags. Each step starts
  // from the descriptor just opened, so a folder renamed meanwhile cannot redirect it. `folder_fd`
  // stays the caller's and is not closed here.
  int at = folder_fd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may change errno, so the result of openat is saved first.
    int saved = errno;
    if (at != folder_fd) ::close(at);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    at = next;
  }
  int fd = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  int saved = errno;
  if (at != folder_fd) ::close(at);
  errno = saved;
  return fd;
}

}  // namespace

int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename elsewhere raced the lookup; the kernel asks to try again
  for (int attempt = 0;; ++attempt) {
    long fd = ::syscall(SYS_openat2, folder_fd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if ((errno == EINTR || errno == EAGAIN) && attempt < 100) continue;
    if (errno == ENOSYS) return walk_without_links(folder_fd, relative, flags, mode);
    return -1;
  }
}

Result<std::string> read_file_beneath(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                      size_t cap) {
  auto system_text = [](int code) { return std::error_code(code, std::generic_category()).message(); };
  int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return fail(system_text(errno));
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test below then
  // refuses it.
  int fd = open_beneath(root, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  int saved = errno;
  ::close(root);
  if (fd < 0) return fail(system_text(saved));
  std::string bytes;
  int error = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;
  else if (static_cast<uint64_t>(st.st_size) > cap) error = EFBIG;
  char buffer[16384];
  while (error == 0) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > cap) error = EFBIG;  // it grew while being read
  }
  ::close(fd);
  if (error) return fail(system_text(error));
  return bytes;
}

}  // namespace ov
