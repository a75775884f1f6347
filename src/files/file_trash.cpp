#include "files/file_trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/guarded.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "core/whole_moves.hpp"
#include "files/file_audit.hpp"
#include "files/instance_files.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_trash.hpp"
#include "platform/local_tree.hpp"
#include "servers/instance_store.hpp"
#include "servers/stopped_guard.hpp"
#include "servers/trash.hpp"
#include "ssh/trash.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using platform::entry_names_at;
using platform::remove_tree_at;
using platform::UniqueFd;

// A trash folder held open.
struct OpenTrash {
  fs::path path;
  UniqueFd fd;
};

Result<OpenTrash> open_trash(std::string_view id) {
  auto path = server_trash_dir(id);
  if (!path) return fail(path.error());
  int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(msg::failure_reason(errno));
  return OpenTrash{std::move(*path), UniqueFd(fd)};
}

// One entry of the trash named by a stored value: its folder held open and
// its own name. A value of several parts names something inside a trashed
// folder; that folder is reached without following any link.
struct TrashEntryAt {
  std::string stored;  // the value's plain parts joined with "/"
  std::string parent;  // the folder it lies in, below the trash
  UniqueFd folder;
  std::string name;
};

// A stored value's plain parts: one name, or a path inside a trashed folder.
std::expected<std::vector<std::string>, std::string> stored_parts(std::string_view stored) {
  auto parts = check_relative_path(stored);
  if (!parts) return std::unexpected(word(parts.error(), kFileWords));
  // the index is no item of its own
  if (parts->size() == 1 && parts->front() == kTrashIndexName) return std::unexpected(std::string(kBadPath));
  return std::move(*parts);
}

