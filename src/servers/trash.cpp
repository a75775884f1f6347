/*
 * Takes servers off the list, keeps the folders of local ones in a trash, and restores or deletes
 * them later. Folders move by rename, while a JSON record remembers where each came from and the
 * settings it had. The instance list, the trash record and the folder on disk must agree, so the
 * operations that change them hold the instance lock, and a move is undone when the server list
 * cannot be updated after it. Deletion first checks that the recorded path has the shape and place
 * of a trashed folder.
 */
#include "servers/trash.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"
#include "panel/panel_store.hpp"
#include "platform/local_tree.hpp"
#include "platform/rename_no_replace.hpp"
#include "servers/import_folder.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "servers/stopped_guard.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kBesideTrash = ".ostrivelkane-trash";

// A rename that never replaces what is already at the target.
Result<> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (auto renamed = platform::rename_no_replace(from, to); !renamed) return fail(msg::failure_reason(renamed.error()));
  return {};
}

// Empty when the app's data folder is unknown; move_to_trash then uses the folder beside the
// server instead.
std::optional<fs::path> app_trash_dir() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "trash";
}

// Only an item of the application's own trash folders whose name carries the
// entry's id may be deleted; a stored path anywhere else is never followed.
bool deletable(const TrashEntry& entry) {
  fs::path item = fs::path(entry.trashPath).lexically_normal();
  std::string name = item.filename().native();
  // The name must be this prefix followed by digits alone. With the prefix "a1-", "a1-1700000000"
  // passes, while "a1-" and "a1-17x" do not.
  std::string prefix = instance_folder_name(entry.id) + "-";
  if (entry.id.empty() || !name.starts_with(prefix) || name.size() == prefix.size()) return false;
  if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::error_code ec;
  // Links in the parent are resolved before it is compared, so a path that only looks as if it lay
  // in a trash folder is judged by where it really leads. The last part is not resolved here;
  // callers test it with is_real_folder.
  fs::path parent = fs::canonical(item.parent_path(), ec);
  if (ec) return false;
  if (parent.filename() == kBesideTrash) return true;
  auto own = app_trash_dir();
  // If the app's trash folder cannot be resolved, canonical gives an empty path, which never
  // equals the parent, so the answer is false.
  return own && fs::canonical(*own, ec) == parent;
}

// A folder there, not a link to one.
bool is_real_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

void remove_entry(std::vector<ServerInstance>& list, std::string_view id) {
  std::erase_if(list, [&](const ServerInstance& s) { return s.id == id; });
}

// Takes the instance lock itself, so trash_instance calls it before locking. An id that is not on
// the list is no error: the list is saved unchanged.
Result<> drop_from_list(App& app, const std::string& id, std::string_view action, std::string_view detail) {
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  remove_entry(*list, id);
  if (auto saved = save_instances(*list); !saved) return saved;
  append_audit_entry(app, id, "서버", action, detail);
  return {};
}

// Tries the app's own trash first and falls back to a trash folder beside the server. A rename
// cannot cross file systems, so a server on another disk than the app's data normally ends up in
// the second one. Returns the folder's new place, which the caller needs for the record and for
// undoing the move.
Result<fs::path> move_to_trash(App& app, const ServerInstance& server) {
  fs::path folder = server.path;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail("서버 폴더를 찾을 수 없어요.");
  fs::path clean = folder.lexically_normal();
  // A trailing slash leaves an empty file name: "/srv/a/" becomes "/srv/a" here, otherwise the
  // parent below would be the server folder itself. The root "/" stays "/" and is refused by the
  // next check.
  if (clean.filename().empty()) clean = clean.parent_path();
  if (!clean.has_relative_path()) return fail(std::string(msg::kNoServerFolderParent));
  fs::path parent = clean.parent_path();
  // Linux lets a running server's files move; the process table is asked
  // again just before the folder goes.
  if (auto stopped = ensure_instance_stopped(app, server.id); !stopped) return fail(stopped.error());

  if (auto own = app_trash_dir()) {
    fs::create_directories(*own, ec);
    if (!ec) {
      fs::path target = *own / msg::trashed_folder_name(server.id, unix_time_secs());
      // A failure here is not reported; the folder has not moved and the place beside it is tried
      // next.
      if (rename_no_replace(clean, target)) return target;
    }
  }
  fs::path beside = parent / kBesideTrash;
  fs::create_directories(beside, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  fs::path target = beside / msg::trashed_folder_name(server.id, unix_time_secs());
  if (auto moved = rename_no_replace(clean, target); !moved)
    return fail(msg::kCannotTrashServerFolder, moved.error());
  return target;
}

}  // namespace

Result<fs::path> instance_trash_path() { return store_path("instance-trash.json"); }

