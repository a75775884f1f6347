#pragma once
// What a process holds, as the system tells it: its working folder, its
// program file, the files it maps, its open files and the file locks held,
// each file known by its device and inode, never by a path's text.
#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/open_beneath.hpp"

namespace ov::platform {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

inline FileId file_id(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// One process, its entry held open so that a process id taken again
// meanwhile is never read as the same process. Every look answers none (or
// false) once the process is gone, or when it is not this user's to read.
class HeldProcess {
 public:
  static std::optional<HeldProcess> open(pid_t pid);

  pid_t pid() const { return pid_; }
  std::optional<FileId> working_folder() const;
  std::optional<FileId> program() const;
  // Whether a file of that name (a library) is mapped, also one deleted
  // since it was loaded (a runtime upgraded under a running program); none
  // when the process's memory is not this user's to read.
  std::optional<bool> maps_file_named(std::string_view name) const;
  // The first open file that `wanted` picks.
  std::optional<FileId> open_file(const std::function<bool(const FileId&)>& wanted) const;

 private:
  HeldProcess(pid_t pid, UniqueFd dir) : pid_(pid), dir_(std::move(dir)) {}
  pid_t pid_;
  UniqueFd dir_;
};

// A lock on a file, held now. `holder` is 0 where the system names none (a
// lock of an open file description).
struct FileLock {
  pid_t holder = 0;
  FileId file;
};

// Every lock held now; empty when the system does not tell.
std::vector<FileLock> file_locks();

}  // namespace ov::platform
