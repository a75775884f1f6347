#pragma once
// What the application keeps a record of: the audit log, the automation and
// upgrade histories, and the add-on files waiting for a server's next start.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace ov {

// One entry of audit-log.json.
struct AuditEntry {
  std::string id;  // "audit-" + milliseconds since the epoch
  std::string serverId;
  std::string category;  // "서버", "파일", "백업", ...
  std::string action;    // ends with " (SSH)" or " (패널)" for remote servers
  std::string detail;    // cut to 500 characters when made, read as it is
  uint64_t createdAt = 0;

  bool operator==(const AuditEntry&) const = default;
};

// One run of a scheduled task, in automation-history.json.
struct AutomationHistoryEntry {
  std::string serverId;
  std::string action;  // the task's name
  std::string detail;  // what the run returned, or "하지 못했어요: " + error
  uint64_t createdAt = 0;

  bool operator==(const AutomationHistoryEntry&) const = default;
};

// One upgrade, in upgrade-history.json; also what upgrade_instance and
// rollback_last_upgrade return.
struct UpgradeHistoryEntry {
  std::string serverId;
  std::string fromVersion;
  std::string toVersion;
  std::string previousJar;  // the kept copy a rollback puts back
  uint64_t createdAt = 0;

  bool operator==(const UpgradeHistoryEntry&) const = default;
};

// Whether a newer build of a server's core is out; written only.
struct CoreBuildNews {
  std::string current;
  std::string newest;
  std::string channel;
  bool behind = false;
  bool unknown = false;

  bool operator==(const CoreBuildNews&) const = default;
};

// An unrecorded build cannot be compared; a recorded one is behind exactly
// when it is not the newest.
CoreBuildNews core_build_news(std::string current, std::string newest, std::string channel);

// Where a waiting add-on file came from.
inline constexpr std::string_view kFromRepository = "저장소";
inline constexpr std::string_view kAddedByHand = "직접 넣음";

// An add-on file queued while its server runs, an element of queue.json.
struct Waiting {
  std::string id;
  std::string replaces;  // the installed file it takes the place of; empty: a new file
  std::string fileName;
  std::string displayName;
  std::string fromVersion;
  std::string toVersion;
  std::string staged;  // the file kept in the pending folder
  uint64_t queuedAt = 0;
  std::string source;

  bool operator==(const Waiting&) const = default;
};

}  // namespace ov

OV_RECORD(ov::AuditEntry);
OV_RECORD(ov::AutomationHistoryEntry);
OV_RECORD(ov::UpgradeHistoryEntry);
OV_RECORD(ov::CoreBuildNews);
OV_RECORD(ov::Waiting);
