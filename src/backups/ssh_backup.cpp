/*
 * Runs a remote server's backups as commands on its SSH host. Creating an archive wraps it in a
 * pause of the server's saving, when a session is found, and restoring first makes a safety
 * archive. Names given by callers are checked before they enter a path, and paths are quoted
 * before they enter a command. Nothing is kept between calls: rows are built anew from the host's
 * listing.
 */
#include "backups/ssh_backup.hpp"

#include <chrono>
#include <thread>

#include "backups/backup_store.hpp"
#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "files/relative_path.hpp"
#include "servers/operation_lock.hpp"
#include "servers/stopped_guard.hpp"
#include "ssh/archives.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/sessions.hpp"
#include "ssh/upload_list.hpp"

namespace ov {
namespace {

constexpr auto kRemoteSaveSettle = std::chrono::seconds(5);

// The row of an archive as the host lists it; size and time 0 when the
// listing misses it.
BackupFile ssh_backup_row(const ServerInstance& server, const std::string& name, std::string_view note) {
  BackupFile row;
  row.fileName = name;
  row.note = std::string(note);
  // The listing is read again because making an archive gives back only its name.
  for (const FileRow& listed : ssh_list_backups(server.remoteHost, server.path)) {
    if (listed.name != name) continue;
    // Bytes to MiB: 1572864 listed bytes become 1.5.
    row.sizeMib = static_cast<double>(listed.sizeBytes) / 1048576.0;
    row.createdAt = listed.modifiedAt;
    break;
  }
  return row;
}

// Failure here means no connection or no run. A command that ran and exited non-zero still comes
// back as a value, so callers must look at its status or pass it through check_ssh_output.
Result<CommandOutput> run_backup_command(const ServerInstance& server, const std::string& command, bool long_run) {
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  return long_run ? ssh_run_long(**conn, command) : ssh_run(**conn, command);
}

// The path is unquoted; callers wrap it in shell_quote before it joins a command.
std::string backup_archive_path(const ServerInstance& server, std::string_view name) {
  return remote_backup_folder(server.path) + "/" + std::string(name);
}

}  // namespace

Result<std::string> ssh_backup_with_save(App& app, const ServerInstance& server, std::string_view kind) {
  bool paused = false;
  if (remote_session_name(app, server.id)) {
    // Only a "save-off" that was sent counts as a pause, and only then is "save-on" sent later.
    paused = static_cast<bool>(ssh_send_console(server, "save-off"));
    if (paused) {
      (void)ssh_send_console(server, "save-all flush");
      // The flush's result is dropped, so this fixed wait is all that separates it from the
      // archiving.
      std::this_thread::sleep_for(kRemoteSaveSettle);
    }
  }
  auto made = ssh_create_backup(server.remoteHost, server.path, kind);
  // Sent before the result is returned, so a failed archive also gets saving switched on again.
  if (paused) (void)ssh_send_console(server, "save-on");
  return made;
}

Result<BackupFile> create_ssh_backup(App& app, const ServerInstance& server, std::string_view note) {
  emit_remote_upload(app, "backup", server.name, "taring", 0, 0);
  auto made = ssh_backup_with_save(app, server, "manual");
  // Comes before the error check, so the progress display ends on failure too.
  emit_remote_upload(app, "backup", server.name, "done", 0, 0);
  if (!made) return fail(made.error());
  append_audit_entry(app, server.id, "백업", audit_action("백업 생성", AuditPlace::Ssh), *made);
  return ssh_backup_row(server, *made, note);
}

std::vector<BackupFile> list_ssh_backups(const ServerInstance& server) {
  std::vector<BackupFile> rows;
  for (const FileRow& listed : ssh_list_backups(server.remoteHost, server.path)) {
    BackupFile row;
    row.fileName = listed.name;
    row.sizeMib = static_cast<double>(listed.sizeBytes) / 1048576.0;
    row.createdAt = listed.modifiedAt;
    // The listing carries no note, so the one given at creation shows only in the row returned
    // then.
    row.note = "SSH";
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<BackupFile> restore_ssh_backup(App& app, const ServerInstance& server, std::string_view file_name) {
  if (auto stopped = ensure_instance_stopped(app, server.id); !stopped) return fail(stopped.error());
  auto operation = OperationLock::take(server.id);
  if (!operation) return fail(operation.error());
  std::string name = trim(file_name);
  // Without a separator the name cannot lead out of the backup folder.
  if (name.size() < 7 || !name.ends_with(".tar.gz") || name.find_first_of("/\\") != std::string::npos)
    return fail("백업 이름이 형식이 맞지 않아요.");
  std::string archive = backup_archive_path(server, name);
  auto found = run_backup_command(server, "test -f " + shell_quote(archive), false);
  if (!found) return fail(found.error());
  if (found->status != 0) return fail(std::string(kBackupNotFound));
  // Must succeed before anything is unpacked, since tar overwrites the present files.
  auto safety = ssh_create_backup(server.remoteHost, server.path, "before-restore");
  if (!safety) return fail(safety.error());
  // "/srv/mc//" becomes "/srv/mc", while "/" alone stays.
  std::string folder = server.path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  auto unpacked = run_backup_command(server, "tar -xzf " + shell_quote(archive) + " -C " + shell_quote(folder), true);
  if (!unpacked) return fail(unpacked.error());
  if (auto checked = check_ssh_output(std::move(*unpacked)); !checked) return fail("백업을 풀 수 없어요: ", checked.error());
  append_audit_entry(app, server.id, "백업", audit_action("백업 복원", AuditPlace::Ssh), name);
  return ssh_backup_row(server, *safety, kNoteBeforeRestore);
}

void prune_ssh_backups(const ServerInstance& server, uint32_t keep_days) {
  std::string folder = shell_quote(remote_backup_folder(server.path));
  // the archives by the local rule, their times the host's: no clock of one
  // side alone ages them
  std::string aged;
  // With 0 no finished archive is chosen. Each path brings its own leading space, so the list can
  // follow "rm -f --" directly.
  if (keep_days > 0)
    for (const BackupFile& row : backups_past_keeping(list_ssh_backups(server), keep_days, unix_time_secs_vouched()))
      aged += " " + shell_quote(backup_archive_path(server, row.fileName));
  // 1440 minutes are 24 hours. A missing folder skips the whole group, an empty list leaves out
  // the second rm, and the closing "true" makes the exit status 0 either way.
  auto out = run_backup_command(server, "test -d " + folder + " && { find " + folder +
                                            " -maxdepth 1 -type f -name '*.tar.gz.part' -mmin +1440 -exec rm -f -- {} +" +
                                            (aged.empty() ? "" : "; rm -f --" + aged) + "; }; true", false);
  if (out) (void)check_ssh_output(std::move(*out));
}

Result<> delete_ssh_backup(App& app, const ServerInstance& server, std::string_view file_name) {
  auto name = files::check_entry_name(file_name);
  if (!name) return fail(name.error());
  // With -f an archive already gone counts as deleted.
  auto out = run_backup_command(server, "rm -f -- " + shell_quote(backup_archive_path(server, *name)), false);
  if (!out) return fail(out.error());
  if (auto checked = check_ssh_output(std::move(*out)); !checked) return fail(checked.error());
  append_audit_entry(app, server.id, "백업", audit_action("백업 삭제", AuditPlace::Ssh), *name);
  return {};
}

}  // namespace ov
