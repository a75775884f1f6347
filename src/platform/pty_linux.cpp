#include "platform/pty.hpp"
#include "platform/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ov::platform {
namespace {

// The program's full path: argv[0] as given when it holds a slash, else the
// first executable file of that name on PATH.
std::string resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view entries = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = entries.find(':');
    std::string dir(entries.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  return name;
}

std::string error_text(int code) { return std::strerror(code); }

}  // namespace

PtyChild::PtyChild(PtyChild&& o) noexcept : pid_(std::exchange(o.pid_, -1)), master_(std::exchange(o.master_, -1)) {}

PtyChild& PtyChild::operator=(PtyChild&& o) noexcept {
  if (this != &o) {
    close();
    pid_ = std::exchange(o.pid_, -1);
    master_ = std::exchange(o.master_, -1);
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
  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls may run.
  std::string program = resolve_program(request.argv[0]);
  std::vector<std::string> env_strings = child_environment(request.set_env, request.unset_env);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = request.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string cwd = request.cwd.string();

  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(PtyError{true, error_text(errno)});
  winsize size{};
  size.ws_row = request.rows;
  size.ws_col = request.cols;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(PtyError{true, error_text(code)});
  }
  if (pid == 0) {
    ::close(report[0]);
    // forkpty made this process the leader of a new session and group.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    int code = 0;
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) code = errno;
    if (code == 0) {
      ::execve(program.c_str(), argv.data(), envp.data());
      code = errno;
    }
    ssize_t ignored = ::write(report[1], &code, sizeof code);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int code = 0;
  ssize_t got;
  while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) {
    ::close(master);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(PtyError{false, error_text(code)});
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  PtyChild child;
  child.pid_ = pid;
  child.master_ = master;
  return child;
}

Result<int> PtyChild::reader_fd() const {
  if (master_ < 0) return fail(error_text(EBADF));
  int fd = ::fcntl(master_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(error_text(errno));
  return fd;
}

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
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return fail(error_text(errno));
  return {};
}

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
    if (rc < 0) return fail(error_text(errno));
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(fd, out, size);
      if (n < 0 && errno == EINTR) continue;
      // EIO: the last holder of the terminal's other side is gone
      if (n < 0 && errno == EIO) return size_t{0};
      if (n < 0 && errno == EAGAIN) continue;
      if (n < 0) return fail(error_text(errno));
      return static_cast<size_t>(n);
    }
    if (wake >= 0 && (p[1].revents & POLLIN)) return size_t{0};
  }
}

}  // namespace ov::platform
