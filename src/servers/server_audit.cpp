#include "servers/server_audit.hpp"

#include <algorithm>

#include "core/audit_log.hpp"
#include "servers/instance_store.hpp"

namespace ov {

Result<std::vector<AuditEntry>> list_audit_entries(App&, std::string id) {
  if (auto found = find_instance(id); !found) return fail(found.error());
  std::vector<AuditEntry> entries = read_audit_entries();
  std::erase_if(entries, [&](const AuditEntry& e) { return e.serverId != id; });
  // the file is oldest first, so a stable sort keeps same-second entries in append order
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AuditEntry& a, const AuditEntry& b) { return a.createdAt > b.createdAt; });
  if (entries.size() > kAuditListLimit) entries.resize(kAuditListLimit);
  return entries;
}

}  // namespace ov
