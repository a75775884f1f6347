/*
 * Starts a program on a new pseudo-terminal and passes bytes and size changes through its master
 * side. spawn prepares the master, lets start_program open the other side in the child, then takes
 * a process handle before returning. After close, or on a moved-from object, the terminal methods
 * fail with EBADF. Closing the terminal neither waits for the process nor gives up its handle.
 */
#include "platform/pty.hpp"
#include "platform/process.hpp"
#include "platform/spawn_linux.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ov::platform {
namespace {

std::string error_text(int code) { return std::strerror(code); }

}  // namespace

// Exchanging with an empty optional leaves the source without a handle; a plain move would leave
// it holding a moved-from one.
PtyChild::PtyChild(PtyChild&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), master_(std::exchange(o.master_, -1)), handle_(std::exchange(o.handle_, {})) {}

PtyChild& PtyChild::operator=(PtyChild&& o) noexcept {
  if (this != &o) {
    // Closes the terminal held so far, which would otherwise leak when master_ is overwritten.
    close();
    pid_ = std::exchange(o.pid_, -1);
    master_ = std::exchange(o.master_, -1);
    handle_ = std::exchange(o.handle_, {});
  }
  return *this;
}

PtyChild::~PtyChild() { close(); }

void PtyChild::close() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::expected<PtyChild, PtyError> PtyChild::spawn(const PtyRequest& request) {
  if (request.argv.empty()) return std::unexpected(PtyError{false, error_text(EINVAL)});
  // O_NOCTTY keeps the terminal from becoming the controlling one of this process, and O_CLOEXEC
  // keeps the master out of programs started from here.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return std::unexpected(PtyError{true, error_text(errno)});
  char name[128];
  winsize size{};
  size.ws_row = request.rows;
  size.ws_col = request.cols;
  // The other side can be opened only after it is unlocked. The size is set before the program
  // starts, so its first query already sees the requested rows and columns.
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0 ||
      ::ioctl(master, TIOCSWINSZ, &size) != 0) {
    int code = errno;
    ::close(master);
    return std::unexpected(PtyError{true, error_text(code)});
  }
  // The terminal's other side is opened by the child alone: as the leader of
  // its new session it takes it as its controlling terminal.
  ProgramStart start{request.argv, request.cwd, child_environment(request.set_env, request.unset_env),
                     {ChildStream{ChildStream::Kind::Open, -1, name}, ChildStream{ChildStream::Kind::SameAsInput},
                      ChildStream{ChildStream::Kind::SameAsInput}}};
  // The child opens the other side by name as descriptor 0 and copies it to 1 and 2, so all three
  // streams share one terminal.
  pid_t pid = start_program(start);
  if (pid < 0) {
    ::close(master);
    return std::unexpected(PtyError{false, error_text(-pid)});
  }
  // nobody has collected it yet, so the number is still this child's
  auto handle = ProcessHandle::open(pid);
  if (!handle) {
    // Saved before the cleanup calls can change errno. The child is then killed and collected, as
    // it would otherwise remain as a zombie.
    int code = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    return std::unexpected(PtyError{false, error_text(code)});
  }
  PtyChild child;
  child.pid_ = pid;
  child.master_ = master;
  child.handle_ = std::move(handle);
  return child;
}

// The caller owns the duplicate and must close it. It stays open after close() on this object, so
// the master side lasts until both are closed.
Result<int> PtyChild::reader_fd() const {
  if (master_ < 0) return fail(error_text(EBADF));
  int fd = ::fcntl(master_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(error_text(errno));
  return fd;
}

// Blocks while the terminal takes no more input, and carries on after partial writes and
// interruptions. On an error, some of the bytes may already have been written.
Result<> PtyChild::write_all(std::string_view bytes) {
  if (master_ < 0) return fail(error_text(EBADF));
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(error_text(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<> PtyChild::resize(uint16_t rows, uint16_t cols) {
  if (master_ < 0) return fail(error_text(EBADF));
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  // When the size really changes, the kernel sends SIGWINCH to the terminal's foreground group, so
  // the program can redraw without being told separately.
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return fail(error_text(errno));
  return {};
}

}  // namespace ov::platform
