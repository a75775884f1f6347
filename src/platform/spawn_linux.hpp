#pragma once
// The one place a program of ours is started (pipes and pseudo-terminals
// alike); for the platform layer's own files only.
#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace ov::platform {

// What one standard stream of the new program is.
struct ChildStream {
  enum class Kind { Null, Descriptor, Open, SameAsInput } kind = Kind::Null;
  int fd = -1;       // Descriptor: ours, handed on
  std::string path;  // Open: opened read-write in the child (a terminal becomes its controlling one)
};

struct ProgramStart {
  std::vector<std::string> argv;  // argv[0] without a slash is looked up on PATH
  std::filesystem::path cwd;      // empty: ours
  std::vector<std::string> env;   // NAME=VALUE, the whole environment
  std::array<ChildStream, 3> streams;
};

// Starts the program in a session and process group of its own, with the
// default signal actions, no blocked signal, and no descriptor open but its
// three standard streams, whatever ours are. The pid, or the system's error
// number as a negative value.
pid_t start_program(const ProgramStart& start);

}  // namespace ov::platform
