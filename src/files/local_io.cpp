/*
 * Does descriptor-based work on a local server folder: listing, counting, reading, saving whole
 * files, renaming and making folders. Operations on a checked LocalItem first open its parent
 * through LocalFolder::open_parent, then act on the last component with the *at calls, so the path
 * is not walked again from the root. Listing goes through visit_folder, which filters names and
 * hands each entry to a callback. Errors leave as system text from the listing and reading
 * functions, and as errno values from those that change the folder.
 */
#include "files/local_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "core/working_folders.hpp"
#include "platform/rename_no_replace.hpp"

namespace ov::files {
namespace {

// Closes the stream on every return path. Since fdopendir takes over the descriptor on success,
// closedir closes that too; a manual close is right just when fdopendir failed.
struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) ::closedir(dir);
  }
};

bool dot_entry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// write may take fewer bytes than asked, so the rest is retried: 10 bytes of which 4 were taken
// leave a view of the last 6. On false, errno still holds the reason and part of the bytes may be
// written.
bool write_all_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Result<> visit_folder(int dir_fd, std::string_view hidden_prefix, const std::function<void(const dirent&)>& visit,
                      bool every_name) {
  // A duplicate is opened as the stream because closedir would otherwise close the caller's
  // descriptor.
  int own = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return fail(msg::failure_reason(errno));
  DirCloser dir{::fdopendir(own)};
  if (!dir.dir) {
    // Saved first, since close may change errno.
    int error = errno;
    ::close(own);
    return fail(msg::failure_reason(error));
  }
  ::rewinddir(dir.dir);  // the position is shared with the caller's descriptor
  while (true) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each round because the previous visit call may have left a value in it.
    errno = 0;
    dirent* entry = ::readdir(dir.dir);
    if (!entry) {
      if (errno != 0) return fail(msg::failure_reason(errno));
      return {};
    }
    if (dot_entry(entry->d_name)) continue;
    std::string_view name = entry->d_name;
    if (!hidden_prefix.empty() && name.starts_with(hidden_prefix)) continue;
    if (!every_name && !is_valid_utf8(name)) continue;
    // The entry belongs to the stream and may be overwritten by the next readdir, so a visitor
    // must copy what it keeps.
    visit(*entry);
  }
}

Result<std::vector<ListedEntry>> list_folder(platform::UniqueFd dir_fd, std::string_view hidden_prefix,
                                             bool every_name) {
  int fd = dir_fd.get();
  std::vector<ListedEntry> out;
  auto listed = visit_folder(fd, hidden_prefix, [&](const dirent& entry) {
    struct stat st {};
    // An entry deleted between readdir and this look is skipped rather than failing the whole
    // listing. For a link, the size is that of the link itself, not of its target.
    if (::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    ListedEntry row;
    row.name = entry.d_name;
    row.directory = S_ISDIR(st.st_mode);
    row.size = row.directory ? 0 : static_cast<uint64_t>(st.st_size);
    row.modified_at = seconds_of(st);
    out.push_back(std::move(row));
  }, every_name);
  if (!listed) return fail(listed.error());
  return out;
}

uint64_t count_entries(int parent_fd, const std::string& name) {
  // O_NOFOLLOW with O_DIRECTORY makes a link or a plain file fail to open, so both count as 0.
  int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DirCloser dir{::fdopendir(fd)};
  if (!dir.dir) {
    ::close(fd);
    return 0;
  }
  uint64_t count = 0;
  while (dirent* entry = ::readdir(dir.dir))
    if (!dot_entry(entry->d_name)) ++count;
  return count;
}

Result<std::string> read_to_end(int fd) { return read_whole_fd(fd); }

std::expected<void, int> replace_file(const LocalFolder& folder, const LocalItem& item, std::string_view bytes) {
  auto parent = folder.open_parent(item);
  if (!parent) return std::unexpected(parent.error());
  std::string name = item.name();
  if (name.empty()) return std::unexpected(EISDIR);
  // Used for a new file. It is set by fchmod below, so the process umask does not reduce it.
  mode_t mode = 0644;
  struct stat old {};
  bool had_old = ::fstatat(parent->get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (had_old) {
    // A folder cannot be replaced by a file. A link, or any other entry that is not a regular
    // file, gives ELOOP, which left_the_folder counts as leading outside.
    if (!S_ISREG(old.st_mode)) return std::unexpected(S_ISDIR(old.st_mode) ? EISDIR : ELOOP);
    mode = old.st_mode & 07777;
  }
  // written whole in a working folder of its own, recorded in the app's data
  // before it is made: a kill mid-save leaves nothing the next start does
  // not take away, and a name there of the same shape is never taken for it
  errno = 0;
  auto working = WorkingFolder::make("save", folder.path(), item.parent(), parent->get());
  if (!working) return std::unexpected(errno != 0 ? errno : EIO);
  // Created as 0600 so that other users cannot read the contents before the final mode is set.
  int fd = ::openat(working->fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno);
  platform::UniqueFd out(fd);
  if (!write_all_bytes(fd, bytes)) return std::unexpected(errno);
  // only root may give the file back to another owner; others keep it theirs
  if (had_old) static_cast<void>(::fchown(fd, old.st_uid, old.st_gid));
  // The mode is set after fchown because changing the owner can clear the set-user-ID and
  // set-group-ID bits. The data is flushed before the rename, so the name does not come to point
  // at contents still unwritten after a crash.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return std::unexpected(errno);
  // Released from its owner first so it is closed just once, and closed by hand because close can
  // still report a write error.
  if (::close(out.release()) != 0) return std::unexpected(errno);
  // The rename swaps the name in one step: a reader sees either the old file or the new one, never
  // a half-written one.
  if (::renameat(working->fd(), name.c_str(), parent->get(), name.c_str()) != 0) return std::unexpected(errno);
  ::fsync(parent->get());
  working->done();
  return {};
}

std::expected<void, int> rename_beneath(const LocalFolder& folder, const LocalItem& from, const LocalItem& to) {
  // The server folder itself has no parent inside to rename it from; rename_server_path turns this
  // EBUSY into a bad path.
  if (from.inside.empty() || to.inside.empty()) return std::unexpected(EBUSY);
  auto from_parent = folder.open_parent(from);
  if (!from_parent) return std::unexpected(from_parent.error());
  auto to_parent = folder.open_parent(to);
  if (!to_parent) return std::unexpected(to_parent.error());
  return platform::rename_no_replace_at(from_parent->get(), from.name(), to_parent->get(), to.name());
}

std::expected<void, int> make_folder_beneath(const LocalFolder& folder, const LocalItem& item) {
  if (item.inside.empty()) return std::unexpected(EEXIST);
  auto parent = folder.open_parent(item);
  if (!parent) return std::unexpected(parent.error());
  if (::mkdirat(parent->get(), item.name().c_str(), 0755) != 0) return std::unexpected(errno);
  return {};
}

// A negative time cast to unsigned would become a huge number, so times before 1970 are held at 0.
uint64_t seconds_of(const struct stat& st) { return st.st_mtim.tv_sec > 0 ? static_cast<uint64_t>(st.st_mtim.tv_sec) : 0; }

}  // namespace ov::files
