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
#include "cores/upgrade_history.hpp"
#include "live/companion_files.hpp"
#include "platform/local_tree.hpp"
#include "power/server_threads.hpp"
#include "servers/folder_copy.hpp"
#include "servers/instance_store.hpp"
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

// Archives of the older `<root>/<folder name>` folder join the server's own.
void move_root_archives(const fs::path& from, const fs::path& to) {
  if (!plain_folder(from)) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    std::string name = entry.path().filename().native();
    std::error_code own;
    if (!backup_row(name, 0) || !fs::is_regular_file(entry.symlink_status(own))) continue;
    fs::path target = to / name;
    if (fs::exists(fs::symlink_status(target, own))) continue;
    (void)move_file(entry.path(), target);
  }
  fs::remove(from, ec);  // only once empty
}

// Upgrade snapshots of the older layout join the server's upgrade folder, and
// the history entries naming them follow. A name already taken there leaves
// the snapshot, and its entries, as they were.
bool move_upgrade_snapshots(const ServerInstance& server, cores::UpgradeHistory& history) {
  std::error_code ec;
  std::vector<fs::path> snapshots;
  for (const auto& entry : fs::directory_iterator(server.path, ec)) {
    std::string name = entry.path().filename().native();
    if (name.starts_with(".ostrivelkane-previous-") || name.starts_with(".ostrivelkane-rollback-") ||
        name.starts_with(".ostrivelkane-upgrade-"))
      snapshots.push_back(entry.path());
  }
  bool changed = false;
  for (const fs::path& from : snapshots) {
    // a link in a snapshot's place would bring what it leads to in
    bool folder = plain_folder(from);
    if (!folder && !fs::is_regular_file(fs::symlink_status(from, ec))) continue;
    auto upgrades = cores::upgrade_archive_dir(server.id);
    if (!upgrades) continue;
    fs::path target = *upgrades / from.filename();
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (!(folder ? move_dir(from, target) : move_file(from, target))) continue;
    for (cores::StoredUpgrade& stored : history.entries) {
      if (fs::path(stored.entry.previousJar).lexically_normal() != from.lexically_normal()) continue;
      stored.entry.previousJar = path_text(target);
      changed = true;
    }
  }
  return changed;
}

// The store temporaries of a folder and, `depth` levels down, of its
// subfolders; links are never followed.
void sweep_store_temporaries(int dir_fd, int depth) {
  auto names = platform::entry_names_at(dir_fd);
  if (!names) return;
  for (const std::string& name : *names) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && is_store_temporary_name(name)) {
      (void)remove_unheld_file(dir_fd, name);
    } else if (S_ISDIR(st.st_mode) && depth > 0) {
      int sub = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      sweep_store_temporaries(sub, depth - 1);
      ::close(sub);
    }
  }
}

// The servers whose folders may still hold what older versions kept there:
// those registered when this layout first started, each until its folders
// were moved once. A server registered since never is one, so nothing made
// in a folder afterwards (by a plugin, an archive, an imported folder) is
// ever taken for the app's own.
constexpr std::string_view kOlderLayoutStore = "older-layout.json";

struct OlderServer {
  std::string id, path;
  bool operator==(const OlderServer&) const = default;
};

Result<fs::path> older_layout_path() {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return *data / kOlderLayoutStore;
}

// The list, none when there is none yet; an error when it is there but
// cannot be read, so that nothing moves and nothing is written over it.
Result<std::optional<std::vector<OlderServer>>> read_older_layout(const fs::path& path) {
  auto text = read_store_file(path);
  if (!text) return fail(text.error());
  if (!*text) return std::optional<std::vector<OlderServer>>{};
  auto value = nlohmann::json::parse(**text, nullptr, false);
  if (!value.is_array()) return fail("not a list");
  std::vector<OlderServer> list;
  for (const auto& item : value) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string() || !item.contains("path") ||
        !item["path"].is_string())
      return fail("not a list");
    list.push_back({item["id"].get<std::string>(), item["path"].get<std::string>()});
  }
  return std::optional(std::move(list));
}

Result<> write_older_layout(const fs::path& path, const std::vector<OlderServer>& list) {
  nlohmann::json value = nlohmann::json::array();
  for (const OlderServer& server : list) value.push_back({{"id", server.id}, {"path", server.path}});
  return write_file_atomically(path, value.dump(2));
}

}  // namespace

