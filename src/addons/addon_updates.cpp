/*
 * Replaces chosen add-ons with newer versions, and lists and restores the files that were
 * replaced. A stopped local server gets the new file at once with the old one kept for rollback, a
 * running local server gets it queued for the next restart, and a remote server must be stopped
 * and keeps no old copy. Both update paths ask again which updates exist and use the caller's file
 * names only to select among them. Rollback works on local servers alone, taking a kept file's
 * original name from its stored name.
 */
#include "addons/addon_updates.hpp"

#include <unistd.h>

#include <algorithm>

#include "addons/addon_fetch.hpp"
#include "addons/addon_files.hpp"
#include "addons/addon_hosts.hpp"
#include "addons/addon_inspect.hpp"
#include "addons/installed_elsewhere.hpp"
#include "addons/pending_queue.hpp"
#include "base/text.hpp"
#include "console/alerts.hpp"
#include "core/addon_target.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "files/local_paths.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "servers/stopped_guard.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

// Limits how many entries are listed; kept files beyond it stay on disk.
constexpr size_t kRollbackListed = 40;
constexpr std::string_view kBadStoredName = "보관 파일 이름이 형식이 맞지 않아요.";

std::string update_detail(const AddonUpdate& u) {
  return u.displayName + " " + u.currentVersion + " -> " + u.newVersion;
}

// Accepts a single path component, so joining it to a folder cannot step elsewhere. The explicit
// length 4 keeps the NUL in the rejected set; a view built from the literal alone would end before
// it.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\:\0", 4)) ==
                                                               std::string_view::npos;
}

// Handles the updates one by one, downloading each before touching the folder or the queue. An
// error ends the run there, and updates already placed or queued remain so.
Result<AddonUpdateResult> apply_local_updates(App& app, const std::string& id,
                                              const std::vector<std::string>& file_names) {
  bool running = is_instance_running(app, id);
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto target = addon_target_for_core(server->core);
  if (!target) return fail(target.error());
  std::string folder_name(target->folder);
  fs::path folder = fs::path(server->path) / folder_name;
  auto restore = addon_restore_dir(id);
  if (!restore) return fail(restore.error());
  auto pending = pending_dir(id);
  if (!pending) return fail(pending.error());
  std::optional<http::Client> client;
  // Passing false for `empty_early` means a successful call has always built `client`, which the
  // downloads below dereference.
  auto updates = find_addon_updates(*server, target->loader, std::nullopt, client, false);
  if (!updates) return fail(updates.error());

  AddonUpdateResult result;
  for (const AddonUpdate& update : *updates) {
    // A requested name that has no update is passed over without an error and adds to neither
    // count.
    if (std::find(file_names.begin(), file_names.end(), update.fileName) == file_names.end()) continue;
    std::error_code ec;
    // `symlink_status` does not follow links, so a linked jar is skipped instead of being
    // replaced. A file that has vanished since the scan is skipped too.
    if (!is_plain_file_name(update.fileName) || !fs::is_regular_file(fs::symlink_status(folder / update.fileName, ec)))
      continue;
    // The new name comes from the update data, not from this computer. If cleaning would change
    // it, the run is refused, so a file is not installed under a name other than the one
    // announced.
    if (sanitize_addon_file_name(update.newFileName) != update.newFileName)
      return fail(update.newFileName + "을(를) 설치할 수 없어요: 파일 경로가 형식이 맞지 않아요.");
    auto files = FetchedFiles::open(id);
    if (!files) return fail(files.error());
    auto fetched = files->fetch(*client, update.downloadUrl, update.sha512, update.newFileName, {});
    if (!fetched) return fail(fetched.error());
    if (running) {
      Waiting entry;
      // `replaces` names the file now in the folder, and `fileName` the one that takes over; the
      // two may be equal.
      entry.replaces = update.fileName;
      entry.fileName = update.newFileName;
      entry.displayName = update.displayName;
      entry.fromVersion = update.currentVersion;
      entry.toVersion = update.newVersion;
      entry.queuedAt = unix_time_secs();
      entry.source = std::string(kFromRepository);
      {
        // Held across loading the queue, choosing an id and staging, so another holder of the lock
        // cannot change the queue between those steps. The download is already done, so no network
        // wait happens under the lock, and the block releases it before the audit entry.
        auto lock = lock_pending_queue(id);
        auto queue = load_pending_queue(*pending);
        if (!queue) return fail(queue.error());
        entry.id = free_entry_id(*queue, entry.queuedAt, result.queued);
        if (auto staged = stage_pending_file(*pending, std::move(entry), *fetched); !staged)
          return fail(staged.error());
      }
      append_audit_entry(app, id, "모드", "업데이트 대기", update_detail(update) + " (재시작하면 적용)");
      ++result.queued;
      continue;
    }
    // Only a stopped server gets here, since the queue branch above ends with `continue`.
    auto root = files::LocalFolder::open(server->path);
    if (!root) return fail("새 파일을 설치할 수 없어요: ", root.error());
    // the copy's own sentence names the file; the old one stays until the new one has its name
    if (auto placed = copy_into_addon_folder(*root, folder_name, *fetched, update.newFileName, update.fileName,
                                             *restore, unix_time_secs());
        !placed)
      return fail(placed.error());
    append_audit_entry(app, id, "모드", "업데이트 적용", update_detail(update));
    ++result.applied;
  }
  return result;
}

