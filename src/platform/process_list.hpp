#pragma once
// The processes of this machine as the system lists them.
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
  // when it started, as the system counts it: with the number, names the
  // process (a number alone may have been taken again)
  std::uint64_t start_time = 0;
};

// Every process now, in no particular order.
std::vector<ProcessEntry> list_processes();
// The process of this number now; none when none has it.
std::optional<ProcessEntry> process_entry(pid_t pid);

struct ProcessDetails {
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> cwd;  // none when the system does not tell (another user's)
  std::uint64_t resident_bytes = 0;
};

// None when the process is gone or cannot be read.
std::optional<ProcessDetails> process_details(pid_t pid);

}  // namespace ov::platform
