#pragma once
// A scheduled task: an element of tasks.json, the `task` of save_task and
// the rows of the task commands' replies.
#include <cstdint>
#include <string>

#include "json/record.hpp"

namespace ov {

struct Task {
  std::string id;
  std::string name;
  bool enabled = true;  // a task stored without the key is on
  std::string serverId;
  std::string kind;  // "command", "notify" or "backup"; any word reads, save_task checks
  std::string command;
  std::string message;
  std::string schedule;  // "interval" or "daily"; other words never fall due
  uint32_t intervalMinutes = 0;
  std::string dailyTime;  // "HH:MM"
  uint64_t lastRunAt = 0;

  bool operator==(const Task&) const = default;
};

}  // namespace ov

OV_RECORD(ov::Task);
