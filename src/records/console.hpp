#pragma once
// A server's console lines, classified log lines, live measurements, Java
// processes, crash reports, start-problem findings and the preview of a log
// masked for sharing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace ov {

// One console line, as the "log:batch" event and get_console_logs carry it.
struct ServerLogEvent {
  std::string serverId;
  std::string line;    // colour codes removed; every judgement uses this form
  std::string stream;  // "stdout", "stderr" or "input"
  bool noise = false;
  std::string ansi;    // as printed, colour codes included; empty when none
  // Its place in its server's console: 1 for the server's first line of
  // this run of the application, each next line one more, on across the
  // console emptied at a start; 0 for a line not kept there (yet).
  uint64_t seq = 0;

  bool operator==(const ServerLogEvent&) const = default;
};

struct ParsedLogEntry {
  std::string line;
  std::string level;   // "오류", "경고", "디버그" or "정보"
  std::string event;   // "접속", "퇴장", "사망", "명령", "오류" or "로그"
  std::string source;  // "파일" or "실시간"

  bool operator==(const ParsedLogEntry&) const = default;
};

// Classifies one log line; letter case is ignored.
ParsedLogEntry classify_log_line(std::string_view line, std::string_view source);

struct ResourceSnapshot {
  float cpuPercent = 0;
  uint64_t memoryMib = 0;
  uint64_t diskFreeMib = 0;
  uint64_t diskTotalMib = 0;

  bool operator==(const ResourceSnapshot&) const = default;
};

struct TpsSnapshot {
  std::optional<float> tps;
  std::optional<float> mspt;
  uint64_t updatedAt = 0;
  std::optional<uint64_t> heapMib;

  bool operator==(const TpsSnapshot&) const = default;
};

// A stored snapshot older than this (seconds) is not handed out.
inline constexpr uint64_t kTpsSnapshotMaxAgeSecs = 60;
bool tps_snapshot_is_fresh(const TpsSnapshot& snapshot, uint64_t now_secs);

struct PingSnapshot {
  uint32_t online = 0;
  uint32_t max = 0;

  bool operator==(const PingSnapshot&) const = default;
};

struct ResourceSample {
  uint64_t at = 0;
  float cpuPercent = 0;
  std::optional<uint64_t> memoryMib;  // unknown until the add-on's heap value arrives
  std::optional<float> tps;

  bool operator==(const ResourceSample&) const = default;
};

struct RconStatus {
  bool enabled = false;
  uint16_t port = 0;
  bool hasPassword = false;

  bool operator==(const RconStatus&) const = default;
};

struct JavaProcess {
  uint32_t pid = 0;
  std::string label;
  std::optional<std::string> detail;
  std::optional<std::string> serverId;
  bool orphan = false;
  uint64_t memoryMib = 0;
  // the registered server whose process it is: held by this app, or left
  // running in that server's folder
  std::optional<std::string> belongsTo;
  // when the process started, as the system counts it: with `pid`, what
  // names the process that was listed
  uint64_t startTime = 0;

  bool operator==(const JavaProcess&) const = default;
};

struct CrashReport {
  std::string fileName;
  uint64_t createdAt = 0;
  std::string description;
  std::string exception;
  std::vector<std::string> suspects;  // most certain first
  std::string excerpt;

  bool operator==(const CrashReport&) const = default;
};

// One finding of the check before a start; it never blocks a start itself.
struct Finding {
  std::string level;  // "막힘" or "주의"
  std::string title;
  std::string fix;

  bool operator==(const Finding&) const = default;

  static Finding block(std::string title, std::string fix);
  static Finding warn(std::string title, std::string fix);
};

struct Masked {
  uint32_t ips = 0;
  uint32_t paths = 0;
  uint32_t secrets = 0;

  bool operator==(const Masked&) const = default;
};

struct SharePreview {
  uint32_t lines = 0;
  Masked masked;
  std::vector<std::string> sample;

  bool operator==(const SharePreview&) const = default;
};

// The preview of an already masked log text: its line count and the first
// four lines that show a mask, each cut to 160 characters.
SharePreview share_preview(std::string_view masked_text, Masked masked);

}  // namespace ov

OV_RECORD(ov::ServerLogEvent);
OV_RECORD(ov::ParsedLogEntry);
OV_RECORD(ov::ResourceSnapshot);
OV_RECORD(ov::TpsSnapshot);
OV_RECORD(ov::PingSnapshot);
OV_RECORD(ov::ResourceSample);
OV_RECORD(ov::RconStatus);
OV_RECORD(ov::JavaProcess);
OV_RECORD(ov::CrashReport);
OV_RECORD(ov::Finding);
OV_RECORD(ov::Masked);
OV_RECORD(ov::SharePreview);
