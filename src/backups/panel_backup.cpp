/*
 * Creates, lists, restores and deletes a server's backups through the panel's API. Each operation
 * resolves the server to a panel target before it asks for anything about backups, and writes its
 * audit entry only after the panel took the request. Creating does not wait for the backup to
 * finish, so rows carry their state in the note. Restoring does wait: a safety backup must
 * complete before the restore is posted.
 */
#include "backups/panel_backup.hpp"

#include <chrono>
#include <thread>

#include "backups/backup_store.hpp"
#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "json/json.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "ssh/upload_list.hpp"

namespace ov {
namespace {

constexpr auto kSafetyPoll = std::chrono::seconds(3);
constexpr uint64_t kSafetyWaitSecs = 600;

// One path segment, every byte but the unreserved ones percent-encoded, so a
// name holding "/" still names a backup of this server only.
std::string backup_segment(std::string_view name) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum needs a non-negative value and the shift must give an index from 0
  // to 15. "a/b" becomes "a%2Fb": '/' is 0x2F, so the digits are 2 and 15.
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
  }
  return out;
}

Result<std::string> backup_path(const panel::ServerRef& ref, std::string_view file_name) {
  // "." and ".." hold only unreserved bytes, so encoding would pass them through as path steps,
  // and an empty name would address the whole list.
  if (file_name.empty() || file_name == "." || file_name == "..") return fail(std::string(kBackupNameMalformed));
  return panel::client_server_path(ref, "/backups/" + backup_segment(file_name));
}

std::string panel_backup_note(const panel::PanelBackup& row) {
  // Tested first, so an unfinished backup reads as in progress whatever its success flag says; the
  // lock shows only on a finished, good one.
  if (!row.completed) return row.name + " · 만드는 중";
  if (!row.is_successful) return row.name + " · 실패";
  if (row.is_locked) return row.name + " · 잠김";
  return row.name;
}

BackupFile panel_backup_row(const panel::PanelBackup& row) {
  // Bytes become MiB: 5242880 gives 5.0.
  return {row.uuid, row.bytes / 1048576.0, row.created_at, panel_backup_note(row), false};
}

// The completed, successful panel backup of that name, polled every few
// seconds for up to ten minutes.
Result<panel::PanelBackup> await_panel_backup(const panel::PanelTarget& target, std::string_view name) {
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    // Sleeps before the first request too, so even a quick backup takes at least one pause. A name
    // not listed yet is simply polled again, while a failed request ends the wait.
    std::this_thread::sleep_for(kSafetyPoll);
    auto rows = target.api.list_backups(target.ref);
    if (!rows) return fail(rows.error());
    for (const panel::PanelBackup& row : *rows) {
      // The name is the only key here, so the caller must pass one that no earlier backup carries.
      if (row.name != name || !row.completed) continue;
      if (!row.is_successful) return fail("되돌리기 전 백업이 실패해서 멈췄어요.");
      return row;
    }
    // Checked after the rows, so a backup found finished by the last poll still counts. With
    // 3-second pauses the limit allows about 200 polls.
    if (std::chrono::steady_clock::now() - since > std::chrono::seconds(kSafetyWaitSecs))
      return fail("되돌리기 전 백업이 10분 안에 끝나지 않아 멈췄어요.");
  }
}

}  // namespace

Result<BackupFile> create_panel_backup(App& app, const ServerInstance& server, std::string_view note) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  std::string name = trim(note);
  // Applies to a note of nothing but whitespace as well, since it was trimmed first.
  if (name.empty()) name = "Drovank " + std::to_string(unix_time_secs());
  if (auto made = target->api.create_backup(target->ref, name); !made) return fail(made.error());
  append_audit_entry(app, server.id, "백업", audit_action("백업 생성", AuditPlace::Panel), name);
  // Put together here, not read back from the panel: the identifier is empty and the size 0, and
  // both are known only from a later listing.
  return BackupFile{"", 0, unix_time_secs(), name + " · 만드는 중", false};
}

Result<std::vector<BackupFile>> list_panel_backups(const ServerInstance& server) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  auto rows = target->api.list_backups(target->ref);
  if (!rows) return fail(rows.error());
  // Newest first; backups of the same time keep the panel's order.
  std::stable_sort(rows->begin(), rows->end(),
                   [](const panel::PanelBackup& a, const panel::PanelBackup& b) { return a.created_at > b.created_at; });
  std::vector<BackupFile> out;
  for (const panel::PanelBackup& row : *rows) out.push_back(panel_backup_row(row));
  return out;
}

Result<BackupFile> restore_panel_backup(App& app, const ServerInstance& server, std::string_view file_name) {
  if (auto stopped = panel::ensure_panel_server_stopped(app, server); !stopped) return fail(stopped.error());
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  // Built before the safety backup is asked for, so a malformed name fails without leaving an
  // extra backup on the panel.
  auto path = backup_path(target->ref, file_name);
  if (!path) return fail(path.error());
  std::string safety_name = std::string(kNoteBeforeRestore) + " " + std::to_string(unix_time_secs());
  emit_remote_upload(app, "backup", server.name, "taring", 0, 0);
  auto asked = target->api.create_backup(target->ref, safety_name);
  // A refused request and a failed wait end in the same Result, so "done" is sent before either
  // error returns and the progress shown does not stay at "taring".
  auto safety = asked ? await_panel_backup(*target, safety_name) : Result<panel::PanelBackup>(fail(asked.error()));
  emit_remote_upload(app, "backup", server.name, "done", 0, 0);
  if (!safety) return fail(safety.error());
  auto restored = target->api.parse_json("POST", *path + "/restore",
                                         panel::RequestBody::json({{"truncate", false}, {"truncate_directory", false}}));
  if (!restored) return fail(restored.error());
  append_audit_entry(app, server.id, "백업", audit_action("백업 복원", AuditPlace::Panel), file_name);
  // The row returned is the safety backup's, not the restored one's. Its note is set back to the
  // bare name, which drops a state suffix such as the one for a locked backup.
  BackupFile row = panel_backup_row(*safety);
  row.note = safety->name;
  return row;
}

Result<> delete_panel_backup(App& app, const ServerInstance& server, std::string_view file_name) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  auto path = backup_path(target->ref, file_name);
  if (!path) return fail(path.error());
  if (auto gone = target->api.parse_json("DELETE", *path); !gone) return fail(gone.error());
  append_audit_entry(app, server.id, "백업", audit_action("백업 삭제", AuditPlace::Panel), file_name);
  return {};
}

// Returns the name once the panel took the request, without waiting for the backup to finish. The
// seconds in the name tell one run from the next.
Result<std::string> request_panel_auto_backup(App& app, const ServerInstance& server) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  std::string name = "Drovank 자동 " + std::to_string(unix_time_secs());
  if (auto made = target->api.create_backup(target->ref, name); !made) return fail(made.error());
  append_audit_entry(app, server.id, "서버", audit_action("자동 백업", AuditPlace::Panel), name);
  return name;
}

}  // namespace ov