void note_older_layout_servers() {
  auto path = older_layout_path();
  if (!path) return;
  auto list = read_older_layout(*path);
  if (!list || *list) return;  // unreadable, or noted at an earlier start
  auto servers = load_instances();
  if (!servers) return;
  std::vector<OlderServer> older;
  for (const ServerInstance& server : *servers)
    if (is_local_server(server)) older.push_back({server.id, server.path});
  if (!make_app_data_dir()) return;
  (void)write_older_layout(*path, older);
}

void remove_leftover_temporaries() {
  if (auto data = app_data_dir()) {
    int data_fd = ::open(data->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data_fd >= 0) {
      sweep_store_temporaries(data_fd, 0);
      // server-data/<id>/<folder>: the pending queue, the trash index and the rest
      int working = ::openat(data_fd, "server-data", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (working >= 0) {
        sweep_store_temporaries(working, 2);
        ::close(working);
      }
      ::close(data_fd);
    }
  }
  auto settings = settings_or_say();
  if (!settings) return;
  for (const ServerInstance& server : servers_or_none())
    if (auto backups = backups_dir(server, *settings)) remove_unfinished_backups(*backups);
}

void recover_unfinished_restores() {
  for (const ServerInstance& server : servers_or_none())
    if (local_folder(server))
      if (auto journals = restore_journal_dir(server.id)) recover_restores(server.path, *journals);
}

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
  auto history = cores::load_upgrade_history();
  if (!history) return say_not_read(history.error());
  auto settings = settings_or_say();
  if (!settings) return;
  // the noted servers met now, each moved once; one whose folder is away
  // (a disk not mounted) waits for a start that finds it, one that left the
  // list leaves the note
  std::vector<OlderServer> waiting;
  std::vector<const ServerInstance*> older;
  for (const OlderServer& noted_server : **noted) {
    auto it = std::find_if(servers.begin(), servers.end(), [&](const ServerInstance& s) {
      return is_local_server(s) && OlderServer{s.id, s.path} == noted_server;
    });
    if (it == servers.end()) continue;
    if (local_folder(*it)) older.push_back(&*it);
    else waiting.push_back(noted_server);
  }
  if (waiting.size() != (*noted)->size() && !write_older_layout(*store, waiting)) return;

  bool history_changed = false;
  for (const ServerInstance* noted_server : older) {
    const ServerInstance& server = *noted_server;
    fs::path folder = server.path;
    live::relocate_companion_data(folder);
    if (plain_folder(folder / kInFolderBackups))
      if (auto backups = backups_dir(server, *settings)) {
        std::error_code ec;
        fs::create_directories(backups->parent_path(), ec);  // so that the folder moves in one rename
        (void)move_dir(folder / kInFolderBackups, *backups, MoveConflict::KeepBoth);
      }
    for (auto [old_name, new_name] : {std::pair{kInFolderRestore, "restore"}, std::pair{kInFolderPending, "pending"},
                                      std::pair{kInFolderTrash, "trash"}})
      // made only for what moves in: a server with nothing to move gets no folder
      if (plain_folder(folder / old_name))
        if (auto data = instance_data_dir(server.id))
          (void)move_dir(folder / old_name, *data / new_name, MoveConflict::KeepBoth);
    if (move_upgrade_snapshots(server, *history)) history_changed = true;
  }
  if (history_changed) cores::save_upgrade_history(*history);

  std::string root = trim(settings->backupRoot);
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return;
  std::map<std::string, std::vector<const ServerInstance*>> by_folder_name;
  for (const ServerInstance& server : servers)
    if (std::string name = fs::path(server.path).filename().native(); !name.empty())
      by_folder_name[name].push_back(&server);
  for (const auto& [name, owners] : by_folder_name) {
    if (owners.size() != 1) continue;  // whose archives they are cannot be told
    if (std::find(older.begin(), older.end(), owners.front()) == older.end()) continue;
    if (auto backups = backups_dir(*owners.front(), *settings)) {
      fs::create_directories(*backups, ec);
      move_root_archives(fs::path(root) / name, *backups);
    }
  }
}

void startup_housekeeping() {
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
