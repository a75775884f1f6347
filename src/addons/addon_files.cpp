/*
 * Lists a server's add-ons, switches them on or off by renaming, moves them to the trash and
 * copies new ones in. Each command first looks the server up and then splits: SSH and panel
 * servers go through RemoteAddonFolders, local ones through the file system. Local changes first
 * require a stopped server, then resolve the name to a checked AddonPath, and then act relative to
 * the opened folder rather than by full path. Toggling and deleting write an audit entry only
 * after the file step has succeeded.
 */
#include "addons/addon_files.hpp"

#include <fcntl.h>
#include <stdio.h>

#include "addons/addon_hosts.hpp"
#include "addons/jar_metadata.hpp"
#include "addons/pending_queue.hpp"
#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/whole_moves.hpp"
#include "core/workers.hpp"
#include "cores/pumpkin_plugins.hpp"
#include "files/local_paths.hpp"
#include "files/relative_path.hpp"
#include "platform/local_tree.hpp"
#include "platform/open_beneath.hpp"
#include "platform/rename_no_replace.hpp"
#include "servers/instance_store.hpp"
#include "servers/stopped_guard.hpp"
#include "servers/trash.hpp"
#include "ssh/sessions.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

constexpr std::string_view kNoAddonFolder = "애드온 폴더를 찾을 수 없어요.";
constexpr std::string_view kTargetMissing = "대상을 찾을 수 없어요.";
constexpr std::string_view kOutsideAddonFolder = "허용된 애드온 폴더 밖의 파일은 변경할 수 없어요.";

// A jar found while walking a folder, noted down so that the slower reading of its contents can be
// spread over workers afterwards.
struct TakenJar {
  fs::path path;
  std::string name;
  bool enabled;
};

AddonEntry build_addon_entry(const TakenJar& jar, std::string_view kind) {
  JarMetadata meta = read_jar_metadata(jar.path, kind);
  AddonEntry entry;
  entry.fileName = jar.name;
  // A title that is empty or only spaces would show as a blank row, so the metadata's `name`
  // stands in for it.
  entry.name = trim(meta.title).empty() ? meta.name : meta.title;
  entry.kind = std::string(kind);
  entry.enabled = jar.enabled;
  entry.metadata = std::move(meta.metadata);
  entry.compatibility = addon_compatibility_text(jar.name, kind, meta.client_only);
  entry.version = std::move(meta.version);
  entry.icon = std::move(meta.icon);
  return entry;
}

// Pumpkin plugins are listed without opening them: the file name alone decides whether an entry is
// a plugin, whether it is on, and what it is called. A missing "plugins" folder sets `ec`, which
// skips the loop and gives an empty list.
std::vector<AddonEntry> pumpkin_rows(const fs::path& server_folder) {
  std::vector<AddonEntry> rows;
  std::error_code ec;
  fs::directory_iterator it(server_folder / "plugins", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = to_utf8_lossy(it->path().filename().native());
    auto enabled = cores::pumpkin_plugin_file(name);
    if (!enabled) continue;
    AddonEntry entry;
    entry.fileName = name;
    entry.name = cores::pumpkin_plugin_stem(name);
    entry.kind = "plugin";
    entry.enabled = *enabled;
    rows.push_back(std::move(entry));
  }
  sort_addons_by_name(rows);
  return rows;
}

// Both folders are read whatever the server's core is. A folder that does not exist is skipped,
// but one that exists and cannot be opened fails the whole listing instead of passing for empty.
// An error in the middle of the walk ends it and keeps the jars found so far.
Result<std::vector<AddonEntry>> jar_rows(const fs::path& server_folder) {
  std::vector<AddonEntry> rows;
  for (auto [sub, kind] : {std::pair{"plugins", "plugin"}, std::pair{"mods", "mod"}}) {
    fs::path folder = server_folder / sub;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return fail(msg::failure_reason(ec.value()));
    std::vector<TakenJar> taken;
    for (; !ec && it != end; it.increment(ec)) {
      std::string raw = it->path().filename().native();
      // Names that are not valid UTF-8 are left out, so each listed file name is the exact one
      // that toggling and deleting look up later.
      if (raw.empty() || !is_valid_utf8(raw)) continue;
      // The match is exact and case-sensitive: "a.jar" is on, "a.jar.disabled" is off, and "a.JAR"
      // or "a.jar.disabled.disabled" is not listed.
      if (raw.ends_with(".jar")) taken.push_back({it->path(), raw, true});
      else if (raw.ends_with(".jar.disabled")) taken.push_back({it->path(), raw, false});
    }
    // The lambda captures this named view. It points at a string literal, so it stays valid while
    // the workers run.
    std::string_view kind_text = kind;
    auto built = parallel_map(std::move(taken), [kind_text](TakenJar jar) { return build_addon_entry(jar, kind_text); });
    // A jar whose work gave no result is dropped on its own; the other rows are still shown.
    for (auto& row : built)
      if (row) rows.push_back(std::move(*row));
  }
  sort_addons_by_name(rows);
  return rows;
}

