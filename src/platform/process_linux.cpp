/*
 * Runs other programs on Linux: it starts them, feeds their standard input, learns how they ended
 * and kills them with their descendants. start_program does the actual launch; Child::spawn wraps
 * it with pipes and a pidfd, a descriptor that names one process even after its number is reused.
 * A number stays reserved until the process is collected, so a known status_ stops the Child
 * methods from signalling or querying by pid_. The free functions at the end do similar work for
 * process groups held through a ProcessHandle, first asking with SIGTERM and then forcing with
 * SIGKILL.
 */
#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "platform/spawn_linux.hpp"
#include "core/result.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <system_error>
#include <thread>

extern char** environ;

namespace ov::platform {
namespace {

// Leaves -1 behind, so closing the same variable again does nothing and cannot hit a descriptor
// that has since taken the number.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads the packed status of waitpid: a normal exit with 3 sets code to 3, while death by SIGKILL
// sets signal to 9 and leaves code as constructed.
ExitStatus decode(int status) {
  ExitStatus out;
  if (WIFEXITED(status)) out.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  return out;
}

// waitid reports the same facts unpacked: si_status is the exit code when si_code is CLD_EXITED
// and the signal number when the process was killed, with or without a core dump.
ExitStatus decode(const siginfo_t& info) {
  ExitStatus out;
  if (info.si_code == CLD_EXITED) out.code = info.si_status;
  else out.signal = info.si_status;
  return out;
}

}  // namespace

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)),
      handle_(std::move(o.handle_)),
      status_(std::move(o.status_)) {}

// The pipes held so far are closed before the new ones are taken over, or they would leak. The
// process held so far is neither signalled nor waited for.
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    close_fd(in_), close_fd(out_), close_fd(err_);
    pid_ = std::exchange(o.pid_, -1);
    in_ = std::exchange(o.in_, -1);
    out_ = std::exchange(o.out_, -1);
    err_ = std::exchange(o.err_, -1);
    handle_ = std::move(o.handle_);
    status_ = std::move(o.status_);
  }
  return *this;
}

Child::~Child() { close_fd(in_), close_fd(out_), close_fd(err_); }

// Returns the new pid, or an errno value negated: a program that is not found (ENOENT, 2) comes
// back as -2. Callers test for a negative result and negate it again for the error text.
pid_t start_program(const ProgramStart& start) {
  if (start.argv.empty()) return -EINVAL;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added, so descriptor 0 is already in
  // place when 1 and 2 are set up.
  for (int target = 0; target < 3; ++target) {
    const ChildStream& stream = start.streams[static_cast<size_t>(target)];
    switch (stream.kind) {
      case ChildStream::Kind::Null:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0);
        break;
      case ChildStream::Kind::Descriptor:
        posix_spawn_file_actions_adddup2(&actions, stream.fd, target);
        break;
      case ChildStream::Kind::Open:
        posix_spawn_file_actions_addopen(&actions, target, stream.path.c_str(), O_RDWR, 0);
        break;
      case ChildStream::Kind::SameAsInput:
        // Copies the child's new descriptor 0, not the one this process has, which is why this
        // kind makes sense for targets 1 and 2.
        posix_spawn_file_actions_adddup2(&actions, 0, target);
        break;
    }
  }
  // Whatever else is open here (a listening socket, a library's descriptor
  // made without close-on-exec) must not live on in the program: a server
  // holding the web panel's port would keep it from ever opening again.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Added after the streams, so a relative stream path is still resolved against the old folder,
  // while a relative program path containing a slash is resolved against the new one.
  if (!start.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own makes the child the leader of a new process group;
  // signals are reset to their defaults (we ignore SIGPIPE ourselves).
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  // An empty mask is set because the child would otherwise inherit whatever signals the calling
  // thread has blocked, and might never see a SIGTERM.
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // The two signal sets take effect only with their flags. The session is made before the file
  // actions run, so a terminal opened there as descriptor 0 can become the controlling one.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Both arrays borrow the characters of the strings in start, which must stay unchanged until the
  // spawn call returns. Each ends with the null pointer that exec expects.
  std::vector<char*> envp;
  for (const auto& s : start.env) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const auto& a : start.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error number directly rather than through errno.
  return rc == 0 ? pid : -rc;
}

