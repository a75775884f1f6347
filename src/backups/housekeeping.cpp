#include "backups/housekeeping.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "backups/backup_store.hpp"
#include "backups/restore.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/settings_store.hpp"
#include "core/whole_file.hpp"
#include "cores/upgrade.hpp"
#include "cores/upgrade_history.hpp"
#include "live/companion_files.hpp"
#include "platform/local_tree.hpp"
#include "records/files.hpp"
#include "power/server_threads.hpp"
#include "servers/folder_copy.hpp"
#include "servers/instance_store.hpp"
#include "servers/older_layout.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

bool plain_folder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void say_not_read(const std::string& why) { std::cerr << "[housekeeping] " << why << "\n"; }

// The settings, or none (said on standard error) when they cannot be read.
std::optional<AppSettings> settings_or_say() {
  auto settings = load_app_settings();
  if (settings) return std::move(*settings);
  say_not_read(settings.error());
  return std::nullopt;
}

std::vector<ServerInstance> servers_or_none() {
  auto list = load_instances();
  return list ? std::move(*list) : std::vector<ServerInstance>{};
}

bool local_folder(const ServerInstance& server) {
  std::error_code ec;
  return is_local_server(server) && !server.path.empty() && fs::is_directory(server.path, ec);
}

// Archives of the older `<root>/<folder name>` folder join the server's own;
// false when one could not move.
bool move_root_archives(const fs::path& from, const fs::path& to) {
  if (!plain_folder(from)) return true;
  std::error_code ec;
  bool all = true;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    std::string name = entry.path().filename().native();
    std::error_code own;
    if (!backup_row(name, 0) || !fs::is_regular_file(entry.symlink_status(own))) continue;
    fs::path target = to / name;
    if (fs::exists(fs::symlink_status(target, own))) continue;
    if (!move_file(entry.path(), target)) all = false;
  }
  fs::remove(from, ec);  // only once empty
  return all;
}

bool is_older_snapshot_name(std::string_view name) {
  return name.starts_with(".ostrivelkane-previous-") || name.starts_with(".ostrivelkane-rollback-") ||
         name.starts_with(".ostrivelkane-upgrade-");
}

// Upgrade snapshots of the older layout join the server's upgrade folder. A
// name already taken there leaves the snapshot as it was. False when one
// could not move.
bool move_upgrade_snapshots(const ServerInstance& server) {
  std::error_code ec;
  std::vector<fs::path> snapshots;
  for (const auto& entry : fs::directory_iterator(server.path, ec))
    if (is_older_snapshot_name(entry.path().filename().native())) snapshots.push_back(entry.path());
  if (snapshots.empty()) return true;
  auto upgrades = cores::upgrade_archive_dir(server.id);
  if (!upgrades) return false;
  bool all = true;
  for (const fs::path& from : snapshots) {
    // a link in a snapshot's place would bring what it leads to in
    bool folder = plain_folder(from);
    if (!folder && !fs::is_regular_file(fs::symlink_status(from, ec))) continue;
    fs::path target = *upgrades / from.filename();
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (!(folder ? move_dir(from, target) : move_file(from, target))) all = false;
  }
  return all;
}

// Where a history entry's snapshot of the server's folder is now, when it
// has moved (gone from there, there in the upgrade folder).
std::optional<fs::path> moved_snapshot(const ServerInstance& server, const cores::StoredUpgrade& stored) {
  fs::path named = fs::path(stored.entry.previousJar).lexically_normal();
  if (named.parent_path() != fs::path(server.path).lexically_normal() ||
      !is_older_snapshot_name(named.filename().native()))
    return std::nullopt;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(named, ec))) return std::nullopt;
  auto data = instance_data_path(server.id);
  if (!data) return std::nullopt;
  fs::path now = *data / "upgrade" / named.filename();
  if (!fs::exists(fs::symlink_status(now, ec))) return std::nullopt;
  return now;
}

