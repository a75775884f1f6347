#pragma once
// What the machine tells of itself: physical memory, logical processors,
// each process's parent, CPU use and resident memory, the space of the file
// system that holds a folder, and its host name.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"

namespace ov::platform {

// CPU use is measured over at least this long: over a few milliseconds the
// clock ticks (10 ms each) give figures many times too high or nothing at
// all. A refresh sooner keeps the figures of the last window.
inline constexpr std::chrono::milliseconds kCpuWindow{750};

struct ProbedProcess {
  pid_t parent = 0;
  // Over the last whole window (kCpuWindow or longer, up to the refresh that
  // ended it), 100 = one logical processor fully busy; 0 until one has passed
  // since the process was first seen.
  float cpu_percent = 0;
  uint64_t ticks = 0;       // user + system clock ticks when the current window began
  uint64_t started = 0;     // start time in ticks after boot; tells a reused pid apart
  std::chrono::steady_clock::time_point window_start{};
  std::chrono::steady_clock::time_point seen{};  // the last refresh that read it
  pid_t tree = 0;  // the root of the tree whose refresh read it last; 0: a refresh of every process
};

class SystemProbe {
 public:
  // `proc`: where the system shows its processes (a folder of the same
  // form in tests).
  explicit SystemProbe(std::filesystem::path proc = "/proc");

  // Every process now; ended ones are dropped. Reads one small file per
  // process. A process's CPU figure is worked out anew once its window has
  // lasted kCpuWindow.
  void refresh_processes();
  // The process `root` and its descendants down to `generations` below it,
  // found through the lists of children the system keeps for each thread:
  // nothing else of the system is read. Entries of this tree that ended are
  // dropped, and so are entries no refresh has read for a minute. Where the
  // system keeps no such lists, every process is read instead.
  void refresh_tree(pid_t root, int generations);
  const std::unordered_map<pid_t, ProbedProcess>& processes() const { return processes_; }
  // How many of the system's process files this probe has read.
  uint64_t files_read() const { return files_read_; }

  // Resident memory (statm resident pages × page size); 0 when it is gone.
  uint64_t resident_of(pid_t pid);
  static uint64_t resident_bytes(pid_t pid);
  static uint64_t total_memory_bytes();
  // At least 1.
  static unsigned logical_processors();

 private:
  enum class Children { Listed, Gone, Unknown };
  Children children_of(pid_t pid, std::vector<pid_t>& out);
  std::string_view read_counted(const char* path, char* buf, size_t size);
  bool take(pid_t pid, std::string_view stat, std::chrono::steady_clock::time_point now, pid_t tree,
            std::unordered_map<pid_t, ProbedProcess>& into);

  std::string proc_;
  std::unordered_map<pid_t, ProbedProcess> processes_;
  uint64_t files_read_ = 0;
};

struct DiskSpace {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;  // every free byte, the blocks kept for root included
};

// The file system holding `path`; the error is the system's text.
Result<DiskSpace> disk_space(const std::filesystem::path& path);

// This machine's host name as the system gives it; empty when it gives none.
std::string machine_host_name();

}  // namespace ov::platform
