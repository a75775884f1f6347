/*
 * Writes the audit entry of a file command, translating the server's place into the log's own
 * marker; anything but Panel or Ssh counts as Local.
 */
#include "files/file_audit.hpp"

#include "core/audit_log.hpp"

namespace ov::files {

void audit_file_change(App& app, std::string_view server_id, std::string_view action, Place place,
                       std::string_view detail) {
  AuditPlace marked = place == Place::Panel ? AuditPlace::Panel : place == Place::Ssh ? AuditPlace::Ssh : AuditPlace::Local;
  append_audit_entry(app, server_id, "파일", audit_action(action, marked), detail);
}

}  // namespace ov::files
