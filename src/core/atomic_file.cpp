/*
 * Replaces files whole and clears away what interrupted writes leave behind. A write fills a
 * uniquely named temporary file beside the target, flushes it, renames it over the target and then
 * flushes the folder. The temporary file is locked from its creation, and the remover deletes only
 * a file whose lock it can take itself, so the two sides meet in that lock. A store that did not
 * parse is copied aside first, and a failed copy stops the write.
 */
#include "core/atomic_file.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::atomic<HeldFileHook> held_file_hook{nullptr};

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

constexpr std::string_view kStoreTemporaryMark = ".tmp-";

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void set_held_file_hook(HeldFileHook hook) { held_file_hook.store(hook); }

int create_held_file(const fs::path& path, mode_t mode) {
  for (int tries = 0; tries < 100; ++tries) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // A name already taken ends here too, with EEXIST; only the race with a sweep is tried again.
    if (fd < 0) return -1;
    // a file system without locks still gets its file: its sweep cannot lock
    // it either, and so leaves it alone
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // a sweep may have taken the file between its making and the lock: make it again
    struct stat held {}, named {};
    // The lock belongs to the inode, not to the name. If the name is gone or leads to another
    // inode, writing on would fill a file that nobody can find.
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_inode(held, named)) {
      if (HeldFileHook hook = held_file_hook.load()) hook(path);
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

bool remove_unheld_file(int dir_fd, const std::string& name) {
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held {}, named {};
  // The order matters: the type is checked before locking, and the name is compared only once the
  // lock is held, because the writer may have renamed its file after the open and another may now
  // bear the name.
  bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(held, named) &&
                 ::unlinkat(dir_fd, name.c_str(), 0) == 0;
  ::close(fd);
  return removed;
}

bool is_store_temporary_name(std::string_view name) {
  // The last mark counts, since a store's own name may contain one: "a.tmp-b.tmp-12-3" is judged
  // by "12-3". "x.tmp-12" fails for want of a second number, and "x.tmp-12-3-4" because "3-4" is
  // not all digits.
  size_t mark = name.rfind(kStoreTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view tail = name.substr(mark + kStoreTemporaryMark.size());
  size_t dash = tail.find('-');
  return dash != std::string_view::npos && all_digits(tail.substr(0, dash)) && all_digits(tail.substr(dash + 1));
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void sync_folder(const fs::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

fs::path store_temporary_path(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = path;
  // Appended to the file name rather than added as a path part, so the temporary file lies in the
  // target's folder and the rename stays within it.
  temp += std::string(kStoreTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return temp;
}

Result<> write_file_atomically(const fs::path& path, std::string_view bytes, std::optional<mode_t> wanted) {
  fs::path temp = store_temporary_path(path);

  // Stores in the app data folder are the owner's alone (settings.json holds
  // password hashes), also where an older version left one open to others.
  // Any other file keeps the mode of the file it replaces.
  mode_t mode = 0644;
  struct stat old {};
  bool keep_mode = false;
  // A given mode wins, then the app data rule, then the old file's mode; a new file elsewhere gets
  // 0644 less the umask. With umask 022, replacing a 0664 file would create 0644, which the later
  // fchmod sets back to 0664.
  if (wanted) mode = *wanted, keep_mode = true;
  else if (in_app_data_dir(path)) mode = 0600;
  else if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777, keep_mode = true;

  int fd = create_held_file(temp, mode);
  if (fd < 0) return fail(msg::failure_reason(errno));
  // the descriptor stays open, and the lock held, until the name is gone
  auto drop = [&](int code) -> Result<> {
    ::unlink(temp.c_str());
    ::close(fd);
    return fail(msg::failure_reason(code));
  };
  // the umask would narrow the mode of the file being replaced
  if (keep_mode) static_cast<void>(::fchmod(fd, mode));
  if (int code = write_all(fd, bytes)) return drop(code);
  // Must come before the rename: otherwise a crash could leave the target's name on contents that
  // never reached the disk.
  if (::fsync(fd) != 0) return drop(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return drop(errno);
  ::close(fd);
  // The new file is already in place, so a failed folder flush is not reported as a failed write.
  sync_folder(path.parent_path());
  return {};
}

Result<fs::path> keep_bad_copy(const fs::path& path) {
  fs::path copy = path;
  copy += ".bad-" + std::to_string(unix_time_secs());
  std::error_code ec;
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  if (in_app_data_dir(copy)) fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write,
                                              fs::perm_options::replace, ec);
  return copy;
}

Result<> keep_if_unparseable(const fs::path& path, const std::function<bool(std::string_view)>& parses) {
  auto old = read_store_file(path);
  if (!old) return fail(old.error());
  if (!*old || parses(**old)) return {};
  if (auto kept = keep_bad_copy(path); !kept) return fail(kept.error());
  return {};
}

Result<> replace_read_store(const fs::path& path, std::string_view bytes, bool unparsed) {
  // The copy has to come first, because the rename in the write below takes the unparsed file's
  // name away.
  if (unparsed)
    if (auto kept = keep_bad_copy(path); !kept) return fail(kept.error());
  return write_file_atomically(path, bytes);
}

}  // namespace ov
