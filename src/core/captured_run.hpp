#pragma once
// Runs a program to its end with both output streams collected, within an
// optional time limit and until an optional stop request; past either, its
// whole process group is ended.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace ov {

struct CaptureRules {
  std::optional<std::chrono::milliseconds> limit;  // none: as long as it takes
  size_t keep_bytes = SIZE_MAX;                    // of each stream; the rest is read and dropped
  std::function<bool()> stop;                      // asked about five times a second
};

struct CapturedRun {
  platform::ExitStatus status;
  std::string out, err;
  bool late = false;     // ended for overrunning the limit
  bool stopped = false;  // ended on a stop request
};

// The error is the system's text when the program cannot be started.
Result<CapturedRun> run_captured(const platform::SpawnRequest& request, const CaptureRules& rules);

}  // namespace ov
