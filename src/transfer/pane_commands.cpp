// Listing one pane, and making folders, renaming and deleting in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "platform/folders.hpp"
#include "platform/local_tree.hpp"
#include "platform/rename_no_replace.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/files.hpp"
#include "ssh/host_commands.hpp"
#include "ssh/sftp.hpp"
#include "transfer/pane_commands.hpp"
#include "transfer/panes.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// A marker, not a folder: list_local_pane answers it with the list of mounted roots.
constexpr std::string_view kDrivesPath = "::drives";
// Starts with a Korean particle, so it is joined straight onto the path or name, and the cause
// follows it.
constexpr std::string_view kCannotOpenFolder = "을(를) 열 수 없어요: ";
constexpr std::string_view kCannotMakeFolder = "폴더를 만들 수 없어요: ";
constexpr std::string_view kAlreadyThere = "이(가) 이미 있어요.";
constexpr std::string_view kCannotRename = "이름을 바꿀 수 없어요: ";
constexpr std::string_view kCannotDelete = "을(를) 지울 수 없어요: ";
constexpr std::string_view kShallowPlace = "이 자리에서는 지울 수 없어요. 더 안쪽 폴더에서 지워주세요.";


// Each root becomes a folder row with no size or time. The listing's own path stays empty, as it
// stands for no single folder.
Listing drive_listing() {
  Listing listing;
  for (const std::string& root : platform::mounted_roots())
    listing.entries.push_back(FileRow{root, true, 0, 0});
  return listing;
}

Result<Listing> list_local_pane(std::string path) {
  // The marker and an empty path mean different things: the marker is cleared to reach the drive
  // list, an empty path becomes the home folder. The `else` keeps a cleared marker from turning
  // into home.
  if (path == kDrivesPath) path.clear();
  else if (path.empty()) path = std::getenv("HOME") ? std::getenv("HOME") : "";
  // Also reached when HOME is unset or blank, so the pane then shows the drives instead of an
  // error.
  if (trim(path).empty()) return drive_listing();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return fail(path + std::string(kCannotOpenFolder) + msg::failure_reason(errno));
  Listing listing;
  // Borrowed from `dir`: closedir closes it, so it must not be closed separately.
  int fd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Looks the name up relative to the open folder, without following links: a link to a folder
    // is listed as a plain row, not as a directory. An entry that vanished since readdir is
    // skipped, and the rest are still listed.
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FileRow row;
    // Bytes that are not valid UTF-8 are replaced, so such a row's name can differ from the name
    // on disk.
    row.name = to_utf8_lossy(name);
    row.directory = S_ISDIR(info.st_mode);
    row.sizeBytes = row.directory ? 0 : static_cast<uint64_t>(info.st_size);
    // A time before 1970 is negative and would wrap to a huge unsigned number, so it becomes 0.
    row.modifiedAt = info.st_mtim.tv_sec > 0 ? static_cast<uint64_t>(info.st_mtim.tv_sec) : 0;
    listing.entries.push_back(std::move(row));
  }
  ::closedir(dir);
  sort_file_rows(listing.entries);
  // Taken before the next line moves `path` away.
  listing.parent = parent_of_path(path);
  listing.path = std::move(path);
  return listing;
}

// An empty path starts at the host's servers folder, made on first use.
Result<Listing> list_ssh_pane(const std::string& host_id, std::string path) {
  if (trim(path).empty()) {
    auto root = make_remote_root_folder(host_id);
    if (!root) return fail(root.error());
    path = std::move(*root);
  }
  auto rows = ssh_list_dir(host_id, "/", path);
  if (!rows) return fail(rows.error());
  Listing listing;
  listing.entries = std::move(*rows);
  listing.parent = parent_of_path(path);
  listing.path = std::move(path);
  return listing;
}

Result<Listing> list_panel_pane(const std::string& instance_id, std::string_view path) {
  auto target = panel_side_target(instance_id);
  if (!target) return fail(target.error());
  std::string folder = strip_panel_folder(path);
  auto rows = target->api.list_files(target->ref, folder);
  if (!rows) return fail(rows.error());
  Listing listing;
  listing.entries = std::move(*rows);
  sort_file_rows(listing.entries);
  // An empty folder is the panel's top, where no parent is set.
  if (!folder.empty()) {
    listing.parent = split_last_slash(folder).first;
  }
  listing.path = std::move(folder);
  return listing;
}

