#pragma once
// A server folder on this computer, held open. Paths from outside are first
// resolved on the file system (links followed) and compared with the
// folder's canonical path component by component; what they lead to is then
// opened from the folder's descriptor along the link-free path that was
// checked (platform/open_beneath.hpp), so a link swapped in between cannot
// lead an open outside. Symbolic links stand for Windows junctions too.
//
//   auto folder = LocalFolder::open(server.path);          // NotFound: the text
//   auto item = folder->existing("plugins/Foo/config.yml"); // or PathError
//   auto fd = folder->open_file(*item);                     // or errno
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/relative_path.hpp"
#include "platform/open_beneath.hpp"

namespace ov::files {

// An item inside the folder, as checked.
struct LocalItem {
  std::filesystem::path path;  // canonical absolute path
  std::string inside;          // the same below the folder, "/"-separated; "" is the folder
  bool exists = true;          // false: a new item in an existing folder

  std::string name() const;    // the last component ("" for the folder)
  std::string parent() const;  // `inside` less its last component
};

class LocalFolder {
 public:
  // The folder resolved to its canonical form and opened; the error is the
  // system's text.
  static Result<LocalFolder> open(const std::filesystem::path& folder);

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // An existing item (links followed); Outside when it leads out of the
  // folder, NotFound when it is missing or a link's target is missing.
  std::expected<LocalItem, PathError> existing(std::string_view text) const;

  // An existing item as above, or a missing one whose parent folder exists
  // inside the folder (`exists` false). A dangling link is NotFound, never
  // something to write through.
  std::expected<LocalItem, PathError> fresh(std::string_view text) const;

  // The entry a path names itself, a link not followed: its parent folder
  // resolved (and checked) as above, the last component as written. For
  // operations on the entry (rename), after existing() checked the path.
  std::expected<LocalItem, PathError> entry(std::string_view text) const;

  // Opens a checked item beneath the folder; the error is the errno value
  // (ELOOP or EXDEV when a link appeared on the way since the check).
  std::expected<platform::UniqueFd, int> open_item(const LocalItem& item, int flags, mode_t mode = 0) const;
  // Opens a checked item to read it when it is a regular file, never
  // blocking on a FIFO or a device (platform::open_file_beneath): EISDIR for
  // a folder, ENXIO for any other kind that is not a file.
  std::expected<platform::UniqueFd, int> open_file(const LocalItem& item, struct stat* st = nullptr) const;
  // Opens the item's parent folder.
  std::expected<platform::UniqueFd, int> open_parent(const LocalItem& item) const;

 private:
  LocalFolder(std::filesystem::path path, platform::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::expected<LocalItem, PathError> inside_of(const std::filesystem::path& canonical, bool exists) const;

  std::filesystem::path path_;
  platform::UniqueFd fd_;
};

// An opened link swapped in since the check counts as leading outside.
inline bool left_the_folder(int error) { return error == ELOOP || error == EXDEV; }

}  // namespace ov::files
