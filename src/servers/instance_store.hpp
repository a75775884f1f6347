#pragma once
// The server list, instances.json: loading (with `linked` settled anew),
// saving, the one lock that serialises every load-change-save, and the
// lookups every area uses to reach a server by its id.
//
//   auto held = lock_instances();          // before the load
//   auto list = load_instances();          // change it, then
//   save_instances(*list);                 // release after the save
//
// Or, for a plain change: change_instances([&](auto& list) -> Result<> {...}).
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

inline constexpr std::string_view kInstanceNotFound = "서버를 찾을 수 없어요.";

// instances.json in the app data folder (the folder created when missing).
Result<std::filesystem::path> instances_path();

// The list in file order; a missing file is the empty list. `path` and
// `serverJar` lose a verbatim prefix and `linked` is recomputed.
Result<std::vector<ServerInstance>> load_instances();

// Sets `linked` of a server about to be registered as every later load
// settles it: an SSH server, or a folder outside the servers roots.
Result<> settle_linked(ServerInstance& server);

// Replaces the file atomically; a file that no longer parses is kept aside
// as instances.json.bad-<secs> first.
Result<> save_instances(const std::vector<ServerInstance>& list);

// The process-wide lock held across load, change and save of the server list
// (and of the removed-server list). Taken before any table lock of the App.
[[nodiscard]] std::unique_lock<std::mutex> lock_instances();

// Load, change and save under the lock; nothing is saved when `change` fails.
Result<> change_instances(const std::function<Result<>(std::vector<ServerInstance>&)>& change);

// Where a server lives. Every branch is chosen from the record alone, before
// any file is touched: an SSH path is a path on its host, a panel path is
// "panel:<id>", and neither is ever opened here.
inline bool is_ssh_server(const ServerInstance& s) { return !s.remoteHost.empty(); }
inline bool is_panel_server(const ServerInstance& s) { return !s.panelHost.empty(); }
inline bool is_local_server(const ServerInstance& s) { return !is_ssh_server(s) && !is_panel_server(s); }

// Lookups take no lock; a holder of the lock may call them.
Result<ServerInstance> find_instance(std::string_view id);
// The server when it is an SSH server; none for a local or panel one.
Result<std::optional<ServerInstance>> find_remote_instance(std::string_view id);
// The server when it is a panel server; none otherwise. (The panel access of
// its host is added by the panel area.)
Result<std::optional<ServerInstance>> find_panel_instance(std::string_view id);
// For the few features whose own rules keep them to servers of this
// computer (opening the folder on the desktop, copying a server beside its
// folder, RCON, pack export and CurseForge import, add-on rollback): refuses
// panel and SSH servers by the feature's name; succeeds for an unknown id
// (the caller's own lookup reports it).
Result<> require_local_instance(std::string_view id, std::string_view feature);

// One load and one scan for an id: its first record (none when unknown) and
// whether any record of it is a panel or an SSH server.
struct LocatedInstance {
  std::optional<ServerInstance> server;
  bool panel = false;
  bool ssh = false;
};
Result<LocatedInstance> locate_instance(std::string_view id);
// require_local_instance on what was located: the panel refusal first.
Result<> require_local(const LocatedInstance& at, std::string_view feature);

// The first record with this id in a loaded list; null when there is none.
ServerInstance* find_in(std::vector<ServerInstance>& list, std::string_view id);

// Whether a stored path names this folder: whole components, "." and repeated
// or trailing separators ignored, letter case significant.
bool same_folder(std::string_view stored, const std::filesystem::path& folder);
// Whether `path` is `folder` or lies inside it, whole components compared
// (no file system access: pass canonical paths).
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The first record registered at this folder, whatever its place.
const ServerInstance* registered_at(const std::vector<ServerInstance>& list,
                                    const std::filesystem::path& folder);

}  // namespace ov