std::expected<TrashEntryAt, std::string> trash_entry_at(const OpenTrash& trash, std::string_view stored,
                                                        std::string_view failed) {
  auto parts = stored_parts(stored);
  if (!parts) return std::unexpected(parts.error());
  TrashEntryAt at;
  at.stored = path_in_path(join_parts(*parts));
  at.name = parts->back();
  at.parent = join_parts(*parts, parts->size() - 1);
  auto folder = platform::open_beneath(trash.fd.get(), at.parent, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::unexpected(std::string(failed) + msg::failure_reason(folder.error()));
  at.folder = std::move(*folder);
  return at;
}

std::string came_from_of(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

constexpr std::string_view kCannotRecordTrash = "휴지통 목록에 적을 수 없어서 옮기지 않았어요: ";
constexpr std::string_view kTrashIndexUnparsed = "휴지통 목록이 형식이 맞지 않아요.";

std::string occupied(std::string_view place) {
  return std::string(place) + " 자리에 이미 뭔가 있어요. 그것부터 치워주세요.";
}

// The refusal of an emptying that left items behind: the count erased, and
// the first few that stayed with their reasons.
std::string not_all_erased(uint32_t erased, const std::vector<std::string>& stayed) {
  constexpr size_t kNamed = 3;
  std::string named;
  for (size_t i = 0; i < stayed.size() && i < kNamed; ++i) named += (i ? ", " : "") + stayed[i];
  if (stayed.size() > kNamed) named += ", …";
  return "휴지통을 다 비우지 못했어요. " + std::to_string(erased) + "개는 지웠지만 " + std::to_string(stayed.size()) +
         "개는 남았어요: " + named;
}

// The index of an SSH server's trash without `stored`, when it can be read.
void forget_ssh_trash_member(const ServerInstance& server, const std::string& stored) {
  auto index = ssh_load_trash_index(server.remoteHost, server.path);
  if (!index) return;
  index->erase(stored);
  ssh_save_trash_index(server.remoteHost, server.path, *index);
}

Result<std::string> restore_ssh_trash(App& app, const ServerInstance& server, std::string_view stored) {
  if (auto stopped = ensure_instance_stopped(app, server.id); !stopped) return fail(stopped.error());
  auto parts = stored_parts(stored);
  if (!parts) return fail(parts.error());
  // without the index the place is unknown: the top folder would be a guess
  auto index = ssh_load_trash_index(server.remoteHost, server.path);
  if (!index) return fail("휴지통 목록을 읽지 못했어요. 잠시 뒤 다시 해주세요.");
  std::string key = join_parts(*parts);
  auto member = index->find(key);
  std::string place = member != index->end() ? member->second : trash_original_name(key);
  auto moved = ssh_restore_trash_item(server.remoteHost, server.path, *parts, place);
  if (!moved) return fail(moved.error());
  if (!*moved) return fail(occupied(place));
  forget_ssh_trash_member(server, key);
  audit_file_change(app, server.id, "휴지통에서 복원", Place::Local, place);
  return place;
}

Result<> delete_ssh_trash(App& app, const ServerInstance& server, std::string_view stored) {
  auto parts = stored_parts(stored);
  if (!parts) return fail(parts.error());
  if (auto removed = ssh_delete_trash_item(server.remoteHost, server.path, *parts); !removed) return removed;
  std::string key = join_parts(*parts);
  forget_ssh_trash_member(server, key);
  audit_file_change(app, server.id, "휴지통에서 삭제", Place::Local, trash_original_name(key));
  return {};
}

}  // namespace

Result<TrashIndex> load_trash_index(const fs::path& trash) {
  auto text = read_store_file(trash / std::string(kTrashIndexName), "휴지통 목록을 읽을 수 없어요: ");
  if (!text) return fail(text.error());
  TrashIndex index;
  if (!*text) return index;
  index.readable = false;
  auto value = json::Value::parse(**text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return index;
  for (const auto& [key, member] : value.items()) {
    if (!member.is_string()) return TrashIndex{false, {}};
    index.members[key] = member.get<std::string>();
  }
  index.readable = true;
  return index;
}

Result<> save_trash_index(const fs::path& trash, const std::map<std::string, std::string>& members) {
  json::Value value = json::Value::object();
  for (const auto& [key, from] : members) value[key] = from;
  return write_file_atomically(trash / std::string(kTrashIndexName),
                               value.dump(2, ' ', false, json::Value::error_handler_t::replace));
}

std::unique_lock<std::mutex> lock_trash_index(std::string_view server_id) {
  static KeyedLocks<std::string> locks;
  return std::unique_lock(locks.of(std::string(server_id)));
}

Result<std::string> trash_local_item(const ServerInstance& server, std::string_view path) {
  // the entry the path names moves: a link as the link, never what it leads to
  auto target = resolve_local_entry(server, path, kTouchWords);
  if (!target) return fail(target.error());
  std::string name = target->item.name();
  if (name.empty()) return fail("이름을 읽을 수 없어요.");
  auto trash = open_trash(server.id);
  if (!trash) return fail(trash.error());
  auto parent = target->folder.open_parent(target->item);
  if (!parent) {
    if (left_the_folder(parent.error())) return fail(std::string(kOutsideTouch));
    return fail("휴지통으로 이동할 수 없어요: ", msg::failure_reason(parent.error()));
  }
  auto held = lock_trash_index(server.id);
  // read before the move: an item the index cannot record would come back to a guess
  auto index = load_trash_index(trash->path);
  if (!index) return fail(index.error());
  // one that does not parse cannot take a member without losing the others'
  if (!index->readable) return fail(std::string(kCannotRecordTrash) + std::string(kTrashIndexUnparsed));
  // two items of one name in one second: the next free second's name, so
  // that nothing already in the trash is replaced or merged into
  uint64_t stamp = unix_time_secs();
  bool recorded = false;
  auto refuse = [&](std::string text) -> Result<std::string> {
    if (recorded) (void)save_trash_index(trash->path, index->members);  // the member of nothing goes again
    return fail(std::move(text));
  };
  for (int tries = 0;; ++tries, ++stamp) {
    std::string stored = std::to_string(stamp) + "-" + name;
    struct stat st {};
    bool taken = ::fstatat(trash->fd.get(), stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken && tries < 1000) continue;
    if (taken) return refuse(std::string(msg::kCannotMoveToTrash) + msg::failure_reason(EEXIST));
    // the index and the caller name it as a path carries it
    std::string key = name_in_path(stored);
    // the member is written before the move: a kill between the two leaves
    // a member of no item, which nothing lists
    auto members = index->members;
    members[key] = came_from_of(path);
    if (auto written = save_trash_index(trash->path, members); !written)
      return refuse(std::string(kCannotRecordTrash) + written.error());
    recorded = true;
    // from another disk the item is copied whole first, and leaves its place
    // only once the copy has its name
    WholePlace from{target->folder.path(), target->item.parent(), parent->get(), target->item.name()};
    auto moved = move_entry_whole(from, WholePlace{trash->path, "", trash->fd.get(), stored});
    if (moved) return key;
    // the whole copy lists where it came from, beside what stayed of the item
    if (moved.error().split) return fail(msg::trashed_copy_and_part_left(moved.error().why));
    if (moved.error().code == EEXIST && tries < 1000) continue;
    return refuse(std::string(msg::kCannotMoveToTrash) + moved.error().reason);
  }
}

Result<> trash_server_path(App& app, std::string id, std::string path) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto files = files_for(app, *server, "휴지통으로 이동");
  if (!files) return fail(files.error());
  if (auto stored = (*files)->trash(path); !stored) return fail(stored.error());
  audit_file_change(app, id, "휴지통으로 이동", (*files)->place(), path);
  return {};
}

Result<std::vector<TrashFile>> list_server_trash(App&, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::vector<TrashFile> rows;
  auto newest_first = [&] {
    std::stable_sort(rows.begin(), rows.end(), [](const TrashFile& a, const TrashFile& b) { return a.at > b.at; });
  };
  if (place_of(*server) == Place::Ssh) {
    for (auto& [row, from] : ssh_list_trash(server->remoteHost, server->path)) {
      TrashFile file = trash_file_row(row.name, {{row.name, from}}, row.sizeBytes, row.directory);
      if (file.at == 0) file.at = row.modifiedAt;
      rows.push_back(std::move(file));
    }
    newest_first();
    return rows;
  }
  if (place_of(*server) == Place::Panel) {
    auto target = panel::resolve_panel_target(*server);
    if (!target) return fail(target.error());
    auto listed = panel::pfs::list_trash(target->api, target->ref);
    if (!listed) return fail(listed.error());
    for (auto& [row, from] : *listed) {
      TrashFile file = trash_file_row(row.name, {{row.name, from}}, row.sizeBytes, row.directory);
      if (file.at == 0) file.at = row.modifiedAt;
      rows.push_back(std::move(file));
    }
    newest_first();
    return rows;
  }
  auto trash = open_trash(id);
  if (!trash) return fail(trash.error());
  auto index = load_trash_index(trash->path);
  if (!index) return fail(index.error());
  UniqueFd tallied(::fcntl(trash->fd.get(), F_DUPFD_CLOEXEC, 0));
  auto entries = list_folder(std::move(trash->fd), {}, true);
  if (!entries) return fail(entries.error());
  for (ListedEntry& entry : *entries) {
    // an item on its way in from another disk is no item yet
    if (entry.name == kTrashIndexName || is_app_working_name(entry.name)) continue;
    // a folder's row gives the bytes of what it holds
    uint64_t size = entry.directory && tallied ? platform::tally_tree_at(tallied.get(), entry.name, nullptr).bytes
                                               : entry.size;
    TrashFile row = trash_file_row(name_in_path(entry.name), index->members, size, entry.directory);
    row.name = to_utf8_lossy(trash_original_name(entry.name));
    rows.push_back(std::move(row));
  }
  newest_first();
  return rows;
}

Result<std::string> restore_server_trash(App& app, std::string id, std::string stored) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Ssh) return restore_ssh_trash(app, *server, stored);
  if (place_of(*server) == Place::Panel) {
    if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
    auto target = panel::resolve_panel_target(*server);
    if (!target) return fail(target.error());
    auto place = panel::pfs::restore_from_trash(target->api, target->ref, stored);
    if (!place) return fail(place.error());
    audit_file_change(app, id, "휴지통에서 복원", Place::Panel, *place);
    return place;
  }
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  constexpr std::string_view kCannotRestore = "되돌릴 수 없어요: ";
  auto trash = open_trash(id);
  if (!trash) return fail(trash.error());
  auto held = lock_trash_index(id);
  auto entry = trash_entry_at(*trash, stored, kCannotRestore);
  if (!entry) return fail(entry.error());
  auto index = load_trash_index(trash->path);
  if (!index) return fail(index.error());
  auto member = index->members.find(entry->stored);
  std::string place = member != index->members.end() ? member->second : trash_original_name(entry->stored);

  auto target = resolve_local_new_item(*server, place, kPlaceWords);
  if (!target) return fail(target.error());
  if (target->item.exists) return fail(occupied(place));
  auto parent = target->folder.open_parent(target->item);
  if (!parent) {
    if (left_the_folder(parent.error())) return fail(std::string(kOutsideFile));
    return fail(kCannotRestore, msg::failure_reason(parent.error()));
  }
  // the place is claimed by the move itself, so an item that turned up
  // after the look above is never replaced
  WholePlace back{target->folder.path(), target->item.parent(), parent->get(), target->item.name()};
  if (auto moved = move_entry_whole(WholePlace{trash->path, entry->parent, entry->folder.get(), entry->name}, back);
      !moved) {
    // what stayed in the trash lists as the item did
    if (moved.error().split) return fail(msg::restored_copy_and_part_left(moved.error().why));
    if (moved.error().code == EEXIST) return fail(occupied(place));
    return fail(kCannotRestore, moved.error().reason);
  }
  // the item is back: a member the write could not drop names nothing, and nothing lists it
  if (index->readable) {
    index->members.erase(entry->stored);
    (void)save_trash_index(trash->path, index->members);
  }
  audit_file_change(app, id, "휴지통에서 복원", Place::Local, place);
  return place;
}