Result<Child> Child::spawn(const SpawnRequest& request) {
  if (request.argv.empty()) return fail(os_error(EINVAL));
  // Pairs that are not requested stay at -1, which cleanup skips and which later marks the stream
  // as absent in the Child.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto cleanup = [&] {
    for (int* p : {in, out, err}) close_fd(p[0]), close_fd(p[1]);
  };
  // Close-on-exec keeps both ends out of programs started meanwhile by other threads. The copy
  // that dup2 makes in the child does not carry the flag, so the intended program still gets its
  // end.
  if ((request.pipe_stdin && ::pipe2(in, O_CLOEXEC) != 0) ||
      (request.pipe_stdout && ::pipe2(out, O_CLOEXEC) != 0) ||
      (request.pipe_stderr && ::pipe2(err, O_CLOEXEC) != 0)) {
    // Saved first, since the closes in cleanup may change errno.
    int code = errno;
    cleanup();
    return fail(os_error(code));
  }

  auto stream = [](bool piped, int fd) {
    return piped ? ChildStream{ChildStream::Kind::Descriptor, fd, {}} : ChildStream{};
  };
  ProgramStart start{request.argv, request.cwd, child_environment(request.env, request.unset_env),
                     {stream(request.pipe_stdin, in[0]), stream(request.pipe_stdout, out[1]),
                      stream(request.pipe_stderr, err[1])}};
  pid_t pid = start_program(start);
  if (pid < 0) {
    cleanup();
    return fail(os_error(-pid));
  }
  Child child;
  child.pid_ = pid;
  // nobody has collected it yet, so the number is still this child's
  child.handle_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (child.handle_) ::fcntl(child.handle_.get(), F_SETFD, FD_CLOEXEC);
  // The child has its own copies of these ends. If the write ends of stdout and stderr stayed open
  // here, a reader would never see end of file after the program exits.
  close_fd(in[0]), close_fd(out[1]), close_fd(err[1]);
  child.in_ = in[1];
  child.out_ = out[0];
  child.err_ = err[0];
  return child;
}

// Blocks while the pipe is full. A write may take just part of the bytes, so the loop drops what
// was accepted and goes on with the rest. With SIGPIPE ignored, a program that closed its input
// shows up as EPIPE.
Result<> Child::write_stdin(std::string_view bytes) {
  if (in_ < 0) return fail(os_error(EPIPE));
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// As above, but gives up with EAGAIN once the pipe has stayed full past the limit. Part of the
// bytes may have been delivered by then, and the result does not say how many.
Result<> Child::write_stdin(std::string_view bytes, std::chrono::milliseconds limit) {
  if (in_ < 0) return fail(os_error(EPIPE));
  // The old flags are kept to be put back at the end. That is why failures inside the loop break
  // out instead of returning: the descriptor would otherwise stay non-blocking for the other
  // write_stdin.
  int flags = ::fcntl(in_, F_GETFL);
  ::fcntl(in_, F_SETFL, flags | O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + limit;
  Result<> outcome;
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      outcome = fail(os_error(errno));
      break;
    }
    // Rounded up so that a remaining 0.4 ms becomes a wait of 1 ms; rounded down it would be 0 and
    // count as expired too early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome = fail(os_error(EAGAIN));
      break;
    }
    // The result of poll is not needed: the next write shows whether there is room, and a timeout
    // is noticed when the time left is computed again.
    pollfd p{in_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  ::fcntl(in_, F_SETFL, flags);
  return outcome;
}

void Child::close_stdin() { close_fd(in_); }

// Collects the child if it has ended and keeps the status, because the system hands it out once.
// An empty result means still running or that waitpid failed; query_exit tells these apart.
std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) status_ = decode(status);
  return status_;
}

Result<std::optional<ExitStatus>> Child::query_exit() {
  if (status_) return status_;
  if (pid_ <= 0) return fail(os_error(ECHILD));
  int status = 0;
  pid_t r;
  // With WNOHANG the call returns 0 while the child runs, so an empty optional is a success here
  // and errors are reported separately.
  while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r < 0) return fail(os_error(errno));
  if (r == pid_) status_ = decode(status);
  return status_;
}

