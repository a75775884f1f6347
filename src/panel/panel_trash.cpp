#include <nlohmann/json.hpp>

#include "panel/panel_trash.hpp"

#include <chrono>
#include <set>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "files/instance_files.hpp"
#include "files/relative_path.hpp"
#include "panel/panel_rules.hpp"
#include "records/files.hpp"

namespace ov::panel::pfs {
namespace {

std::string index_path() { return std::string(kTrashFolder) + "/" + std::string(kTrashIndexName); }

std::string in_trash(std::string_view stored) { return std::string(kTrashFolder) + "/" + std::string(stored); }

std::string came_from(std::string_view path) {
  size_t first = path.find_first_not_of('/');
  if (first == std::string_view::npos) return {};
  size_t last = path.find_last_not_of('/');
  return std::string(path.substr(first, last - first + 1));
}

uint64_t now_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs > 0 ? static_cast<uint64_t>(secs) : 0;
}

// A stored name from outside, as a path inside the trash; never the index.
Result<std::string> checked_stored(std::string_view stored) {
  auto parts = files::check_relative_path(stored);
  if (!parts) return fail(std::string(parts.error() == files::PathError::Outside ? files::kOutsideFile : files::kBadPath));
  if (parts->size() == 1 && parts->front() == kTrashIndexName) return fail(std::string(files::kBadPath));
  // a panel's names are UTF-8 text; carried bytes that are not name none of them
  std::string joined = files::join_parts(*parts);
  if (!is_valid_utf8(joined)) return fail(std::string(files::kBadPath));
  return joined;
}

// How many names a move into the trash tries when each is taken meanwhile.
constexpr int kTrashNameTries = 5;

Result<std::set<std::string>> trash_names(const Api& api, const ServerRef& ref) {
  auto rows = api.list_files(ref, kTrashFolder);
  if (!rows) return fail(rows.error());
  std::set<std::string> names;
  for (const FileRow& row : *rows) names.insert(row.name);
  return names;
}

}  // namespace

Result<std::vector<FileRow>> list_dir(const Api& api, const ServerRef& ref, std::string_view folder) {
  return api.list_files(ref, folder);
}

Result<> rename_checked(const Api& api, const ServerRef& ref, std::string_view from, std::string_view to) {
  auto there = list_panel_dir_if_present(api, ref, to);
  if (!there) return fail(there.error());
  if (*there != ItemKind::Absent) return fail(std::string(files::kNameTaken));
  return api.rename_file(ref, from, to);
}

std::optional<TrashIndex> read_trash_index(const Api& api, const ServerRef& ref) {
  files::OwnFolderPaths own(kTrashFolder);
  auto text = api.read_file(ref, index_path());
  if (!text) {
    if (is_not_found_error(text.error())) return TrashIndex{};
    return std::nullopt;
  }
  json::Value parsed = json::Value::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  TrashIndex index;
  for (auto& [name, value] : parsed.items()) {
    if (!value.is_string()) return std::nullopt;
    index[name] = value.get<std::string>();
  }
  return index;
}

void write_trash_index(const Api& api, const ServerRef& ref, const TrashIndex& index) {
  json::Value value = json::Value::object();
  for (const auto& [name, from] : index) value[name] = from;
  files::OwnFolderPaths own(kTrashFolder);
  (void)api.write_file(ref, index_path(), value.dump(2, ' ', false, json::Value::error_handler_t::replace));
}

Result<std::string> move_to_trash(const Api& api, const ServerRef& ref, std::string_view path) {
  auto item = normalize_panel_item_path(path);
  if (!item) return fail(item.error());
  // the caller's path is checked: from here on the trash's own paths
  files::OwnFolderPaths own(kTrashFolder);
  auto trash = list_panel_dir_if_present(api, ref, kTrashFolder);
  if (!trash) return fail(trash.error());
  if (*trash == ItemKind::Absent) {
    if (auto made = api.create_folder(ref, "", kTrashFolder); !made) return fail(made.error());
  }
  // two items of one name in one second would share a stored name, and the
  // panel's rename would put one into or over the other; a name another app
  // took between the listing and the rename is passed over the same way
  std::set<std::string> taken;
  if (*trash == ItemKind::Folder) {
    auto names = trash_names(api, ref);
    if (!names) return fail(names.error());
    taken = std::move(*names);
  }
  uint64_t seconds = now_seconds();
  std::string stored;
  for (int attempt = 1;; ++attempt) {
    stored = std::to_string(seconds) + "-" + item->second;
    while (taken.contains(stored)) stored = std::to_string(++seconds) + "-" + item->second;
    auto moved = api.rename_file(ref, path, in_trash(stored));
    if (moved) break;
    auto now = trash_names(api, ref);
    if (!now || !now->contains(stored)) return fail(moved.error());
    if (attempt == kTrashNameTries) return fail(stored + "이(가) 휴지통에 벌써 있어서 옮기지 못했어요. 다시 해주세요.");
    taken = std::move(*now);
  }
  if (auto index = read_trash_index(api, ref)) {
    (*index)[stored] = came_from(path);
    write_trash_index(api, ref, *index);
  }
  return stored;
}

