// The backup commands and their rows in the command table. Each server's
// place (panel, SSH host, this computer) picks one branch.
#include "backups/backup_store.hpp"
#include "backups/local_backup.hpp"
#include "backups/panel_backup.hpp"
#include "backups/restore.hpp"
#include "backups/ssh_backup.hpp"
#include "base/text.hpp"
#include "commands/define.hpp"
#include "console/alerts.hpp"
#include "core/audit_log.hpp"
#include "core/workers.hpp"
#include "servers/instance_store.hpp"
#include "servers/operation_lock.hpp"
#include "servers/stopped_guard.hpp"

namespace ov {
namespace {

// The panel branch gets the note just as typed. The SSH and local branches trim it first and put
// kNoteByHand in place of a blank one, so a note of two spaces is stored as "손으로".
Result<BackupFile> create_backup(App& app, std::string id, std::string note) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return create_panel_backup(app, *server, note);
  std::string noted = trim(note);
  if (noted.empty()) noted = kNoteByHand;
  if (is_ssh_server(*server)) return create_ssh_backup(app, *server, noted);
  auto backup = back_up_local_server(app, *server, noted, false, "백업");
  if (!backup) return fail(backup.error());
  // The row is a member of the result, which a plain return would copy, hence the explicit move.
  return std::move(backup->made);
}

// An unknown id or unreadable settings fail the command, but a local backups folder that cannot be
// opened comes back as an empty list, because list_backup_files reports no error of its own.
Result<std::vector<BackupFile>> list_backups(std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return list_panel_backups(*server);
  if (is_ssh_server(*server)) return list_ssh_backups(*server);
  auto folder = backups_dir(*server);
  if (!folder) return fail(folder.error());
  return run_on_network_worker([&] { return list_backup_files(*folder); });
}

Result<BackupFile> restore_backup(App& app, std::string id, std::string file_name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return restore_panel_backup(app, *server, file_name);
  if (is_ssh_server(*server)) return restore_ssh_backup(app, *server, file_name);
  // Refuses a running server before the lock is even asked for; the same check runs again once the
  // lock is held.
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  // Stays in scope to the end of the function, so the file work, the alerts and the audit entry
  // all happen under it.
  auto operation = OperationLock::take(id);
  if (!operation) return fail(operation.error());
  // a start that slipped in before the lock was taken
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  auto folder = backups_dir(*server);
  if (!folder) return fail(folder.error());
  // Both folders are resolved before the restore begins, so a failure up to here leaves the server
  // folder untouched.
  auto journals = restore_journal_dir(id);
  if (!journals) return fail(journals.error());
  // These two live outside the worker call because they are read after it: left_out is announced
  // even when the restore failed, left_behind only when it succeeded.
  std::vector<LeftOutLink> left_out;
  std::string left_behind;
  auto safety = run_on_network_worker(
      [&] { return restore_backup_file(server->path, *folder, *journals, file_name, &left_out, &left_behind); });
  // the safety backup stays whether the restore went through or not
  announce_left_out_links(app, server->id, left_out);
  // A failed restore leaves here, so the audit entry below stands only for one that went through.
  if (!safety) return fail(safety.error());
  append_audit_entry(app, id, "서버", "백업 복원", file_name);
  // the restore went through: the copy of the old items that stayed is told of, beside it
  if (!left_behind.empty())
    console::announce_server_alert(app, id, console::kAlertBackup, left_behind);
  // The row handed back is the safety backup of the state before the restore, not the archive that
  // was restored.
  return safety;
}

// The panel and SSH branches return straight from their own functions; the audit entry below is
// written for local deletions only, and only after the file is gone.
Result<> delete_backup(App& app, std::string id, std::string file_name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return delete_panel_backup(app, *server, file_name);
  if (is_ssh_server(*server)) return delete_ssh_backup(app, *server, file_name);
  auto folder = backups_dir(*server);
  if (!folder) return fail(folder.error());
  if (auto deleted = run_on_network_worker([&] { return delete_backup_file(*folder, file_name); }); !deleted)
    return deleted;
  append_audit_entry(app, id, "서버", "백업 삭제", file_name);
  return {};
}

}  // namespace

// Each row lists its handler's parameters in order, App& left out, so a changed signature needs
// its row changed with it. Listing is marked Read, restoring Admin, while creating and deleting
// are marked Server and also name "id".
void register_backup_commands(Registry& r) {
  define<&create_backup>(r, {35, "create_backup", CommandKind::Async, {"id", "note"},
      "서버 폴더 전체를 백업 하나로 묶어요.", true, WebList::Server, "id"});
  define<&list_backups>(r, {36, "list_backups", CommandKind::Async, {"id"},
      "지금까지 만든 백업이에요. 새것부터 보여 줘요.", true, WebList::Read});
  define<&restore_backup>(r, {37, "restore_backup", CommandKind::Async, {"id", "file_name"},
      "백업을 되돌려요. 서버는 꺼져 있어야 해요. 되돌리기 전에 지금 상태도 백업으로 묶어 두어서, 잘못 "
      "골랐을 때 다시 돌아올 수 있어요.",
      true, WebList::Admin});
  define<&delete_backup>(r, {38, "delete_backup", CommandKind::Async, {"id", "file_name"},
      "백업 하나를 지워요.", true, WebList::Server, "id"});
}

}  // namespace ov