// The history entries naming a moved snapshot name it where it is now, also
// after a start cut short between the move and this.
Result<> follow_moved_snapshots(const ServerInstance& server) {
  auto history = cores::load_upgrade_history();
  if (!history) return fail(history.error());
  if (std::none_of(history->entries.begin(), history->entries.end(),
                   [&](const cores::StoredUpgrade& stored) { return moved_snapshot(server, stored).has_value(); }))
    return {};
  return cores::change_upgrade_history([&](cores::UpgradeHistory& changing) {
    for (cores::StoredUpgrade& stored : changing.entries)
      if (auto now = moved_snapshot(server, stored)) stored.entry.previousJar = path_text(*now);
  });
}

// The store temporaries in an open folder ("<store>.tmp-<pid>-<n>"), only
// those of the store `only_of` where one is named: a folder that holds items
// under names of their own (a trash, the add-ons waiting) has one store.
// Links are never followed.
void sweep_store_temporaries(int dir_fd, std::string_view only_of = {}) {
  auto names = platform::entry_names_at(dir_fd);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!is_store_temporary_name(name)) continue;
    if (!only_of.empty() && !(name.starts_with(only_of) && name.substr(only_of.size()).starts_with(".tmp-"))) continue;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      (void)remove_unheld_file(dir_fd, name);
  }
}

platform::UniqueFd open_folder_below(int dir_fd, const char* name) {
  return platform::UniqueFd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folders of the data folder that hold stores: its top, the job records
// and the playit agent's, and each server's working folder with its trash
// index, its queue of add-ons and its upgrade journal.
void sweep_data_folder_stores(int data_fd) {
  sweep_store_temporaries(data_fd);
  for (const char* folder : {"working-jobs", "playit"})
    if (auto fd = open_folder_below(data_fd, folder)) sweep_store_temporaries(fd.get());
  auto servers = open_folder_below(data_fd, "server-data");
  if (!servers) return;
  auto ids = platform::entry_names_at(servers.get());
  if (!ids) return;
  for (const std::string& id : *ids) {
    auto own = open_folder_below(servers.get(), id.c_str());
    if (!own) continue;
    sweep_store_temporaries(own.get());
    if (auto trash = open_folder_below(own.get(), "trash")) sweep_store_temporaries(trash.get(), kTrashIndexName);
    if (auto pending = open_folder_below(own.get(), "pending")) sweep_store_temporaries(pending.get(), "queue.json");
    if (auto upgrade = open_folder_below(own.get(), "upgrade")) sweep_store_temporaries(upgrade.get(), "swap.json");
  }
}

}  // namespace

