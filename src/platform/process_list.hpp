#pragma once
// The processes of this machine as the system lists them, and the end of a
// whole process tree.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov::platform {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  std::string name;     // the system's short name of the program (at most 15 bytes)
  bool ended = false;   // exited, waiting for its parent to collect it
};

// Every process now, in no particular order.
std::vector<ProcessEntry> list_processes();

struct ProcessDetails {
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> cwd;  // none when the system does not tell (another user's)
  std::uint64_t resident_bytes = 0;
};

// None when the process is gone or cannot be read.
std::optional<ProcessDetails> process_details(pid_t pid);

// Ends the process, every process below it and, when it leads a process
// group, that group, at once and without asking; returns once they are gone
// (at most a few seconds). Nothing is reported: a process that is already
// gone or may not be ended leaves no trace. Never touches this program.
void kill_process_tree(pid_t pid);

}  // namespace ov::platform
