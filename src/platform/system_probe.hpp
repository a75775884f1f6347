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

struct ProbedProcess {
  pid_t parent = 0;
  // Since the previous refresh, 100 = one logical processor fully busy; 0 on
  // the first refresh that sees the process.
  float cpu_percent = 0;
  uint64_t ticks = 0;       // user + system clock ticks so far
  uint64_t started = 0;     // start time in ticks after boot; tells a reused pid apart
};

class SystemProbe {
 public:
  // Every process now; ended ones are dropped. Reads one small file per process.
  void refresh_processes();
  const std::unordered_map<pid_t, ProbedProcess>& processes() const { return processes_; }

  // Resident memory (statm resident pages × page size); 0 when it is gone.
  static uint64_t resident_bytes(pid_t pid);
  static uint64_t total_memory_bytes();
  // At least 1.
  static unsigned logical_processors();

 private:
  std::unordered_map<pid_t, ProbedProcess> processes_;
  std::chrono::steady_clock::time_point refreshed_{};
};

struct DiskSpace {
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;  // what an unprivileged user may still write
};

// The file system holding `path`; the error is the system's text.
Result<DiskSpace> disk_space(const std::filesystem::path& path);

// This machine's host name as the system gives it; empty when it gives none.
std::string machine_host_name();

}  // namespace ov::platform
