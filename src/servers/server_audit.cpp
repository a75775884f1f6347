#include "servers/server_audit.hpp"

#include <algorithm>

#include "core/audit_log.hpp"
#include "servers/instance_store.hpp"
#include "core/list_orders.hpp"

namespace ov {

Result<std::vector<AuditEntry>> list_audit_entries(App&, std::string id) {
  if (auto found = find_instance(id); !found) return fail(found.error());
  auto stored = read_audit_entries();
  if (!stored) return fail(stored.error());
  std::vector<AuditEntry> entries = filter_audit_by_server(std::move(*stored), id);
  // the file is oldest first, so a stable sort keeps same-second entries in append order
  sort_audit_entries_newest_first(entries);
  if (entries.size() > kAuditListLimit) entries.resize(kAuditListLimit);
  return entries;
}

}  // namespace ov
