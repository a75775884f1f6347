#pragma once
// Child processes with piped standard streams. Each child leads a session and
// process group of its own, so its whole tree can be ended together.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "platform/open_beneath.hpp"
#include "platform/process_handle.hpp"

namespace ov::platform {

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] without a slash is looked up on PATH
  std::filesystem::path cwd;      // empty: the current folder
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
  std::vector<std::string> unset_env;                    // taken out of ours
  bool pipe_stdin = true;
  bool pipe_stdout = true;
  bool pipe_stderr = true;
};

struct ExitStatus {
  std::optional<int> code;    // the exit code, when the process exited
  std::optional<int> signal;  // the signal, when one ended it
  bool success() const { return code && *code == 0; }
};

class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();  // closes the pipes; the process itself is left alone

  static Result<Child> spawn(const SpawnRequest& request);

  // Its number: its own until its end is collected (by try_wait, query_exit
  // or wait), another program's perhaps after.
  pid_t pid() const { return pid_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }

  // Writes all of it; EPIPE when the process is gone.
  Result<> write_stdin(std::string_view bytes);
  // The same, giving up when the pipe stays full for `limit` (a server that
  // no longer reads its console must not hold the caller forever).
  Result<> write_stdin(std::string_view bytes, std::chrono::milliseconds limit);
  void close_stdin();
  bool stdin_open() const { return in_ >= 0; }

  // The exit status once the process has ended; reaps it once.
  std::optional<ExitStatus> try_wait();
  // The same, telling a process that still runs (none) from a failed query.
  Result<std::optional<ExitStatus>> query_exit();
  // The same without collecting it: its number stays its own meanwhile.
  Result<std::optional<ExitStatus>> peek_exit() const;
  ExitStatus wait();
  // Whether it has ended, collected or not.
  bool ended() const;
  // A descriptor that turns readable once the process has ended (a pidfd),
  // for waiting on the end without looking again and again; none once the
  // end was collected, or where the system gives no such descriptor.
  UniqueFd end_signal() const;
  // A handle of the process, taken as it started; none once its end was
  // collected, or where the system gives none.
  std::optional<ProcessHandle> handle() const;

  // Ends the process and everything it started (below it and its process
  // group) while it runs; once its end was collected nothing is done, since
  // its number, and so its group's, may be another program's by then.
  void kill_tree();

  // Takes the output pipes, for readers that own them from now on.
  int release_stdout();
  int release_stderr();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  UniqueFd handle_;  // a pidfd taken before anyone could collect it
  std::optional<ExitStatus> status_;
};

// Our environment as NAME=VALUE strings (sorted by name), less `unset` and
// with `set` on top: the environment of a program we start.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& set,
                                           const std::vector<std::string>& unset);

// Keeps a descriptor a library made out of every program started later, for
// those that cannot be asked to make it so at once.
void keep_from_children(int fd);

// Signals a whole process group; harmless when it is gone. Only for a
// group whose leader is a child of ours not yet collected: the group's
// number is its then, and no one else's.
void kill_process_group(pid_t group, int signal_number);
bool process_group_alive(pid_t group);

// Asks the group each leader leads to end (SIGTERM) and ends those still
// running after `grace` by force (SIGKILL); returns once none of them runs,
// or after a further second when the system does not let them go. Each
// leader is a child of ours that nobody collects before this returns: its
// group is signalled only while the leader, held by its handle, still has
// its number, so the group's number is its own. A leader collected already
// is left alone, and so is whatever it left.
void end_process_groups(const std::vector<const ProcessHandle*>& leaders, std::chrono::milliseconds grace);

// Waits until the child of ours held has ended and collects it; from then
// on its number may be another program's. Nothing when it is not ours to
// collect (collected already).
std::optional<ExitStatus> collect_child(const ProcessHandle& child);

}  // namespace ov::platform