// WNOWAIT leaves the ended child uncollected, so its number stays reserved and a later try_wait or
// wait can still get the status.
Result<std::optional<ExitStatus>> Child::peek_exit() const {
  if (status_) return status_;
  if (pid_ <= 0) return fail(os_error(ECHILD));
  siginfo_t info{};
  int r;
  while ((r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
  }
  if (r < 0) return fail(os_error(errno));
  // waitid also returns 0 when nothing has ended yet; si_pid, zero from the initialisation, is
  // what tells the two cases apart.
  if (info.si_pid != pid_) return std::optional<ExitStatus>();
  return std::optional<ExitStatus>(decode(info));
}

// A failed query counts as ended, for instance ECHILD after the child was collected elsewhere.
bool Child::ended() const {
  auto status = peek_exit();
  return !status || status->has_value();
}

ExitStatus Child::wait() {
  if (status_) return *status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = decode(status);
  return *status_;
}

// Gives the caller a pidfd of its own, which polls as readable once the process ends. It is empty
// when the status is already known.
UniqueFd Child::end_signal() const {
  if (status_) return {};
  if (handle_) return UniqueFd(::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0));
  // not collected yet, so the number still names this process
  if (pid_ <= 0) return {};
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

std::optional<ProcessHandle> Child::handle() const {
  if (status_ || !handle_) return std::nullopt;
  UniqueFd copy(::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::nullopt;
  return ProcessHandle::adopt(pid_, std::move(copy));
}

// Kills what the handle leads to first, then the whole group, then the process itself. Without a
// handle the last two still run, since an uncollected child keeps its number. status_ is not set
// here, so the caller still has to collect the child.
void Child::kill_tree() {
  if (pid_ <= 0 || status_) return;
  if (auto held = handle()) {
    kill_process_tree(*held);
    // collected by someone else meanwhile: the number is no longer its own
    if (!held->holds_number()) return;
  }
  // not collected, so its number and its group's are still its own
  kill_process_group(pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

// The caller now owns the descriptor and must close it; the destructor finds -1 and leaves it
// alone.
int Child::release_stdout() { return std::exchange(out_, -1); }
int Child::release_stderr() { return std::exchange(err_, -1); }

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& set,
                                           const std::vector<std::string>& unset) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c". Entries
    // without one are dropped.
    if (eq != std::string_view::npos) merged[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  // Removal comes before setting, so a name in both lists ends up set. Among repeated names in
  // set, the last wins.
  for (const auto& name : unset) merged.erase(name);
  for (const auto& [k, v] : set) merged[k] = v;
  std::vector<std::string> out;
  out.reserve(merged.size());
  for (const auto& [k, v] : merged) out.push_back(k + "=" + v);
  return out;
}

void keep_from_children(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void kill_process_group(pid_t group, int signal_number) {
  // A negative pid addresses a group. Zero has to be kept out, as kill would then signal the
  // caller's own group.
  if (group > 0) ::kill(-group, signal_number);
}

// Blocks for at most about the grace time plus one second, besides the time the process scans
// take. The handles are borrowed and must outlive the call; the leaders are not collected here.
void end_process_groups(const std::vector<const ProcessHandle*>& leaders, std::chrono::milliseconds grace) {
  std::vector<const ProcessHandle*> left;
  // Number 1 is excluded because kill(-1) reaches every process the caller may signal, and the
  // caller's own group because it would end itself.
  for (const ProcessHandle* leader : leaders)
    if (leader && leader->pid() > 1 && leader->pid() != ::getpgrp()) left.push_back(leader);
  // a leader not collected has its number, and no other group can have it
  auto signal_groups = [&](int signal_number) {
    for (const ProcessHandle* leader : left)
      if (leader->holds_number()) ::kill(-leader->pid(), signal_number);
  };
  auto wait_until = [&](std::chrono::steady_clock::time_point until) {
    while (true) {
      // Groups are dropped once just zombies remain in them or their leader has been collected, so
      // the later SIGKILL goes to those still running.
      std::erase_if(left, [](const ProcessHandle* leader) {
        return !leader->holds_number() || !process_group_alive(leader->pid());
      });
      // Checked after a scan, so even a grace of zero looks once before SIGKILL follows.
      if (left.empty() || std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  signal_groups(SIGTERM);
  wait_until(std::chrono::steady_clock::now() + grace);
  signal_groups(SIGKILL);
  wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

// Blocks until the process ends and collects it, which frees its number. Waiting through the pidfd
// cannot pick up another process that has the same number. Empty when it is not a child of ours or
// was already collected.
std::optional<ExitStatus> collect_child(const ProcessHandle& child) {
  if (child.fd() < 0) return std::nullopt;
  siginfo_t info{};
  int r;
  while ((r = ::waitid(P_PIDFD, static_cast<id_t>(child.fd()), &info, WEXITED)) < 0 && errno == EINTR) {
  }
  if (r < 0) return std::nullopt;
  return decode(info);
}

bool process_group_alive(pid_t group) {
  if (group <= 0) return false;
  // Zombies do not count: an orphan's zombie waits for whoever reaps it.
  for (const ProcessEntry& entry : list_processes())
    if (entry.group == group && !entry.ended) return true;
  return false;
}

}  // namespace ov::platform