// Turns a path error into the sentence for the user. BadForm leaves the switch and shares the
// final return.
std::string not_found_word(files::PathError error) {
  switch (error) {
    case files::PathError::NotFound: return std::string(kTargetMissing);
    case files::PathError::Outside: return std::string(files::kOutsideFile);
    case files::PathError::BadForm: break;
  }
  return std::string(files::kBadPath);
}

// The checks both actions on one listed file make before touching it.
Result<std::pair<ServerInstance, AddonPath>> stopped_addon_file(App& app, const std::string& id,
                                                                const std::string& file_name,
                                                                const std::string& kind) {
  // The running check comes first, so no path is resolved for a server that is still up. The
  // record is then looked up again here and handed back with the path, because toggling needs its
  // core.
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto path = resolve_addon_path(*server, addon_folder_for_kind(kind), file_name);
  if (!path) return fail(path.error());
  return std::pair{std::move(*server), std::move(*path)};
}

// A remote host knows a file only by its name.
std::vector<AddonEntry> remote_addon_rows(RemoteAddonFolders& host) {
  // The rows keep the order the host gives and are not sorted as local ones are. Version, icon and
  // metadata stay unset.
  std::vector<AddonEntry> rows;
  for (auto [sub, kind] : {std::pair{"plugins", "plugin"}, std::pair{"mods", "mod"}})
    for (std::string& name : host.file_names(sub)) {
      if (!name.ends_with(".jar") && !name.ends_with(".jar.disabled")) continue;
      AddonEntry entry;
      entry.name = name;
      while (entry.name.ends_with(".disabled")) entry.name.resize(entry.name.size() - 9);
      while (entry.name.ends_with(".jar")) entry.name.resize(entry.name.size() - 4);
      entry.kind = kind;
      // This has to be read before `name` is moved into the entry on the next line.
      entry.enabled = !name.ends_with(".disabled");
      entry.fileName = std::move(name);
      rows.push_back(std::move(entry));
    }
  return rows;
}

// Strips each trailing ".disabled", so "a.jar.disabled.disabled" comes back as "a.jar" in one
// step; a name without the suffix gains one.
std::string remote_toggled_name(std::string name) {
  if (!name.ends_with(".disabled")) return name + ".disabled";
  while (name.ends_with(".disabled")) name.resize(name.size() - 9);
  return name;
}

Result<std::string> toggle_remote(App& app, const ServerInstance& server, const std::string& file_name,
                                  const std::string& kind) {
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  if (auto stopped = (*host)->ensure_stopped(app, kStopRemoteFirst); !stopped) return fail(stopped.error());
  // The name is checked before it is joined to the folder, so the paths given to the host are
  // built from the checked name only.
  auto name = files::check_entry_name(file_name);
  if (!name) return fail(name.error());
  std::string folder(addon_folder_for_kind(kind));
  std::string new_name = remote_toggled_name(*name);
  if (auto moved = (*host)->rename(folder + "/" + *name, folder + "/" + new_name); !moved) return fail(moved.error());
  append_audit_entry(app, server.id, "모드", (*host)->audit_action("켜고 끄기 (SSH)", "켜고 끄기 (패널)"), new_name);
  return new_name;
}

Result<> delete_remote(App& app, const ServerInstance& server, const std::string& file_name, const std::string& kind) {
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  auto name = files::check_entry_name(file_name);
  if (!name) return fail(name.error());
  if (auto stored = (*host)->trash(std::string(addon_folder_for_kind(kind)) + "/" + *name); !stored)
    return fail(stored.error());
  // Marketplace records are matched by the plain file name, so a switched-off "a.jar.disabled" is
  // looked up as "a.jar". This happens after the file is in the trash: if that step fails, the
  // record stays. The audit entry keeps the name as it was on the host.
  std::string base = *name;
  while (base.ends_with(".disabled")) base.resize(base.size() - 9);
  (*host)->forget_market_install(base);
  append_audit_entry(app, server.id, "모드", (*host)->audit_action("삭제 (SSH)", "삭제 (패널)"), *name);
  return {};
}

}  // namespace

std::string_view addon_folder_for_kind(std::string_view kind) { return kind == "plugin" ? "plugins" : "mods"; }

Result<AddonPath> resolve_addon_path(const ServerInstance& server, std::string_view folder_name,
                                     std::string_view file_name) {
  // Refused before any path is built: an empty name, the two dot names, either kind of slash, and
  // a NUL byte, which would cut the name short in system calls.
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of("/\\") != std::string_view::npos || file_name.find('\0') != std::string_view::npos)
    return fail(std::string(files::kBadPath));
  auto root = files::LocalFolder::open(server.path);
  if (!root) return fail(std::string(kNoAddonFolder));
  auto folder = root->existing(folder_name);
  std::error_code ec;
  if (!folder || !fs::is_directory(folder->path, ec)) return fail(std::string(kNoAddonFolder));
  auto file = root->existing(std::string(folder_name) + "/" + std::string(file_name));
  if (!file) return fail(not_found_word(file.error()));
  // Finding the file is not enough. What it resolved to must have the add-on folder itself as its
  // parent and carry exactly the name asked for; an entry that resolves elsewhere fails one of the
  // two.
  if (file->parent() != folder->inside || file->name() != file_name) return fail(std::string(kOutsideAddonFolder));
  return AddonPath{std::move(*root), std::move(*folder), std::move(*file)};
}

