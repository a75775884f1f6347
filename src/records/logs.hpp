#pragma once
// A server's log files, the events read from their lines and the summary of
// one file. Written only, as command results.
#include <cstdint>
#include <string>

#include "json/record.hpp"

namespace ov {

struct LogFile {
  std::string fileName;
  uint64_t sizeBytes = 0;   // compressed size for ".log.gz"
  uint64_t modifiedAt = 0;  // seconds since 1970
  bool compressed = false;

  bool operator==(const LogFile&) const = default;
};

struct TimelineEvent {
  std::string time;  // "13:45:22" as written, or empty
  std::string kind;
  std::string player;
  std::string text;

  bool operator==(const TimelineEvent&) const = default;
};

struct DailySummary {
  std::string date;
  std::string fileName;
  uint32_t joins = 0;
  uint32_t chats = 0;
  uint32_t deaths = 0;
  uint32_t errors = 0;
  uint32_t uniquePlayers = 0;
  std::string busiestPlayer;

  bool operator==(const DailySummary&) const = default;
};

}  // namespace ov

OV_RECORD(ov::LogFile);
OV_RECORD(ov::TimelineEvent);
OV_RECORD(ov::DailySummary);