void remove_leftover_temporaries() {
  if (auto data = app_data_dir())
    if (platform::UniqueFd data_fd(::open(data->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); data_fd)
      sweep_data_folder_stores(data_fd.get());
  std::vector<ServerInstance> servers = servers_or_none();
  for (const ServerInstance& server : servers) cores::remove_upgrade_leftovers(server);
  auto settings = settings_or_say();
  if (!settings) return;
  for (const ServerInstance& server : servers)
    if (auto backups = backups_dir(server, *settings)) remove_unfinished_backups(*backups);
}

void recover_unfinished_restores() {
  for (const ServerInstance& server : servers_or_none())
    if (local_folder(server))
      if (auto journals = restore_journal_dir(server.id)) recover_restores(server.path, *journals);
}

namespace {

// The working folders one noted server's folder kept under the older
// layout, moved to their places now; false when something could not move
// (a full disk), so that the server stays noted for the next start. A name
// taken in the target leaves the old item where it was: no failure.
bool move_older_folders(const ServerInstance& server, const AppSettings& settings,
                        const std::optional<fs::path>& root_archives) {
  fs::path folder = server.path;
  bool all = true;
  live::relocate_companion_data(folder);
  if (plain_folder(folder / kInFolderBackups)) {
    auto backups = backups_dir(server, settings);
    if (!backups) return false;
    std::error_code ec;
    fs::create_directories(backups->parent_path(), ec);  // so that the folder moves in one rename
    if (!move_dir(folder / kInFolderBackups, *backups, MoveConflict::KeepBoth)) all = false;
  }
  for (auto [old_name, new_name] : {std::pair{kInFolderRestore, "restore"}, std::pair{kInFolderPending, "pending"},
                                    std::pair{kInFolderTrash, "trash"}}) {
    // made only for what moves in: a server with nothing to move gets no folder
    if (!plain_folder(folder / old_name)) continue;
    auto data = instance_data_dir(server.id);
    if (!data || !move_dir(folder / old_name, *data / new_name, MoveConflict::KeepBoth)) all = false;
  }
  if (!move_upgrade_snapshots(server)) all = false;
  // the history names the snapshots where they are now before the note lets go of them
  if (!follow_moved_snapshots(server)) all = false;
  if (root_archives) {
    auto backups = backups_dir(server, settings);
    std::error_code ec;
    if (!backups || (fs::create_directories(*backups, ec), ec) || !move_root_archives(*root_archives, *backups))
      all = false;
  }
  return all;
}

}  // namespace

void migrate_instance_folders() {
  note_older_layout_servers();
  auto store = older_layout_path();
  if (!store) return;
  auto noted = read_older_layout(*store);
  if (!noted || !*noted || (*noted)->empty()) return;
  auto listed = load_instances();
  if (!listed) return;
  const std::vector<ServerInstance>& servers = *listed;
  // what a store that cannot be read is about stays where it is, noted for a
  // start that reads it: moved without its record, it would be lost to the app
  if (auto history = cores::load_upgrade_history(); !history) return say_not_read(history.error());
  auto settings = settings_or_say();
  if (!settings) return;

  // a backup root's `<root>/<folder name>` is one server's only when no other
  // server shares the folder name
  std::string root = trim(settings->backupRoot);
  std::error_code ec;
  bool has_root = !root.empty() && fs::is_directory(root, ec);
  std::map<std::string, size_t> by_folder_name;
  for (const ServerInstance& server : servers)
    if (std::string name = fs::path(server.path).filename().native(); !name.empty()) ++by_folder_name[name];

  // The note shrinks by a server only once what it held has arrived: a start
  // cut short, or one that found the disk full, leaves it noted, and the next
  // one goes on. One whose folder is away (a disk not mounted) waits for a
  // start that finds it; one that left the list leaves the note.
  std::vector<OlderServer> left = **noted;
  auto drop = [&](const OlderServer& gone) {
    std::erase(left, gone);
    return static_cast<bool>(write_older_layout(*store, left));
  };
  for (const OlderServer& noted_server : **noted) {
    auto it = std::find_if(servers.begin(), servers.end(), [&](const ServerInstance& s) {
      return is_local_server(s) && OlderServer{s.id, s.path} == noted_server;
    });
    if (it == servers.end()) {
      if (!drop(noted_server)) return;
      continue;
    }
    if (!local_folder(*it)) continue;
    std::optional<fs::path> root_archives;
    if (std::string name = fs::path(it->path).filename().native();
        has_root && !name.empty() && by_folder_name[name] == 1)
      root_archives = fs::path(root) / name;
    if (move_older_folders(*it, *settings, root_archives) && !drop(noted_server)) return;
  }
}

void startup_housekeeping() {
  cores::recover_host_upgrades();
  remove_leftover_temporaries();
  migrate_instance_folders();
  // unread settings may keep every backup: nothing is pruned on a guess
  auto settings = settings_or_say();
  if (!settings || settings->keepBackupDays == 0) return;
  for (const ServerInstance& server : servers_or_none())
    if (auto backups = backups_dir(server, *settings)) prune_old_backups(*backups, settings->keepBackupDays);
}

void start_housekeeping(App& app) {
  app.server_threads().spawn([](std::stop_token) { startup_housekeeping(); });
}

}  // namespace ov