// A missing file means an empty trash, but one that cannot be read or parsed is an error. Treating
// it as empty would let the next save drop the records of folders still in the trash.
Result<std::vector<TrashEntry>> load_instance_trash() {
  auto path = instance_trash_path();
  if (!path) return fail(path.error());
  auto text = read_store_file(*path, "휴지통 기록을 읽을 수 없어요: ");
  if (!text) return fail(text.error());
  if (!*text) return std::vector<TrashEntry>{};
  auto list = json::parse_json<std::vector<TrashEntry>>(**text);
  if (!list) return fail("휴지통 기록 형식이 형식이 맞지 않아요: ", list.error());
  return list;
}

Result<> save_instance_trash(const std::vector<TrashEntry>& list) {
  auto path = instance_trash_path();
  if (!path) return fail(path.error());
  // Runs before the write, with a test of whether the text already stored parses as a trash list.
  // If this step fails, the old file is not overwritten.
  if (auto kept = keep_if_unparseable(*path, [](std::string_view text) {
        return bool(json::parse_json<std::vector<TrashEntry>>(text));
      });
      !kept)
    return fail("휴지통 기록을 저장할 수 없어요: ", kept.error());
  if (auto written = write_file_atomically(*path, json::to_pretty(list)); !written)
    return fail("휴지통 기록을 저장할 수 없어요: ", written.error());
  return {};
}

