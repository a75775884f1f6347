#pragma once
// Opening a file beneath a folder that is held open, so that neither a link
// nor ".." can lead the open outside it, also when a link is swapped in
// after the caller checked the path: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has it (a path too long for one call
// in pieces), else a walk that opens one component at a time with
// O_NOFOLLOW. Links are never followed at all: the
// caller resolves them first and passes the link-free path it checked.
#include <sys/types.h>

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

}  // namespace ov::platform
