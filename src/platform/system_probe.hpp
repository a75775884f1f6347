#pragma once
// What the machine tells of itself: physical memory, logical processors,
// each process's parent, CPU use and resident memory, the space of the file
// system that holds a folder, and its host name.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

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
};

class SystemProbe {
 public:
  // Every process now; ended ones are dropped. Reads one small file per
  // process. A process's CPU figure is worked out anew once its window has
  // lasted kCpuWindow.
  void refresh_processes();
  const std::unordered_map<pid_t, ProbedProcess>& processes() const { return processes_; }

  // Resident memory (statm resident pages × page size); 0 when it is gone.
  static uint64_t resident_bytes(pid_t pid);
  static uint64_t total_memory_bytes();
  // At least 1.
  static unsigned logical_processors();

 private:
  std::unordered_map<pid_t, ProbedProcess> processes_;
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