// This folder lies in the data folder of one server and is created on demand; the trash for whole
// servers is a different one.
Result<fs::path> server_trash_dir(std::string_view id) {
  auto dir = instance_data_dir(id);
  if (!dir) return fail(dir.error());
  fs::path trash = *dir / "trash";
  std::error_code ec;
  fs::create_directories(trash, ec);
  if (ec) return fail("휴지통 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  return trash;
}

// Panel servers, SSH servers and linked folders only leave the list, and no trash entry is made
// for them. For other servers the folder moves first, then the list is saved, then the trash
// record, so a failed list save can still be answered by moving the folder back.
Result<> trash_instance(App& app, std::string id) {
  // A panel server is only hidden: it keeps running on its panel.
  if (auto panel = find_panel_instance(id); panel && *panel) {
    if (auto hidden = panel::hide_panel_server((*panel)->panelHost, (*panel)->panelServer); !hidden) return hidden;
    return drop_from_list(app, id, "목록에서 제거 (패널)", "패널의 서버는 그대로예요.");
  }
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return stopped;
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  const ServerInstance& server = *found;

  // nothing on the host is touched; ensure_instance_stopped asked the host
  if (is_ssh_server(server)) return drop_from_list(app, id, "목록에서 제거 (SSH)", server.path);
  if (server.linked) return drop_from_list(app, id, "목록에서 제거 (폴더는 그대로)", server.path);

  auto held = lock_instances();
  // read before anything moves: a folder the trash cannot record would be
  // lost to the app
  auto trash = load_instance_trash();
  if (!trash) return fail(trash.error());
  auto list = load_instances();
  if (!list) return fail(list.error());
  auto moved = move_to_trash(app, server);
  if (!moved) return fail(moved.error());
  remove_entry(*list, id);
  if (auto saved = save_instances(*list); !saved) {
    // still on the list: its folder goes back
    if (auto back = rename_no_replace(*moved, server.path); !back)
      return fail(saved.error() + " " + msg::folder_stayed_at(path_text(*moved), back.error()));
    return saved;
  }
  // The whole server record is stored in the entry, so restoring brings back its settings and id
  // and not just its folder.
  trash->push_back({server.id, server.name, server.path, path_text(*moved), unix_time_secs(), server});
  return save_instance_trash(*trash);
}

Result<std::vector<TrashEntry>> list_trash_instances() {
  auto list = load_instance_trash();
  if (!list) return list;
  sort_trashed_instances_newest_first(*list);
  return list;
}

// The folder goes back first and the server is registered after that; the trash entry is erased
// last, because undoing the move still needs both of its paths.
Result<InstanceView> restore_trash_instance(App& app, std::string id) {
  auto held = lock_instances();
  auto trash = load_instance_trash();
  if (!trash) return fail(trash.error());
  auto entry = std::find_if(trash->begin(), trash->end(), [&](const TrashEntry& e) { return e.id == id; });
  if (entry == trash->end()) return fail("휴지통 서버를 찾을 수 없어요.");
  std::error_code ec;
  if (!is_real_folder(entry->trashPath)) return fail("휴지통의 서버 폴더를 찾을 수 없어요.");
  // symlink_status does not follow links, so even a dangling link at the original place counts as
  // occupied.
  if (fs::exists(fs::symlink_status(entry->originalPath, ec))) return fail("원래 위치에 같은 이름의 폴더가 있어 복원할 수 없어요.");
  if (auto moved = rename_no_replace(entry->trashPath, entry->originalPath); !moved)
    return fail("서버 폴더를 복원할 수 없어요: ", moved.error());

  // Wrapped in a lambda so that each way registering can fail reaches the single undo step below.
  auto registered = [&]() -> Result<ServerInstance> {
    auto list = load_instances();
    if (!list) return fail(list.error());
    ServerInstance server;
    if (entry->instance) {
      // The stored record keeps its old id, so both the id and the folder must be free on the
      // current list. An entry without a record is registered anew from its folder.
      server = *entry->instance;
      server.path = entry->originalPath;
      if (std::any_of(list->begin(), list->end(), [&](const ServerInstance& s) { return s.id == server.id; }))
        return fail("같은 서버가 이미 목록에 있어요.");
      if (registered_at(*list, entry->originalPath)) return fail("이 폴더는 이미 등록되어 있어요.");
      list->push_back(server);
    } else {
      auto added = add_registration(*list, entry->originalPath);
      if (!added) return fail(added.error());
      server = std::move(*added);
    }
    if (auto saved = save_instances(*list); !saved) return fail(saved.error());
    return server;
  }();
  if (!registered) {
    // not on the list: the folder goes back where its trash entry finds it
    if (auto back = rename_no_replace(entry->originalPath, entry->trashPath); !back)
      return fail(registered.error() + " " + msg::folder_stayed_at(entry->originalPath, back.error()));
    return fail(registered.error());
  }
  trash->erase(entry);
  if (auto saved = save_instance_trash(*trash); !saved) return fail(saved.error());
  return instance_view(app, std::move(*registered));
}

// Returns the entries that remain. An id that is not in the trash is no error, so asking twice
// gives the same list.
Result<std::vector<TrashEntry>> purge_trash_instance(App& app, std::string id) {
  auto held = lock_instances();
  auto trash = load_instance_trash();
  if (!trash) return trash;
  auto entry = std::find_if(trash->begin(), trash->end(), [&](const TrashEntry& e) { return e.id == id; });
  if (entry == trash->end()) return trash;
  // Copied because erasing invalidates the iterator, and the path and name are still needed.
  TrashEntry gone = *entry;
  trash->erase(entry);
  // an entry whose folder is not the app's to delete only leaves the list
  bool deletes = deletable(gone) && is_real_folder(gone.trashPath);
  // Files go before the record is saved: if removal fails, the stored entry remains and the purge
  // can be tried again.
  if (deletes) {
    std::error_code ec = platform::remove_tree(gone.trashPath);
    if (ec) return fail(gone.name + "을(를) 삭제할 수 없어요: " + msg::failure_reason(ec.value()));
  }
  if (auto saved = save_instance_trash(*trash); !saved) return fail(saved.error());
  if (deletes) append_audit_entry(app, id, "서버", "휴지통에서 지움", gone.name + "의 파일을 영영 삭제했어요.");
  return trash;
}

// Entries that are not deletable or whose folder is gone leave the record without being counted as
// deleted. The result is the number of entries the trash held: with five entries, three deleted
// and two skipped, it returns 5 while the audit entry says 3.
Result<usize> empty_trash(App& app) {
  auto held = lock_instances();
  auto trash = load_instance_trash();
  if (!trash) return fail(trash.error());
  std::vector<std::string> failures;
  std::vector<TrashEntry> kept;
  usize deleted = 0;
  for (const TrashEntry& entry : *trash) {
    if (!deletable(entry) || !is_real_folder(entry.trashPath)) continue;
    std::error_code ec = platform::remove_tree(entry.trashPath);
    if (ec) {
      failures.push_back(entry.name + "(" + msg::failure_reason(ec.value()) + ")");
      // A failed removal may still have taken the folder itself away; only an entry with a folder
      // left is worth keeping for another try.
      if (is_real_folder(entry.trashPath)) kept.push_back(entry);
    } else {
      ++deleted;
    }
  }
  if (!failures.empty()) {
    if (auto saved = save_instance_trash(kept); !saved) return fail(saved.error());
    std::string joined;
    for (const std::string& f : failures) joined += (joined.empty() ? "" : ", ") + f;
    return fail("일부를 삭제하지 못했어요: " + joined);
  }
  if (auto saved = save_instance_trash({}); !saved) return fail(saved.error());
  if (deleted > 0)
    append_audit_entry(app, "", "서버", "휴지통 비움", std::to_string(deleted) + "개의 서버 파일을 영영 삭제했어요.");
  return trash->size();
}

}  // namespace ov