Result<> delete_server_trash(App& app, std::string id, std::string stored) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Ssh) return delete_ssh_trash(app, *server, stored);
  if (place_of(*server) == Place::Panel) {
    auto target = panel::resolve_panel_target(*server);
    if (!target) return fail(target.error());
    if (auto deleted = panel::pfs::delete_from_trash(target->api, target->ref, stored); !deleted) return deleted;
    audit_file_change(app, id, "휴지통에서 삭제", Place::Panel, trash_original_name(stored));
    return {};
  }
  constexpr std::string_view kCannotDelete = "지울 수 없어요: ";
  auto trash = open_trash(id);
  if (!trash) return fail(trash.error());
  auto held = lock_trash_index(id);
  auto entry = trash_entry_at(*trash, stored, kCannotDelete);
  if (!entry) return fail(entry.error());
  auto index = load_trash_index(trash->path);
  if (!index) return fail(index.error());
  if (auto removed = remove_tree_at(entry->folder.get(), entry->name); !removed)
    return fail(kCannotDelete, msg::failure_reason(removed.error()));
  if (index->readable) {
    index->members.erase(entry->stored);
    (void)save_trash_index(trash->path, index->members);  // as after a restore
  }
  audit_file_change(app, id, "휴지통에서 삭제", Place::Local, trash_original_name(entry->stored));
  return {};
}

