#pragma once
// Opening a file beneath a folder that is held open, so that neither a link
// nor ".." can lead the open outside it, also when a link is swapped in
// after the caller checked the path: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has it (a path too long for one call
// in pieces), else a walk that opens one component at a time with
// O_NOFOLLOW. Links are never followed at all: the
// caller resolves them first and passes the link-free path it checked.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <expected>
#include <string_view>
#include <utility>

namespace ov::platform {

// A descriptor closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// `rel` is components joined with "/" (no empty, "." or ".." component);
// empty opens `root` itself again. `flags` are open(2) flags (O_CLOEXEC and
// O_NOFOLLOW are added). The error is the errno value: ELOOP for a link on
// the way, EXDEV for a way out.
std::expected<UniqueFd, int> open_beneath(int root, std::string_view rel, int flags, mode_t mode = 0);

// The fallback walk alone (the kernels without openat2, and tests).
std::expected<UniqueFd, int> open_beneath_walk(int root, std::string_view rel, int flags, mode_t mode = 0);

// Opens `rel` beneath `root` for reading when it is a regular file, and never
// waits on anything else: the open does not block (a FIFO would wait for a
// writer for good), the kind is read from the opened descriptor (so nothing
// can be swapped in after a look), and reads block again once it is known to
// be a file. The error is EISDIR for a folder, ENXIO for a FIFO, a socket or
// a device, else that of open_beneath. `st`, when given, gets the file's
// status.
std::expected<UniqueFd, int> open_file_beneath(int root, std::string_view rel, struct stat* st = nullptr);

// The same for `path` relative to `dir` (or absolute), as the path stands:
// links in it are followed, the last one only when `follow_last_link`. For
// files the user picked anywhere on this computer, and for entries of a walk
// (a name in a folder held open, `follow_last_link` false).
std::expected<UniqueFd, int> open_file_at(int dir, const char* path, bool follow_last_link,
                                          struct stat* st = nullptr);

// The errors above that mean "there is something, but it is not a file".
inline bool not_a_file(int error) { return error == EISDIR || error == ENXIO; }

// The errors above that mean an entry a walk listed is no longer there as it
// was: gone (or a file now where a folder was on its way), a link or another
// file system in its place.
inline bool gone_since_listed(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV;
}

}  // namespace ov::platform
