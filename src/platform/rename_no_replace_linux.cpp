#include "platform/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ov::platform {
namespace {

// The answers of a file system that has no such flag, or no hard links.
bool refused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
bool links_refused(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::expected<void, int> by_link(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return std::unexpected(errno);
  if (::unlinkat(from_dir, from.c_str(), 0) == 0) return {};
  int error = errno;
  // the file stays where it was: its new name goes again, while it is still that file
  struct stat at_source {}, at_target {};
  if (::fstatat(from_dir, from.c_str(), &at_source, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstatat(to_dir, to.c_str(), &at_target, AT_SYMLINK_NOFOLLOW) == 0 && same_entry(at_source, at_target))
    ::unlinkat(to_dir, to.c_str(), 0);
  return std::unexpected(error);
}

// The name taken first with an empty entry of the source's kind, which a
// plain rename then replaces. Another writer that fills the folder meanwhile
// keeps it (rename refuses a folder that is not empty).
std::expected<void, int> over_own_entry(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                        bool folder) {
  struct stat own {};
  if (folder) {
    if (::mkdirat(to_dir, to.c_str(), 0700) != 0) return std::unexpected(errno);
  } else {
    int fd = ::openat(to_dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errno);
    int looked = ::fstat(fd, &own);
    ::close(fd);
    if (looked != 0) return std::unexpected(EIO);
  }
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0) return {};
  int error = errno;
  if (folder) {
    if (error == ENOTEMPTY || error == EEXIST || error == ENOTDIR) return std::unexpected(EEXIST);
    ::unlinkat(to_dir, to.c_str(), AT_REMOVEDIR);  // only while empty
    return std::unexpected(error);
  }
  struct stat there {};
  if (::fstatat(to_dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && same_entry(there, own))
    ::unlinkat(to_dir, to.c_str(), 0);
  return std::unexpected(error);
}

}  // namespace

std::expected<void, int> rename_no_replace_at(int from_dir, const std::string& from, int to_dir,
                                              const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (!refused(errno)) return std::unexpected(errno);
  struct stat st {};
  if (::fstatat(from_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  bool folder = S_ISDIR(st.st_mode);
  if (!folder) {
    auto linked = by_link(from_dir, from, to_dir, to);
    if (linked || !links_refused(linked.error())) return linked;
  }
  return over_own_entry(from_dir, from, to_dir, to, folder);
}

std::expected<void, int> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_no_replace_at(AT_FDCWD, from.native(), AT_FDCWD, to.native());
}

}  // namespace ov::platform