// On an SSH host or a panel the new file replaces the old one there; no
// copy of the old file is kept anywhere.
Result<AddonUpdateResult> apply_remote_updates(App& app, const ServerInstance& server,
                                               const std::vector<std::string>& file_names) {
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  // Asked before any scan or download, so a running server is refused without wasted transfers.
  if (auto stopped = (*host)->ensure_stopped(app, "켜져 있는 동안에는 SSH로 갈아 끼울 수 없어요. 먼저 정지해주세요.");
      !stopped)
    return fail(stopped.error());
  auto target = addon_target_for_core(server.core);
  if (!target) return fail(target.error());
  std::string folder_name(target->folder);
  AddonUpdateResult result;
  std::vector<InstalledAddon> addons = scan_remote_addons(app, server, true);
  if (addons.empty()) return result;
  std::optional<http::Client> client;
  // The list must be handed over: without one, `find_addon_updates` would scan `server.path` on
  // this computer.
  auto updates = find_addon_updates(server, target->loader, std::move(addons), client, false);
  if (!updates) return fail(updates.error());
  for (const AddonUpdate& update : *updates) {
    if (std::find(file_names.begin(), file_names.end(), update.fileName) == file_names.end()) continue;
    // Only the name is checked here, because the file itself lies on the other host.
    if (!is_plain_file_name(update.fileName)) continue;
    if (sanitize_addon_file_name(update.newFileName) != update.newFileName)
      return fail(update.newFileName + "을(를) 설치할 수 없어요: 파일 경로가 형식이 맞지 않아요.");
    // Declared outside the block so the bytes survive it, while the `FetchedFiles` object is
    // already gone when the upload starts.
    std::string bytes;
    {
      auto files = FetchedFiles::open(server.id);
      if (!files) return fail(files.error());
      auto fetched = files->fetch(*client, update.downloadUrl, update.sha512, update.newFileName, {});
      if (!fetched) return fail(fetched.error());
      auto read = read_whole_file(*fetched);
      if (!read) return fail(read.error());
      bytes = std::move(*read);
    }
    // one of the same name is written over whole; one of another name goes only once the new one is there
    auto sent = update.newFileName == update.fileName
                    ? (*host)->put(app, folder_name, update.newFileName, bytes, update.newFileName)
                    : put_then_replace(app, **host, folder_name, update.newFileName, bytes, {update.fileName});
    if (!sent) return fail(sent.error());
    append_audit_entry(app, server.id, "모드", (*host)->audit_action("업데이트 적용 (SSH)", "업데이트 적용 (패널)"),
                       update_detail(update));
    // Only `applied` grows on this path; the server has to be stopped, so nothing is queued.
    ++result.applied;
  }
  return result;
}

}  // namespace

