#include "files/browse.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/text.hpp"
#include "core/list_orders.hpp"
#include "files/instance_files.hpp"
#include "files/local_files.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "servers/instance_store.hpp"

namespace ov::files {
namespace {

constexpr PathWords kViewWords{kOutsideView, kNoSuchPlace};

// `path` with white space, then "/" and "\", trimmed at both ends.
std::string trimmed_folder(std::string_view path) {
  std::string text = trim(path);
  std::string_view rest = text;
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
  return std::string(rest);
}

Result<BrowsePage> browse_remote(App& app, const ServerInstance& server, std::string_view path) {
  auto files = files_for(app, server, "파일 목록 보기");
  if (!files) return fail(files.error());
  auto rows = (*files)->list_dir(path);
  if (!rows) return fail(rows.error());
  bool panel = (*files)->place() == Place::Panel;
  std::string folder = trimmed_folder(path);
  BrowsePage page;
  for (FileRow& row : *rows) {
    if (panel && row.name == kRemoteTrashName) continue;
    BrowseEntry entry;
    entry.path = child_path(folder, row.name);
    entry.isDir = row.directory;
    entry.sizeBytes = row.sizeBytes;
    entry.editable = !row.directory && is_text_by_extension(row.name);
    entry.modifiedAt = row.modifiedAt;
    entry.itemCount = kNotCounted;
    entry.name = std::move(row.name);
    page.entries.push_back(std::move(entry));
  }
  page.total = page.entries.size();
  return page;
}

}  // namespace

Result<BrowsePage> list_local_folder_page(const LocalFolder& folder, const LocalItem& target,
                                          std::optional<uint32_t> offset, std::optional<uint32_t> limit) {
  auto dir = folder.open_item(target, O_RDONLY | O_DIRECTORY);
  if (!dir) {
    if (dir.error() == ENOTDIR) return fail(std::string(kNotAFolder));
    if (left_the_folder(dir.error())) return fail(std::string(kOutsideView));
    if (dir.error() == ENOENT) return fail(std::string(kNoSuchPlace));
    return fail(os_error(dir.error()));
  }
  platform::UniqueFd counting(::fcntl(dir->get(), F_DUPFD_CLOEXEC, 0));
  auto listed = list_folder(std::move(*dir), kHiddenPrefix);
  if (!listed) return fail(listed.error());

  std::vector<BrowseEntry> entries;
  entries.reserve(listed->size());
  for (ListedEntry& e : *listed) {
    BrowseEntry entry;
    entry.path = child_path(target.inside, e.name);
    entry.isDir = e.directory;
    entry.sizeBytes = e.size;
    entry.editable = !e.directory && is_text_by_extension(e.name);
    entry.modifiedAt = e.modified_at;
    entry.name = std::move(e.name);
    entries.push_back(std::move(entry));
  }
  sort_browse_entries(entries);

  BrowsePage page;
  page.total = entries.size();
  page.offset = std::min<uint64_t>(offset.value_or(0), page.total);
  uint32_t length = std::clamp<uint32_t>(limit.value_or(kBrowsePage), 1, kBrowsePage);
  page.entries = browse_page_slice(std::move(entries), page.offset, length);
  for (BrowseEntry& entry : page.entries)
    if (entry.isDir && counting) entry.itemCount = count_entries(counting.get(), entry.name);
  return page;
}

Result<BrowsePage> browse_server_files(App& app, std::string id, std::string path, std::optional<uint32_t> offset,
                                       std::optional<uint32_t> limit) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) != Place::Local) return browse_remote(app, *server, path);

  auto folder = LocalFolder::open(server->path);
  if (!folder) return fail("서버 폴더를 찾을 수 없어요: ", folder.error());
  LocalItem target{folder->path(), "", true};
  if (!trimmed_folder(path).empty()) {
    auto item = folder->existing(path);
    if (!item) return fail(word(item.error(), kViewWords));
    target = std::move(*item);
  }
  return list_local_folder_page(*folder, target, offset, limit);
}

}  // namespace ov::files
