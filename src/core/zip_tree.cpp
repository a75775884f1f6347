/*
 * Lists what lies beneath an open root as ZipSource items, depth first, with a stack of its own in
 * place of recursion. zip_add_path looks at one path and, for a folder, adds its entry and passes
 * on to zip_add_contents, which lists folders through read_tree_folder. Both append to the
 * caller's ZipTree, and a failure leaves in it what was added before. Paths are opened from
 * `root_fd`, which must stay open throughout. Folders below the top that vanish during the walk go
 * to `left_out` and do not stop it.
 */
#include "core/zip_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.hpp"
#include "platform/open_beneath.hpp"

namespace ov {
namespace {

// `st` is taken while the parent is listed; the type, size and mode that go into the archive come
// from it, not from a later look.
struct TreeChild {
  std::string name;
  struct stat st {};
};

// A folder being walked: its children as they were listed, and the next one.
struct TreeFrame {
  // `relative` is the path to open beneath the root, `name` the path inside the archive. With
  // "data/a" and "b", a child "x" is opened as "data/a/x" and stored as "b/x".
  std::string relative, name;
  std::vector<TreeChild> children;
  size_t next = 0;
};

std::string tree_join(const std::string& folder, std::string_view child) {
  // An empty folder adds no slash, so names at the top do not start with "/".
  return folder.empty() ? std::string(child) : folder + "/" + std::string(child);
}

bool is_skipped(const ZipTreeOptions& options, const struct stat& st) {
  // Inode numbers are unique only within one file system, so the device must match as well.
  return options.skip && options.skip->first == st.st_dev && options.skip->second == st.st_ino;
}

mode_t entry_mode(const ZipTreeOptions& options, const struct stat& st) {
  // The mask drops the file type but keeps the setuid, setgid and sticky bits along with the
  // permissions.
  if (options.keep_modes) return st.st_mode & 07777;
  return S_ISDIR(st.st_mode) ? 0755 : 0644;
}

// Opens the folder, reads every name and looks at each without following
// it, and closes the folder again before anything below it is opened.
std::expected<std::vector<TreeChild>, ZipTreeFailure> read_tree_folder(ZipTree& tree, int root_fd,
                                                                       const std::string& relative,
                                                                       const ZipTreeOptions& options) {
  auto fd = platform::open_beneath(root_fd, relative, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (!fd) return std::unexpected(ZipTreeFailure{relative, fd.error(), true});
  DIR* dir = ::fdopendir(fd->get());
  if (!dir) return std::unexpected(ZipTreeFailure{relative, errno, true});
  // From here the DIR owns the descriptor and closedir closes it. Released before fdopendir
  // succeeded it would leak; not released, it would be closed twice.
  fd->release();
  std::vector<TreeChild> children;
  int failed = 0;
  std::string failed_at;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // therefore cleared before every call, also on the paths that `continue`.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || (options.leave_out && options.leave_out(name))) {
      errno = 0;
      continue;
    }
    TreeChild child{std::string(name)};
    if (::fstatat(::dirfd(dir), e->d_name, &child.st, AT_SYMLINK_NOFOLLOW) != 0) {
      int code = errno;
      if (code == ENOENT) tree.left_out.push_back(tree_join(relative, name));
      else if (options.unreadable_entries_fail && !failed) {
        failed = code;
        failed_at = tree_join(relative, name);
      }
      errno = 0;
      continue;
    }
    children.push_back(std::move(child));
    errno = 0;
  }
  // Saved before closedir, which may change errno. A broken listing is reported ahead of a failed
  // entry.
  int listing = errno;
  ::closedir(dir);
  if (listing) return std::unexpected(ZipTreeFailure{relative, listing, true});
  if (failed) return std::unexpected(ZipTreeFailure{failed_at, failed, false});
  return children;
}

}  // namespace