// Outside Pumpkin, "a.jar" becomes "a.jar.disabled" and back. Pumpkin has its own suffix, so its
// names must not reach the code below the first line.
std::string toggled_addon_name(std::string_view core, std::string_view name) {
  if (core == "Pumpkin") return cores::toggle_deactivated_name(name);
  if (!name.ends_with(".jar.disabled")) return std::string(name) + ".disabled";
  while (name.ends_with(".disabled")) name.remove_suffix(9);
  return std::string(name);
}

Result<std::vector<AddonEntry>> scan_addons(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (!is_local_server(*server)) {
    auto host = remote_addon_folders(app, *server);
    if (!host) return fail(host.error());
    return remote_addon_rows(**host);
  }
  if (server->core == "Pumpkin") return pumpkin_rows(server->path);
  return jar_rows(server->path);
}

Result<std::string> toggle_addon(App& app, std::string id, std::string file_name, std::string kind) {
  // This first lookup only decides between remote and local; stopped_addon_file makes the local
  // checks itself.
  auto located = find_instance(id);
  if (!located) return fail(located.error());
  if (!is_local_server(*located)) return toggle_remote(app, *located, file_name, kind);
  auto found = stopped_addon_file(app, id, file_name, kind);
  if (!found) return fail(found.error());
  auto& [server, path] = *found;
  std::string new_name = toggled_addon_name(server.core, file_name);
  // Old and new name are both taken relative to this one descriptor, so the rename stays in the
  // checked folder even if its path changes meanwhile.
  auto folder = path.server.open_item(path.folder, O_RDONLY | O_DIRECTORY);
  if (!folder) return fail(msg::kCannotToggleAddon, msg::failure_reason(folder.error()));
  // never over a file that already carries the new name
  if (auto renamed = platform::rename_no_replace_at(folder->get(), file_name, folder->get(), new_name); !renamed)
    return fail(msg::kCannotToggleAddon, msg::failure_reason(renamed.error()));
  append_audit_entry(app, id, "모드", "애드온 상태 변경", file_name + " -> " + new_name);
  return new_name;
}

Result<> delete_addon(App& app, std::string id, std::string file_name, std::string kind) {
  auto located = find_instance(id);
  if (!located) return fail(located.error());
  if (!is_local_server(*located)) return delete_remote(app, *located, file_name, kind);
  auto found = stopped_addon_file(app, id, file_name, kind);
  if (!found) return fail(found.error());
  // A reference into `found`, which holds the opened server folder and so has to stay alive until
  // the move is done.
  auto& path = found->second;
  auto trash = server_trash_dir(id);
  if (!trash) return fail(trash.error());
  auto folder = path.server.open_item(path.folder, O_RDONLY | O_DIRECTORY);
  if (!folder) return fail(msg::kCannotMoveFile, msg::failure_reason(folder.error()));
  // a second deletion of the name in the same second takes the next free stamp
  auto moved = move_in_stamped(WholePlace{path.server.path(), path.folder.inside, folder->get(), file_name}, *trash,
                               file_name, unix_time_secs());
  if (!moved) return fail(msg::kCannotMoveFile, moved.error());
  append_audit_entry(app, id, "모드", "애드온 삭제", file_name);
  return {};
}

Result<> copy_into_addon_folder(const files::LocalFolder& root, std::string_view folder_name, const fs::path& source,
                               const std::string& name, const std::string& replaces, const fs::path& restore_folder,
                               uint64_t now_secs) {
  auto cannot = [&](std::string_view reason) { return fail(name + "을(를) 설치할 수 없어요: " + std::string(reason)); };
  // The target need not exist yet, so it is resolved with fresh() and not with existing() as for
  // listed files.
  auto target = root.fresh(std::string(folder_name) + "/" + name);
  if (!target) return fail(files::word(target.error(), files::kPlaceWords));
  // `dir` must outlive both put calls, because `place` carries only its raw descriptor.
  auto dir = root.open_parent(*target);
  if (!dir) {
    if (files::left_the_folder(dir.error())) return fail(std::string(files::kOutsideFile));
    return cannot(msg::failure_reason(dir.error()));
  }
  auto from = platform::open_file_at(AT_FDCWD, source.c_str(), true);
  if (!from) return cannot(msg::failure_reason(from.error()));
  // the installed file stays as it was until the new one is whole on the disk
  WholePlace place{root.path(), target->parent(), dir->get(), name};
  // A plain install ends here; `restore_folder` and `now_secs` matter only when an installed file
  // is being replaced.
  if (replaces.empty()) {
    if (auto put = put_file_whole(from->get(), place, 0644, true); !put) return cannot(put.error().reason);
    return {};
  }
  if (auto put = put_addon_in_place(from->get(), place, replaces, restore_folder, now_secs); !put)
    return cannot(put.error());
  return {};
}

}  // namespace ov::addons
