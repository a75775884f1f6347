#pragma once
// audit-log.json: what was changed on which server, by any road. Appending
// never fails its caller; a log that does not parse starts afresh (the old
// file kept aside as audit-log.json.bad-<secs>), while one that is there but
// cannot be read is never replaced: the new entry is dropped then.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/journal.hpp"

namespace ov {

class App;

inline constexpr size_t kAuditLogLimit = 1000;    // newest entries kept
inline constexpr size_t kAuditDetailLimit = 500;  // characters, not bytes

// The detail of every console or RCON command: the command text itself may
// hold secrets and is never recorded.
inline constexpr std::string_view kHiddenCommandDetail =
    "명령 내용은 보안상 감사 기록에 저장하지 않아요.";

// Where the server lives, marked on the action: local actions carry nothing,
// the others end in " (SSH)" or " (패널)".
enum class AuditPlace { Local, Ssh, Panel };
std::string audit_action(std::string_view action, AuditPlace place);

// Safe from any thread: appends are serialised across read, change and write.
void append_audit_entry(App& app, std::string_view server_id, std::string_view category,
                        std::string_view action, std::string_view detail);

// Every entry, oldest first; none when the log is missing or does not
// parse. A log that cannot be read is an error.
Result<std::vector<AuditEntry>> read_audit_entries();

}  // namespace ov