std::expected<void, ZipTreeFailure> zip_add_contents(ZipTree& tree, int root_fd, const std::string& relative,
                                                     const std::string& name, const ZipTreeOptions& options) {
  auto top = read_tree_folder(tree, root_fd, relative, options);
  // Unlike a folder further down, the top one fails the call even when it is merely gone;
  // zip_add_path relies on this to take its entry back.
  if (!top) return std::unexpected(top.error());
  std::vector<TreeFrame> way;
  way.push_back({relative, name, std::move(*top)});
  while (!way.empty()) {
    TreeFrame& frame = way.back();
    if (frame.next == frame.children.size()) {
      way.pop_back();
      continue;
    }
    // `next` moves on before a subfolder is pushed, so the walk resumes at the following sibling
    // when that subfolder is done.
    TreeChild child = std::move(frame.children[frame.next++]);
    std::string child_relative = tree_join(frame.relative, child.name);
    std::string child_name = tree_join(frame.name, child.name);
    const struct stat& st = child.st;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
      tree.left_out.push_back(std::move(child_relative));
      continue;
    }
    // A skipped folder takes everything below it along, and is not named in `left_out`.
    if (is_skipped(options, st)) continue;
    ZipSource source;
    source.mode = entry_mode(options, st);
    if (S_ISREG(st.st_mode)) {
      source.name = std::move(child_name);
      source.relative = std::move(child_relative);
      source.size = static_cast<uint64_t>(st.st_size);
      tree.sources.push_back(std::move(source));
      continue;
    }
    // Listed before its own entry is added, so a folder that has vanished leaves no entry behind.
    auto children = read_tree_folder(tree, root_fd, child_relative, options);
    // Only the folder's own disappearance is forgiven; an entry inside it that could not be looked
    // at has `listing` false and ends the walk.
    if (!children) {
      // gone, or turned into a link, since its parent was read
      if (!children.error().listing || !platform::gone_since_listed(children.error().code))
        return std::unexpected(children.error());
      tree.left_out.push_back(std::move(child_relative));
      continue;
    }
    source.name = child_name + "/";
    // Copied, not moved, because the frame pushed below still needs the path.
    source.relative = child_relative;
    source.folder = true;
    tree.sources.push_back(std::move(source));
    // `frame` is not used past this point: the push may move it
    way.push_back({std::move(child_relative), std::move(child_name), std::move(*children)});
  }
  return {};
}

std::expected<void, ZipTreeFailure> zip_add_path(ZipTree& tree, int root_fd, const std::string& relative,
                                                 const std::string& name, const ZipTreeOptions& options) {
  // O_PATH gets a handle to look at without opening the file for reading, so a pipe does not block
  // here.
  auto fd = platform::open_beneath(root_fd, relative, O_PATH);
  struct stat st {};
  if (!fd || ::fstat(fd->get(), &st) != 0) {
    int code = fd ? errno : fd.error();
    if (!platform::gone_since_listed(code)) return std::unexpected(ZipTreeFailure{relative, code, false});
    tree.left_out.push_back(relative);
    return {};
  }
  if ((!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
    tree.left_out.push_back(relative);
    return {};
  }
  if (is_skipped(options, st)) return {};
  ZipSource source;
  source.mode = entry_mode(options, st);
  if (S_ISREG(st.st_mode)) {
    source.name = name;
    source.relative = relative;
    source.size = static_cast<uint64_t>(st.st_size);
    tree.sources.push_back(std::move(source));
    return {};
  }
  // Where the folder's entry goes, so that it can be dropped again if the folder proves to be
  // gone.
  size_t at = tree.sources.size();
  source.name = name + "/";
  source.relative = relative;
  source.folder = true;
  tree.sources.push_back(std::move(source));
  auto contents = zip_add_contents(tree, root_fd, relative, name, options);
  // Matches a failed listing of this very folder, which happens before anything below it is added;
  // cutting back to `at` then removes just its entry.
  if (!contents && contents.error().listing && contents.error().relative == relative &&
      platform::gone_since_listed(contents.error().code)) {
    // the folder went between the look and the listing
    tree.sources.resize(at);
    tree.left_out.push_back(relative);
    return {};
  }
  return contents;
}

}  // namespace ov