Result<AddonUpdateResult> apply_addon_updates(App& app, std::string id, std::vector<std::string> file_names) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (!is_local_server(*server))
    return run_on_network_worker([&] { return apply_remote_updates(app, *server, file_names); });
  return run_on_network_worker([&] { return apply_local_updates(app, id, file_names); });
}

Result<std::vector<AddonRollbackEntry>> list_addon_rollbacks(std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto restore = addon_restore_dir(id);
  if (!restore) return fail(restore.error());
  std::vector<AddonRollbackEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(*restore, ec), end;
  if (ec) return fail(msg::failure_reason(ec.value()));
  for (; it != end; it.increment(ec)) {
    // Failing to open the folder is an error, but a failure midway ends the loop and the entries
    // read so far are still returned.
    if (ec) break;
    // Names that do not parse as a rollback entry are left out of the list.
    if (auto entry = rollback_entry_from_file_name(to_utf8_lossy(it->path().filename().native())))
      entries.push_back(std::move(*entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const AddonRollbackEntry& a, const AddonRollbackEntry& b) {
    return a.createdAt > b.createdAt;
  });
  // Cut after sorting newest first, so of 45 entries the five oldest are the ones dropped.
  if (entries.size() > kRollbackListed) entries.resize(kRollbackListed);
  return entries;
}

// Copies a kept file back under its original name, then deletes the kept copy. The server must be
// local and stopped, and both are checked before any file is touched.
Result<std::string> rollback_addon_update(App& app, std::string id, std::string stored_name) {
  // earlier files are kept on this computer only
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (auto here = require_local(*at, "이전 버전으로 되돌리기"); !here) return fail(here.error());
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto target = addon_target_for_core(server->core);
  if (!target) return fail(target.error());
  auto restore = addon_restore_dir(id);
  if (!restore) return fail(restore.error());
  // The name comes from the caller and is joined to the restore folder next, so it has to be a
  // single component.
  if (!is_plain_file_name(stored_name)) return fail(std::string(kBadStoredName));
  fs::path kept = *restore / stored_name;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(kept, ec))) return fail("보관된 이전 파일을 찾을 수 없어요.");
  // Only the first dash separates the prefix, so later ones stay in the name:
  // "1700000000-spark-1.10.jar" has its first dash at 10 and gives "spark-1.10.jar".
  size_t dash = stored_name.find('-');
  std::string name = dash == std::string::npos ? stored_name : stored_name.substr(dash + 1);
  // Checked again because the part after the dash can be empty or "..", as in "17-" or "17-..",
  // even though the whole name passed.
  if (!is_plain_file_name(name)) return fail(std::string(kBadStoredName));
  std::string folder_name(target->folder);
  // Recreates the add-on folder if it has been removed since the update.
  fs::create_directories(fs::path(server->path) / folder_name, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  auto root = files::LocalFolder::open(server->path);
  if (!root) return fail("이전 파일을 복원할 수 없어요: ", root.error());
  if (auto placed = copy_into_addon_folder(*root, folder_name, kept, name); !placed) return fail(placed.error());
  // back in place, the kept file is no rollback any more
  if (::unlink(kept.c_str()) != 0 && errno != ENOENT)
    console::announce_server_alert(app, id, console::kAlertServer,
                                   msg::copy_left_at(path_text(kept), msg::failure_reason(errno)),
                                   console::AlertWeight::MustPass);
  // Also reached when the kept copy could not be deleted: the restore itself has succeeded, so
  // that failure is only raised as an alert.
  append_audit_entry(app, id, "모드", "업데이트 복원", name);
  return name;
}

}  // namespace ov::addons
