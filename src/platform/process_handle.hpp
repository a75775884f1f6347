#pragma once
// A process held by a handle taken while it was that process (a pidfd): a
// signal sent through it reaches that process or nothing, never another
// program that took its number since.
#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform/open_beneath.hpp"

namespace ov::platform {

class ProcessHandle {
 public:
  // The process that has this number now; none when none has it, or when
  // the system gives no handle of a process.
  static std::optional<ProcessHandle> open(pid_t pid);
  // The same, only when that process started when `start_time` says
  // (`process_start_time` of the process that was meant).
  static std::optional<ProcessHandle> open_started(pid_t pid, std::uint64_t start_time);
  // Takes over a handle of `pid` taken while it was that process.
  static ProcessHandle adopt(pid_t pid, UniqueFd handle) { return ProcessHandle(pid, std::move(handle)); }

  pid_t pid() const { return pid_; }
  // Readable once the process has ended.
  int fd() const { return fd_.get(); }
  ProcessHandle copy() const;

  // Whether its number is still its own (it has not been collected since it
  // ended): what the system tells of that number meanwhile was of it.
  bool holds_number() const;
  // Whether it has ended (also when nobody has collected it yet).
  bool ended() const;
  // Waits until it has ended, without collecting it.
  void wait_ended() const;
  // Sends it the signal; false when it is gone or may not be signalled.
  bool signal(int signal_number) const;

 private:
  ProcessHandle(pid_t pid, UniqueFd fd) : pid_(pid), fd_(std::move(fd)) {}
  pid_t pid_ = 0;
  UniqueFd fd_;
};

// When the process of this number started, as the system counts it (a
// count since the machine started); none when no process has the number.
std::optional<std::uint64_t> process_start_time(pid_t pid);

// Ends the process held, every process below it and, while it leads a
// process group, that group, at once and without asking; returns once they
// are gone (at most a few seconds). Each is reached through a handle taken
// while it was known to be one of them; once the process held has been
// collected nothing is done, since what it left can no longer be told
// from what took its number. Never touches this program.
void kill_process_tree(const ProcessHandle& root);

}  // namespace ov::platform
