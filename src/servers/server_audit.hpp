#pragma once
// The audit log as one server's owner reads it.
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/journal.hpp"

namespace ov {

class App;

inline constexpr size_t kAuditListLimit = 100;  // rows list_audit_entries gives

// Command: the server's newest entries (at most 100), newest first; entries
// of the same second keep the order they were appended in.
Result<std::vector<AuditEntry>> list_audit_entries(App& app, std::string id);

}  // namespace ov
