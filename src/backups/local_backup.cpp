/*
 * Makes one archive of a local server while holding its operation lock until the function returns.
 * with_saving_paused brackets only the archive walk with console commands, so saving is back on
 * before the audit entry, the alert and the pruning. An error up to and including the archive
 * returns early, and then nothing is recorded, announced or pruned.
 */
#include "backups/local_backup.hpp"

#include <chrono>
#include <thread>

#include "backups/backup_store.hpp"
#include "backups/left_out_links.hpp"
#include "console/alerts.hpp"
#include "console/console_input.hpp"
#include "core/audit_log.hpp"
#include "core/settings_store.hpp"
#include "core/workers.hpp"
#include "servers/operation_lock.hpp"

namespace ov {
namespace {

constexpr auto kSaveSettle = std::chrono::seconds(5);

}  // namespace

bool with_saving_paused(App& app, std::string_view id, const std::function<void()>& work) {
  auto off = console::send_local_console(app, id, "save-off");
  // The send must both succeed and report true; otherwise the flush, the wait and the later
  // "save-on" are all skipped.
  bool paused = off && *off;
  if (paused) {
    (void)console::send_local_console(app, id, "save-all flush");
    std::this_thread::sleep_for(kSaveSettle);
  }
  // A destructor sends "save-on", so saving resumes also when `work` throws.
  struct SaveOn {
    App& app;
    std::string_view id;
    bool paused;
    ~SaveOn() {
      if (paused) (void)console::send_local_console(app, id, "save-on");
    }
  } save_on{app, id, paused};
  work();
  return paused;
}

void announce_left_out_links(App& app, const ServerInstance& server, const std::vector<std::string>& left_out) {
  // a world outside the folder is named though the walk left nothing out
  announce_left_out_links(app, server.id, run_on_network_worker([&] { return left_out_links(server.path, left_out); }));
}

void announce_left_out_links(App& app, std::string_view server_id, const std::vector<LeftOutLink>& links) {
  if (auto notice = left_out_links_notice(links))
    console::announce_server_alert(app, server_id, console::kAlertBackup, *notice);
}

Result<LocalBackup> back_up_local_server(App& app, const ServerInstance& server, std::string_view note,
                                         bool worlds_only, std::string_view audit_action) {
  auto operation = OperationLock::take(server.id);
  if (!operation) return fail(operation.error());
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  auto folder = backups_dir(server, *settings);
  if (!folder) return fail(folder.error());
  // A placeholder: `work` returns nothing, so the lambda hands its outcome out through `made` and
  // `left_out`.
  Result<BackupFile> made = fail("");
  std::vector<std::string> left_out;
  bool paused = with_saving_paused(app, server.id, [&] {
    made = run_on_network_worker([&] { return create_backup_zip(server.path, note, *folder, worlds_only, &left_out); });
  });
  if (!made) return fail(made.error());
  append_audit_entry(app, server.id, "서버", audit_action, backup_audit_detail(*made, left_out));
  announce_left_out_links(app, server, left_out);
  // Reached only once the new archive exists, so a failed backup costs no older one.
  run_on_network_worker([&] { prune_old_backups(*folder, settings->keepBackupDays); });
  return LocalBackup{*made, paused};
}

}  // namespace ov