Result<uint32_t> empty_server_trash(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Ssh) {
    // the count is what the listing held before the erasing
    auto erased = static_cast<uint32_t>(ssh_list_trash(server->remoteHost, server->path).size());
    if (auto emptied = ssh_empty_trash(server->remoteHost, server->path); !emptied) return fail(emptied.error());
    audit_file_change(app, id, "휴지통 비움", Place::Local, std::to_string(erased) + "개");
    return erased;
  }
  if (place_of(*server) == Place::Panel) {
    auto target = panel::resolve_panel_target(*server);
    if (!target) return fail(target.error());
    auto erased = panel::pfs::empty_trash(target->api, target->ref);
    if (!erased) return fail(erased.error());
    audit_file_change(app, id, "휴지통 비움", Place::Panel, std::to_string(*erased) + "개");
    return erased;
  }
  auto trash = open_trash(id);
  if (!trash) return fail(trash.error());
  // an item on its way in has its member written: it goes with the rest
  auto held = lock_trash_index(id);
  auto names = entry_names_at(trash->fd.get());
  if (!names) return fail(msg::failure_reason(names.error()));
  uint32_t erased = 0;
  std::vector<std::string> stayed;  // each with the reason it stayed
  for (const std::string& name : *names) {
    auto removed = remove_tree_at(trash->fd.get(), name);
    if (name == kTrashIndexName) continue;
    if (removed) ++erased;
    else stayed.push_back(to_utf8_lossy(name) + " (" + msg::failure_reason(removed.error()) + ")");
  }
  // what was erased is gone for good, whatever stayed: it is recorded
  if (erased > 0 || stayed.empty())
    audit_file_change(app, id, "휴지통 비움", Place::Local, std::to_string(erased) + "개");
  // an item that stays is never reported as an emptied trash
  if (!stayed.empty()) return fail(not_all_erased(erased, stayed));
  return erased;
}

}  // namespace ov::files
