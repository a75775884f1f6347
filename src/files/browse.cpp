#include "files/browse.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "files/folder_order.hpp"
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
  // a host's folder reached through a link out of the server folder reads as the local one does
  if (!rows && (*files)->place() == Place::Ssh && rows.error() == kOutsideFile) return fail(std::string(kOutsideView));
  if (!rows) return fail(rows.error());
  std::string folder = trimmed_folder(path);
  BrowsePage page;
  for (FileRow& row : *rows) {
    // the place's own file trash, which the trash tab shows
    if (row.name == kRemoteTrashName) continue;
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

// The rows of `order` from `start`, at most `length`, each looked at now.
// `strict`: nothing when one of them (or, for a page past the end, any
// entry) cannot be looked at or is no longer of the kind the reading gave;
// otherwise such a row is left out or shown as it is now.
std::optional<std::vector<BrowseEntry>> page_rows(int dir_fd, const FolderOrder& order, std::string_view inside,
                                                  size_t start, size_t length, bool strict) {
  size_t end = start + std::min(length, order.rows.size() - start);
  std::vector<BrowseEntry> page;
  page.reserve(end - start);
  struct stat st {};
  for (size_t i = start; i < end; ++i) {
    const FolderOrder::Row& row = order.rows[i];
    std::string name(order.name(row));
    bool looked = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (strict && (!looked || S_ISDIR(st.st_mode) != row.directory)) return std::nullopt;
    if (!looked) continue;
    BrowseEntry entry;
    // the name as it can be shown; the path as the other commands take it back
    entry.path = path_in_path(child_path(inside, name));
    entry.isDir = S_ISDIR(st.st_mode);
    entry.sizeBytes = entry.isDir ? 0 : static_cast<uint64_t>(st.st_size);
    entry.editable = !entry.isDir && is_text_by_extension(name);
    entry.modifiedAt = seconds_of(st);
    if (entry.isDir) entry.itemCount = count_entries(dir_fd, name);
    entry.name = to_utf8_lossy(name);
    page.push_back(std::move(entry));
  }
  if (strict && start == end && !order.rows.empty()) {
    std::string first(order.name(order.rows.front()));
    if (::fstatat(dir_fd, first.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  }
  return page;
}

}  // namespace

FolderOrders& browse_folder_orders() {
  static FolderOrders orders;
  return orders;
}

Result<BrowsePage> list_local_folder_page(const LocalFolder& folder, const LocalItem& target,
                                          std::optional<uint32_t> offset, std::optional<uint32_t> limit) {
  auto dir = folder.open_item(target, O_RDONLY | O_DIRECTORY);
  if (!dir) {
    if (dir.error() == ENOTDIR) return fail(std::string(kNotAFolder));
    if (left_the_folder(dir.error())) return fail(std::string(kOutsideView));
    if (dir.error() == ENOENT) return fail(std::string(kNoSuchPlace));
    return fail(msg::failure_reason(dir.error()));
  }
  int fd = dir->get();
  uint32_t length = std::clamp<uint32_t>(limit.value_or(kBrowsePage), 1, kBrowsePage);
  auto look = look_at_folder(fd);
  std::string key = target.path.string();

  // A first page reads the folder afresh; later pages go on with the order
  // it read while the folder stands as it stood then.
  std::shared_ptr<const FolderOrder> order;
  if (offset.value_or(0) > 0 && look) order = browse_folder_orders().find(key, look->stamp);
  if (!order) {
    auto read = read_folder_order(fd, kHiddenPrefix, false);
    if (!read) return fail(read.error());
    order = std::make_shared<const FolderOrder>(std::move(*read));
    if (look && look->settled) browse_folder_orders().keep(key, look->stamp, order);
  }

  BrowsePage page;
  page.total = order->rows.size();
  page.offset = std::min<uint64_t>(offset.value_or(0), page.total);
  auto entries = page_rows(fd, *order, target.inside, page.offset, length, true);
  if (!entries) {
    // An entry went or changed its kind since the reading, or cannot be
    // looked at: every entry is looked at, and those that cannot be are
    // left out of the order as well.
    auto careful = read_folder_order(fd, kHiddenPrefix, true);
    if (!careful) return fail(careful.error());
    page.total = careful->rows.size();
    page.offset = std::min<uint64_t>(offset.value_or(0), page.total);
    entries = page_rows(fd, *careful, target.inside, page.offset, length, false);
  }
  page.entries = std::move(*entries);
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
