/*
 * Opens paths beneath a held folder with openat2, and turns to a walk of single components once
 * the kernel answers ENOSYS. A path too long for one call is cut into pieces, each opened from the
 * folder before it. The two openers for regular files share one check, made on the open descriptor
 * rather than the path. Failures come back as errno values, and an opened descriptor goes straight
 * into a UniqueFd, so early returns close it.
 */
#include "platform/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace ov::platform {
namespace {

// Goes from false to true only. Relaxed order is enough because no other data hangs on it: a
// thread that misses the change just makes one more failing call.
std::atomic<bool> g_no_openat2{false};

bool plain_component(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

// With O_DIRECTORY a link reads as "not a folder"; say what it is.
int failure_at(int at, const std::string& part, int error) {
  struct stat st {};
  // The caller's errno comes in as `error`, since this fstatat may overwrite errno; when it fails,
  // the first error stands.
  if (error == ENOTDIR && ::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return ELOOP;
  return error;
}

constexpr int kFileReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

std::expected<UniqueFd, int> keep_only_regular_file(UniqueFd fd, struct stat* out) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
  // Written only on success, so a caller's `out` is untouched after an error.
  if (out) *out = st;
  return fd;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<UniqueFd, int> open_beneath_walk(int root, std::string_view rel, int flags, mode_t mode) {
  if (rel.empty()) {
    // "." already exists as a folder, so the flags that create or truncate are dropped.
    int fd = ::openat(root, ".", (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return UniqueFd(fd);
  }
  UniqueFd held;
  int at = root;
  while (true) {
    size_t slash = rel.find('/');
    std::string part(rel.substr(0, slash));
    // Also catches a leading, doubled or trailing slash: "a/" opens a, then meets an empty last
    // component.
    if (!plain_component(part)) return std::unexpected(EXDEV);
    bool last = slash == std::string_view::npos;
    int fd = last ? ::openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                  : ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure_at(at, part, errno));
    // The folder before is closed only now, after the open that needed it; `root` is never put in
    // `held`, so it stays the caller's.
    held = UniqueFd(fd);
    if (last) return held;
    at = held.get();
    rel.remove_prefix(slash + 1);
  }
}

namespace {

// One openat2 beneath `at`; the errno value on failure.
long openat2_beneath(int at, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  // openat2 refuses a nonzero mode with EINVAL when nothing is to be created.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EAGAIN);
  return fd;
}

// A path longer than the kernel takes at once (a deep tree) is opened in
// pieces of whole components, each beneath the folder the piece before
// opened, holding two descriptors at most.
std::expected<UniqueFd, int> open_long_beneath(int root, std::string_view rel, int flags, mode_t mode) {
  constexpr size_t kPiece = 2048;
  UniqueFd held;
  int at = root;
  while (rel.size() > kPiece) {
    // The last slash at or before index 2048: with one at 2040, the piece is 2040 bytes and 2041
    // are removed.
    size_t cut = rel.rfind('/', kPiece);
    if (cut == std::string_view::npos || cut == 0) return std::unexpected(ENAMETOOLONG);
    // O_PATH is enough to look up the next piece and needs no read permission on the folder.
    long fd = openat2_beneath(at, std::string(rel.substr(0, cut)), O_PATH | O_DIRECTORY, 0);
    if (fd < 0) return std::unexpected(errno);
    held = UniqueFd(static_cast<int>(fd));
    at = held.get();
    rel.remove_prefix(cut + 1);
  }
  long fd = openat2_beneath(at, std::string(rel), flags, mode);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(static_cast<int>(fd));
}

}  // namespace

std::expected<UniqueFd, int> open_beneath(int root, std::string_view rel, int flags, mode_t mode) {
  if (!g_no_openat2.load(std::memory_order_relaxed)) {
    long fd = openat2_beneath(root, rel.empty() ? std::string(".") : std::string(rel), flags, mode);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno == ENAMETOOLONG) return open_long_beneath(root, rel, flags, mode);
    // Other errors are final: a path refused here is not tried again by the walk.
    if (errno != ENOSYS) return std::unexpected(errno);
    g_no_openat2.store(true, std::memory_order_relaxed);
  }
  return open_beneath_walk(root, rel, flags, mode);
}

std::expected<UniqueFd, int> open_file_beneath(int root, std::string_view rel, struct stat* st) {
  auto fd = open_beneath(root, rel, kFileReadFlags);
  if (!fd) return std::unexpected(fd.error());
  return keep_only_regular_file(std::move(*fd), st);
}

std::expected<UniqueFd, int> open_file_at(int dir, const char* path, bool follow_last_link, struct stat* st) {
  int fd = ::openat(dir, path, kFileReadFlags | O_CLOEXEC | (follow_last_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(errno);
  return keep_only_regular_file(UniqueFd(fd), st);
}

}  // namespace ov::platform