// The folder with "." and ".." resolved and "//" collapsed, counted in
// components: the root and one folder below it are too shallow to delete in.
bool deep_enough_to_delete(std::string_view folder) {
  // A relative path is refused outright, since its real depth cannot be told from the text.
  if (folder.empty() || folder.front() != '/') return false;
  std::vector<std::string_view> parts;
  size_t at = 0;
  // "/srv/mc" gives two parts and passes; "/srv/mc/.." drops back to one and is refused, as is
  // "/srv//.", whose empty and "." parts do not count.
  while (at <= folder.size()) {
    size_t next = folder.find('/', at);
    if (next == std::string_view::npos) next = folder.size();
    std::string_view part = folder.substr(at, next - at);
    if (part == "..") {
      // A ".." at the root stays at the root, as in a real path.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  return parts.size() >= 2;
}

// Succeeds only when connecting, running and the check of the output all do; the output text
// itself is dropped.
Result<> run_on_host(const std::string& host_id, const std::string& command) {
  auto connection = ssh_connect(host_id);
  if (!connection) return fail(connection.error());
  auto output = ssh_run(**connection, command);
  if (!output) return fail(output.error());
  auto checked = check_ssh_output(std::move(*output));
  if (!checked) return fail(checked.error());
  return {};
}

}  // namespace

Result<Listing> sftp_list(Side side, std::string path) {
  switch (side.kind) {
    case SideKind::Local: return list_local_pane(std::move(path));
    case SideKind::Panel: return list_panel_pane(side.id, path);
    case SideKind::Ssh: return list_ssh_pane(side.id, std::move(path));
  }
  // Reached only by a kind outside the three cases, as each of them returns.
  return fail("unknown side");
}

Result<> sftp_make_dir(Side side, std::string dir, std::string name) {
  // From here on the checked name is used, not the raw argument.
  auto checked = check_item_name(name);
  if (!checked) return fail(checked.error());
  if (auto allowed = check_pane_new_name(side, dir, *checked); !allowed) return allowed;
  if (side.kind == SideKind::Local) {
    // Makes one level only: a missing parent is an error, and so is a name already taken, by a
    // file or a folder. The umask may narrow the 0755.
    if (::mkdir(join_pane_path(dir, *checked).c_str(), 0755) != 0)
      return fail(std::string(kCannotMakeFolder) + msg::failure_reason(errno));
    return {};
  }
  if (side.kind == SideKind::Ssh) {
    auto connection = ssh_connect(side.id);
    if (!connection) return fail(connection.error());
    // Declared after the connection it runs over, so it is destroyed before it; keep this order.
    auto sftp = ssh_open_sftp(**connection);
    if (!sftp) return fail(sftp.error());
    auto made = (*sftp)->mkdir(join_pane_path(dir, *checked));
    if (!made) return fail(std::string(kCannotMakeFolder) + made.error());
    return {};
  }
  auto target = panel_side_target(side.id);
  if (!target) return fail(target.error());
  return target->api.create_folder(target->ref, strip_panel_folder(dir), *checked);
}

Result<> sftp_rename(Side side, std::string dir, std::string from, std::string to) {
  auto old_name = check_item_name(from);
  if (!old_name) return fail(old_name.error());
  auto new_name = check_item_name(to);
  if (!new_name) return fail(new_name.error());
  if (auto allowed = check_pane_new_name(side, dir, *new_name); !allowed) return allowed;
  if (side.kind == SideKind::Local) {
    std::string target = join_pane_path(dir, *new_name);
    struct stat info {};
    // lstat does not follow links, so even a broken link counts as taken. This check gives the
    // clear message; a name taken just after it is left to rename_no_replace. Renaming an item to
    // its own name is refused here too.
    if (::lstat(target.c_str(), &info) == 0) return fail(*new_name + std::string(kAlreadyThere));
    if (auto renamed = platform::rename_no_replace(join_pane_path(dir, *old_name), target); !renamed)
      return fail(std::string(kCannotRename) + msg::failure_reason(renamed.error()));
    return {};
  }
  if (side.kind == SideKind::Ssh) {
    auto connection = ssh_connect(side.id);
    if (!connection) return fail(connection.error());
    // a taken name is refused as on this computer's side, never moved into
    auto moved = ssh_move_unless_taken(**connection, join_pane_path(dir, *old_name), join_pane_path(dir, *new_name));
    if (!moved) return fail(moved.error());
    // Two levels of result: an error means the move could not be done, while false means the new
    // name is taken.
    if (!*moved) return fail(*new_name + std::string(kAlreadyThere));
    return {};
  }
  auto target = panel_side_target(side.id);
  if (!target) return fail(target.error());
  std::string folder = strip_panel_folder(dir);
  return target->api.rename_file(target->ref, join_panel_item(folder, *old_name), join_panel_item(folder, *new_name));
}

Result<> sftp_delete(Side side, std::string dir, std::vector<std::string> names) {
  // The names are checked together before anything is removed, so a refused name stops the whole
  // request with nothing deleted.
  auto checked = check_item_names(names);
  if (!checked) return fail(checked.error());
  if (side.kind == SideKind::Local) {
    for (const std::string& name : *checked) {
      std::error_code error;
      fs::path item = join_pane_path(dir, name);
      // symlink_status looks at the link itself, so a link to a folder is unlinked and the folder
      // it points to keeps its contents.
      if (fs::is_directory(fs::symlink_status(item, error))) error = platform::remove_tree(item);
      else if (::unlink(item.c_str()) != 0) error = std::error_code(errno, std::generic_category());
      // Stops at the first failure; the names before it are already gone.
      if (error) return fail(name + std::string(kCannotDelete) + msg::failure_reason(error.value()));
    }
    return {};
  }
  if (side.kind == SideKind::Ssh) {
    // Only for hosts: "rm -rf" asks nothing, so a folder such as "/" or "/home" is refused before
    // a connection is opened.
    if (!deep_enough_to_delete(dir)) return fail(std::string(kShallowPlace));
    std::string command = "rm -rf --";
    // Each path is quoted by itself, so "my world" stays one argument. All the names go into a
    // single command, and rm carries on with the others when one fails.
    for (const std::string& name : *checked) command += " " + shell_quote(join_pane_path(dir, name));
    return run_on_host(side.id, command);
  }
  auto target = panel_side_target(side.id);
  if (!target) return fail(target.error());
  std::string folder = strip_panel_folder(dir);
  // Paths are gathered first, so the panel gets one request for all the names.
  std::vector<std::string> paths;
  for (const std::string& name : *checked) paths.push_back(join_panel_item(folder, name));
  return target->api.delete_files(target->ref, paths);
}

}  // namespace ov
