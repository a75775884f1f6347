#include "platform/local_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/open_beneath.hpp"
#include "platform/rename_no_replace.hpp"

namespace ov::platform {

std::expected<std::vector<std::string>, int> entry_names_at(int fd) {
  int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return std::unexpected(errno);
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    int error = errno;
    ::close(copy);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  int error = errno;
  ::closedir(dir);
  if (error) return std::unexpected(error);
  return names;
}

std::expected<DeepWalk, int> DeepWalk::open(int dir_fd, const std::string& name, bool list) {
  DeepWalk walk;
  walk.list_ = list;
  if (auto entered = walk.enter_at(dir_fd, name); !entered) return std::unexpected(entered.error());
  return walk;
}

std::optional<std::string> DeepWalk::next() {
  Level& level = levels_.back();
  if (level.at == level.names.size()) return std::nullopt;
  return std::move(level.names[level.at++]);
}

std::expected<void, int> DeepWalk::enter(const std::string& name) { return enter_at(fd_.get(), name); }

std::expected<void, int> DeepWalk::enter_at(int dir_fd, const std::string& name) {
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  UniqueFd child(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  std::vector<std::string> names;
  if (list_) {
    auto listed = entry_names_at(fd);
    if (!listed) return std::unexpected(listed.error());
    names = std::move(*listed);
  }
  levels_.push_back({name, st.st_dev, st.st_ino, std::move(names), 0});
  fd_ = std::move(child);
  return {};
}

std::expected<std::string, int> DeepWalk::leave() {
  if (levels_.size() < 2) return std::unexpected(EINVAL);
  int fd = ::openat(fd_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  UniqueFd up(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  const Level& parent = levels_[levels_.size() - 2];
  // the folder was moved away from where the walk came down: stop rather than go astray
  if (st.st_dev != parent.dev || st.st_ino != parent.ino) return std::unexpected(ESTALE);
  std::string name = std::move(levels_.back().name);
  levels_.pop_back();
  fd_ = std::move(up);
  return name;
}

void DeepWalk::close() {
  fd_ = UniqueFd();
  levels_.clear();
}

TreeTally tally_tree_at(int dir_fd, const std::string& name,
                        const std::function<bool(std::string_view name, bool folder)>& leave_out,
                        uint64_t most_names) {
  TreeTally tally;
  auto walk = DeepWalk::open(dir_fd, name);
  if (!walk) return tally;
  for (uint64_t seen = 0;;) {
    auto child = walk->next();
    if (!child) {
      if (walk->depth() == 0 || !walk->leave()) return tally;
      continue;
    }
    if (++seen > most_names) {
      tally.complete = false;
      return tally;
    }
    struct stat st {};
    if (::fstatat(walk->folder(), child->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (leave_out && leave_out(*child, S_ISDIR(st.st_mode))) continue;
    if (S_ISREG(st.st_mode)) {
      ++tally.files;
      tally.bytes += static_cast<uint64_t>(st.st_size);
    }
    if (S_ISDIR(st.st_mode)) static_cast<void>(walk->enter(*child));
  }
}

namespace {

bool present_at(int dir_fd, const std::string& name, struct stat* st = nullptr) {
  struct stat own {};
  return ::fstatat(dir_fd, name.c_str(), st ? st : &own, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file's bytes under a working name beside `to_name`, which it takes only
// once whole and never over anything; 0 when the name was taken meanwhile
// and what holds it stays.
std::expected<uint64_t, int> put_file_whole_at(int source_fd, mode_t mode, int to_dir, const std::string& to_name,
                                               const TreeCopy& how) {
  static std::atomic<uint64_t> made{0};
  const std::string working = how.working_prefix + std::to_string(::getpid()) + "-" + std::to_string(++made);
  const int work_dir = how.working_dir >= 0 ? how.working_dir : to_dir;
  int out = ::openat(work_dir, working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) return std::unexpected(errno);
  UniqueFd target(out);
  auto drop = [&](int code) -> std::expected<uint64_t, int> {
    target = UniqueFd();
    ::unlinkat(work_dir, working.c_str(), 0);
    return std::unexpected(code);
  };
  if (auto copied = copy_file_bytes(source_fd, target.get()); !copied) return drop(copied.error());
  if (how.keep_modes) ::fchmod(target.get(), mode);
  if (how.sync) ::sync_file_range(target.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(target.release()) != 0) return drop(errno);
  if (auto named = rename_no_replace_at(work_dir, working, to_dir, to_name); !named) {
    bool kept = named.error() == EEXIST && how.skip_existing;
    auto dropped = drop(named.error());
    if (kept) return 0;
    return dropped;
  }
  if (how.on_file) how.on_file();
  return 1;
}

std::expected<uint64_t, int> copy_one_file(int from_dir, const std::string& name, const struct stat& st,
                                           int to_dir, const std::string& to_name, const TreeCopy& how) {
  if (how.skip_existing && present_at(to_dir, to_name)) return 0;
  // a FIFO or device swapped in since the look is skipped like one seen there
  auto in = open_file_at(from_dir, name.c_str(), false);
  if (!in) return not_a_file(in.error()) ? std::expected<uint64_t, int>(0) : std::unexpected(in.error());
  UniqueFd source = std::move(*in);
  mode_t mode = how.keep_modes ? (st.st_mode & 07777) : 0644;
  if (!how.working_prefix.empty()) return put_file_whole_at(source.get(), mode, to_dir, to_name, how);
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int out = ::openat(to_dir, to_name.c_str(), flags, mode);
  if (out < 0 && errno == EEXIST && how.replace_files) {
    // the entry there goes first, so a link in its place is replaced, not written through
    struct stat there{};
    if (::fstatat(to_dir, to_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode))
      return std::unexpected(EISDIR);
    if (::unlinkat(to_dir, to_name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(errno);
    out = ::openat(to_dir, to_name.c_str(), flags, mode);
  }
  if (out < 0) return std::unexpected(errno);
  UniqueFd target(out);
  if (auto copied = copy_file_bytes(source.get(), target.get()); !copied) return std::unexpected(copied.error());
  if (how.keep_modes) ::fchmod(target.get(), st.st_mode & 07777);
  // written back from now on, while the next files are copied; copy_tree_at waits for it
  if (how.sync) ::sync_file_range(target.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(target.release()) != 0) return std::unexpected(errno);
  if (how.on_file) how.on_file();
  return 1;
}

std::expected<void, int> copy_link(int from_dir, const std::string& name, const struct stat& st, int to_dir,
                                   const std::string& to_name) {
  std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
  ssize_t n = ::readlinkat(from_dir, name.c_str(), target.data(), target.size() - 1);
  if (n < 0) return std::unexpected(errno);
  target[static_cast<size_t>(n)] = 0;
  if (::symlinkat(target.data(), to_dir, to_name.c_str()) != 0) return std::unexpected(errno);
  return {};
}

// A folder of the target as the copy makes it: its mode is set once its
// entries are in, so a read-only folder can still be filled.
struct MadeFolder {
  bool made;
  mode_t mode;
};

std::expected<MadeFolder, int> make_target_folder(int to_dir, const std::string& to_name, const struct stat& st,
                                                  const TreeCopy& how, bool may_exist) {
  mode_t mode = how.keep_modes ? 0700 : 0755;
  if (::mkdirat(to_dir, to_name.c_str(), mode) == 0) return MadeFolder{true, st.st_mode & 07777};
  if (errno != EEXIST || !may_exist) return std::unexpected(errno);
  return MadeFolder{false, 0};
}

void finish_target_folder(int fd, const MadeFolder& folder, const TreeCopy& how) {
  if (folder.made && how.keep_modes) ::fchmod(fd, folder.mode);
}

// A folder copied with one walk down the source and one matching walk down
// the target, each holding one descriptor whatever the depth.
std::expected<uint64_t, int> copy_folder(int from_dir, const std::string& name, const struct stat& st, int to_dir,
                                         const std::string& to_name, const TreeCopy& how) {
  auto source = DeepWalk::open(from_dir, name);
  if (!source) return std::unexpected(source.error());
  auto top = make_target_folder(to_dir, to_name, st, how, !how.exclusive);
  if (!top) return std::unexpected(top.error());
  auto target = DeepWalk::open(to_dir, to_name, false);  // a link in the target's place is refused (ELOOP)
  if (!target) return std::unexpected(target.error());
  std::vector<MadeFolder> made{*top};
  uint64_t files = 0;
  for (;;) {
    if (auto child = source->next()) {
      if (how.leave_out && how.leave_out(*child)) continue;
      struct stat child_st{};
      if (::fstatat(source->folder(), child->c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(errno);
      if (S_ISLNK(child_st.st_mode)) {
        if (!how.keep_links || (how.skip_existing && present_at(target->folder(), *child))) continue;
        if (auto linked = copy_link(source->folder(), *child, child_st, target->folder(), *child); !linked)
          return std::unexpected(linked.error());
      } else if (S_ISREG(child_st.st_mode)) {
        auto copied = copy_one_file(source->folder(), *child, child_st, target->folder(), *child, how);
        if (!copied) return copied;
        files += *copied;
      } else if (S_ISDIR(child_st.st_mode)) {
        struct stat there {};
        if (how.skip_existing && present_at(target->folder(), *child, &there) && !S_ISDIR(there.st_mode)) continue;
        auto folder = make_target_folder(target->folder(), *child, child_st, how, true);
        if (!folder) return std::unexpected(folder.error());
        if (auto entered = source->enter(*child); !entered) return std::unexpected(entered.error());
        if (auto entered = target->enter(*child); !entered) return std::unexpected(entered.error());
        made.push_back(*folder);
      }
      // sockets, fifos and devices are no server files
      continue;
    }
    finish_target_folder(target->folder(), made.back(), how);
    made.pop_back();
    if (source->depth() == 0) break;
    if (auto left = source->leave(); !left) return std::unexpected(left.error());
    if (auto left = target->leave(); !left) return std::unexpected(left.error());
  }
  return files;
}

}  // namespace

std::expected<void, int> remove_tree_at(int dir_fd, const std::string& name) {
  if (::unlinkat(dir_fd, name.c_str(), 0) == 0) return {};
  if (errno != EISDIR && errno != EPERM) return std::unexpected(errno);
  auto walk = DeepWalk::open(dir_fd, name);
  if (!walk) return std::unexpected(walk.error());
  // read-only folders are emptied as well
  ::fchmod(walk->folder(), 0700);
  for (;;) {
    if (auto child = walk->next()) {
      if (::unlinkat(walk->folder(), child->c_str(), 0) == 0) continue;
      if (errno != EISDIR && errno != EPERM) return std::unexpected(errno);
      if (auto entered = walk->enter(*child); !entered) return entered;
      ::fchmod(walk->folder(), 0700);
      continue;
    }
    if (walk->depth() == 0) break;
    auto left = walk->leave();
    if (!left) return std::unexpected(left.error());
    if (::unlinkat(walk->folder(), left->c_str(), AT_REMOVEDIR) != 0) return std::unexpected(errno);
  }
  walk->close();  // the top's descriptor goes before the top
  if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(errno);
  return {};
}

std::error_code remove_tree(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name == "/") return std::error_code(EINVAL, std::generic_category());
  UniqueFd parent;
  if (slash != std::string::npos) {
    std::string up = slash == 0 ? "/" : text.substr(0, slash);
    int fd = ::open(up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::error_code() : std::error_code(errno, std::generic_category());
    parent = UniqueFd(fd);
  }
  auto removed = remove_tree_at(parent ? parent.get() : AT_FDCWD, name);
  if (!removed && removed.error() != ENOENT) return std::error_code(removed.error(), std::generic_category());
  return {};
}

std::expected<uint64_t, int> copy_tree_at(int from_dir, const std::string& name, int to_dir,
                                          const std::string& to_name, const TreeCopy& how) {
  struct stat st{};
  if (::fstatat(from_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  std::expected<uint64_t, int> copied = 0;
  if (S_ISLNK(st.st_mode)) {
    if (!how.keep_links || (how.skip_existing && present_at(to_dir, to_name))) return 0;
    if (auto linked = copy_link(from_dir, name, st, to_dir, to_name); !linked) return std::unexpected(linked.error());
  } else if (S_ISDIR(st.st_mode)) {
    copied = copy_folder(from_dir, name, st, to_dir, to_name, how);
  } else if (S_ISREG(st.st_mode)) {
    copied = copy_one_file(from_dir, name, st, to_dir, to_name, how);
  } else {
    return 0;  // sockets, fifos and devices are no server files
  }
  if (copied && how.sync)
    if (auto synced = sync_tree_at(to_dir, to_name); !synced) return std::unexpected(synced.error());
  return copied;
}

namespace {

// Opens an entry of a walk for a sync, never through a link and never
// waiting on what is no file or folder.
UniqueFd open_for_sync(int dir_fd, const std::string& name) {
  return UniqueFd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

namespace {

// One walk of a tree's files and folders: with `data`, each file's bytes
// written out and waited for; else each file and, once its entries are
// in, each folder synced.
std::expected<void, int> sync_walk(int dir_fd, const std::string& name, bool data) {
  auto sync_file = [data](int fd) {
    if (!data) return ::fsync(fd) == 0;
    // what sync_file_range could not write the fsync after it tells
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    return true;
  };
  UniqueFd top = open_for_sync(dir_fd, name);
  if (!top) return errno == ELOOP ? std::expected<void, int>() : std::unexpected(errno);
  struct stat st{};
  if (::fstat(top.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (S_ISREG(st.st_mode) && !sync_file(top.get())) return std::unexpected(errno);
    return {};
  }
  top = UniqueFd();
  auto walk = DeepWalk::open(dir_fd, name);
  if (!walk) return std::unexpected(walk.error());
  for (;;) {
    if (auto child = walk->next()) {
      UniqueFd fd = open_for_sync(walk->folder(), *child);
      if (!fd) {
        if (errno == ELOOP || errno == ENXIO) continue;  // a link, a socket: nothing of the copy's to wait for
        return std::unexpected(errno);
      }
      if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
      if (S_ISDIR(st.st_mode)) {
        fd = UniqueFd();
        if (auto entered = walk->enter(*child); !entered) return entered;
      } else if (S_ISREG(st.st_mode) && !sync_file(fd.get())) {
        return std::unexpected(errno);
      }
      continue;
    }
    // the folder's own entries, once its files are in
    if (!data && ::fsync(walk->folder()) != 0) return std::unexpected(errno);
    if (walk->depth() == 0) return {};
    if (auto left = walk->leave(); !left) return std::unexpected(left.error());
  }
}

}  // namespace

namespace {

// Whether a sync of the file system holding `fd` puts what was written
// there on the disk: a FUSE disk's program is never asked by one.
bool syncs_as_a_whole(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && fs.f_type != FUSE_SUPER_MAGIC;
}

std::expected<void, int> sync_file_system(int fd) {
  if (::syncfs(fd) != 0) return std::unexpected(errno);
  return {};
}

// Whether a folder's entries can be changed: a folder its owner is refused
// still can be, as the removal makes it writable first.
int refusal_of(int folder, bool owner_may) {
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0) return 0;
  int code = errno;
  struct stat st {};
  if (owner_may && code == EACCES && ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid()) return 0;
  return code;
}

}  // namespace

std::expected<void, int> sync_tree_at(int dir_fd, const std::string& name) {
  // One sync of the file system commits its journal once, however many files: an fsync per
  // file would commit it again and again, each time waiting behind whatever else writes there.
  if (syncs_as_a_whole(dir_fd)) return sync_file_system(dir_fd);
  // The files' bytes first, each waited for alone; then the fsyncs find them written.
  if (auto written = sync_walk(dir_fd, name, true); !written) return written;
  return sync_walk(dir_fd, name, false);
}

std::expected<void, int> sync_folders(std::initializer_list<int> folders) {
  if (folders.size() == 0) return {};
  if (syncs_as_a_whole(*folders.begin())) return sync_file_system(*folders.begin());
  for (int folder : folders)
    if (::fsync(folder) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> removable_tree_at(int dir_fd, const std::string& name) {
  // the top goes from this folder, which the removal leaves as it is
  if (int code = refusal_of(dir_fd, false)) return std::unexpected(code);
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  if (!S_ISDIR(st.st_mode)) return {};
  auto walk = DeepWalk::open(dir_fd, name);
  if (!walk) return std::unexpected(walk.error());
  if (int code = refusal_of(walk->folder(), true)) return std::unexpected(code);
  for (;;) {
    if (auto child = walk->next()) {
      if (!present_at(walk->folder(), *child, &st) || !S_ISDIR(st.st_mode)) continue;
      if (auto entered = walk->enter(*child); !entered) return entered;
      if (int code = refusal_of(walk->folder(), true)) return std::unexpected(code);
      continue;
    }
    if (walk->depth() == 0) return {};
    if (auto left = walk->leave(); !left) return std::unexpected(left.error());
  }
}

std::expected<void, int> move_entry_at(int from_dir, const std::string& name, int to_dir,
                                       const std::string& to_name) {
  auto renamed = rename_no_replace_at(from_dir, name, to_dir, to_name);
  if (renamed || renamed.error() != EXDEV) return renamed;
  TreeCopy how;
  how.keep_links = true;
  how.keep_modes = true;
  if (auto copied = copy_tree_at(from_dir, name, to_dir, to_name, how); !copied) {
    int error = copied.error();
    if (error != EEXIST) (void)remove_tree_at(to_dir, to_name);
    return std::unexpected(error);
  }
  if (auto removed = remove_tree_at(from_dir, name); !removed) return removed;
  return {};
}

std::expected<void, int> copy_file_bytes(int from_fd, int to_fd) {
  // on one file system the kernel copies the bytes itself, or shares them
  for (;;) {
    ssize_t n = ::copy_file_range(from_fd, nullptr, to_fd, nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    return std::unexpected(errno);
  }
  // across file systems it still moves them from page to page, never through this process
  for (;;) {
    ssize_t n = ::sendfile(to_fd, from_fd, nullptr, 1 << 30);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    return std::unexpected(errno);
  }
  constexpr size_t kBuffer = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kBuffer]);  // not cleared first: it is read into
  for (;;) {
    ssize_t n = ::read(from_fd, buffer.get(), kBuffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to_fd, buffer.get() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno);
      }
      done += w;
    }
  }
}

}  // namespace ov::platform