Result<std::vector<std::pair<FileRow, std::string>>> list_trash(const Api& api, const ServerRef& ref) {
  files::OwnFolderPaths own(kTrashFolder);
  std::vector<std::pair<FileRow, std::string>> out;
  auto trash = list_panel_dir_if_present(api, ref, kTrashFolder);
  if (!trash) return fail(trash.error());
  if (*trash != ItemKind::Folder) return out;
  auto rows = api.list_files(ref, kTrashFolder);
  if (!rows) return fail(rows.error());
  TrashIndex index = read_trash_index(api, ref).value_or(TrashIndex{});
  for (FileRow& row : *rows) {
    if (row.name == kTrashIndexName) continue;
    auto member = index.find(row.name);
    std::string from = member != index.end() ? member->second : trash_original_name(row.name);
    out.emplace_back(std::move(row), std::move(from));
  }
  return out;
}

std::vector<FileRow> list_addon_dir(const Api& api, const ServerRef& ref, std::string_view folder) {
  auto rows = api.list_files(ref, folder);
  if (!rows) return {};
  std::vector<FileRow> jars;
  for (FileRow& row : *rows)
    if (!row.directory && (row.name.ends_with(".jar") || row.name.ends_with(".jar.disabled")))
      jars.push_back(std::move(row));
  return jars;
}

Result<std::string> restore_from_trash(const Api& api, const ServerRef& ref, std::string_view stored_text) {
  auto stored = checked_stored(stored_text);
  if (!stored) return fail(stored.error());
  auto index = read_trash_index(api, ref);
  if (!index) return fail("휴지통 목록을 읽지 못했어요. 잠시 뒤 다시 해주세요.");
  auto member = index->find(*stored);
  std::string target = member != index->end() ? member->second : trash_original_name(*stored);
  // where the index says is the panel's word, checked as a caller's path is
  auto there = list_panel_dir_if_present(api, ref, target);
  if (!there) return fail(there.error());
  if (*there != ItemKind::Absent) return fail(target + " 자리에 이미 뭔가 있어요. 그것부터 치워주세요.");
  files::OwnFolderPaths own(kTrashFolder);
  if (auto moved = api.rename_file(ref, in_trash(*stored), target); !moved) return fail(moved.error());
  if (auto fresh = read_trash_index(api, ref)) {
    fresh->erase(*stored);
    write_trash_index(api, ref, *fresh);
  }
  return target;
}

Result<> delete_from_trash(const Api& api, const ServerRef& ref, std::string_view stored_text) {
  auto stored = checked_stored(stored_text);
  if (!stored) return fail(stored.error());
  files::OwnFolderPaths own(kTrashFolder);
  if (auto deleted = api.delete_files(ref, {in_trash(*stored)}); !deleted) return deleted;
  if (auto index = read_trash_index(api, ref)) {
    index->erase(*stored);
    write_trash_index(api, ref, *index);
  }
  return {};
}

Result<uint32_t> empty_trash(const Api& api, const ServerRef& ref) {
  auto listed = list_trash(api, ref);
  if (!listed) return fail(listed.error());
  if (listed->empty()) return 0u;
  files::OwnFolderPaths own(kTrashFolder);
  std::vector<std::string> paths{index_path()};
  for (const auto& [row, from] : *listed) paths.push_back(in_trash(row.name));
  if (auto deleted = api.delete_files(ref, paths); !deleted) return fail(deleted.error());
  return static_cast<uint32_t>(listed->size());
}

}  // namespace ov::panel::pfs
