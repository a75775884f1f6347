#pragma once
// Whole trees under folders held open: removing, copying and moving them
// entry by entry from descriptors, never following a link on the way, so a
// link inside a tree (or one swapped in) cannot lead a step elsewhere.
// None holds a descriptor per level, so a tree of any depth is walked within
// a desktop's descriptor limit. Errors are errno values.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/open_beneath.hpp"

namespace ov::platform {

// The names in an open folder but "." and "..", in the order it gives them.
std::expected<std::vector<std::string>, int> entry_names_at(int dir_fd);

// A walk down a tree that holds one descriptor whatever the tree's depth:
// a folder's names are read when it is entered, and a folder is left upwards
// through "..", which must be the very folder the walk came down from (a
// tree moved away meanwhile ends it with ESTALE). Links are never entered.
class DeepWalk {
 public:
  // Starts in the folder `name` of `dir_fd` (never through a link). A walk
  // that does not `list` reads no names (next() has none): it only follows
  // another walk down and up, as a copy's target does.
  static std::expected<DeepWalk, int> open(int dir_fd, const std::string& name, bool list = true);

  int folder() const { return fd_.get(); }  // the folder the walk is in
  size_t depth() const { return levels_.size() - 1; }  // 0 at the top
  // The next name of the current folder, in listing order; none at its end.
  std::optional<std::string> next();
  // Into the folder `name` of the current folder.
  std::expected<void, int> enter(const std::string& name);
  // Back up into the parent folder; gives the name of the folder left.
  std::expected<std::string, int> leave();
  // Lets the descriptor go.
  void close();

 private:
  struct Level {
    std::string name;
    dev_t dev;
    ino_t ino;
    std::vector<std::string> names;
    size_t at;
  };
  DeepWalk() = default;
  std::expected<void, int> enter_at(int dir_fd, const std::string& name);

  UniqueFd fd_;
  std::vector<Level> levels_;
  bool list_ = true;
};

// What a walk down a folder finds: its regular files and their bytes.
struct TreeTally {
  uint64_t files = 0;
  uint64_t bytes = 0;
  bool complete = true;  // false: the walk stopped at its bound
};

// The names a tally looks at, at most: a folder holding more is no server
// folder a count or an estimate can serve.
inline constexpr uint64_t kMostTalliedNames = 4'000'000;

// Tallies the folder `name` of `dir_fd` (never through a link) to any depth.
// Links are never followed, special files never opened, and a folder that
// cannot be read counts nothing; an entry for which `leave_out` says so
// (its name, and whether it is a folder) counts nothing, nor does what is
// below it. The walk stops after `most_names` names. A top that cannot be
// opened tallies nothing.
TreeTally tally_tree_at(int dir_fd, const std::string& name,
                        const std::function<bool(std::string_view name, bool folder)>& leave_out,
                        uint64_t most_names = kMostTalliedNames);

// Removes `name` in `dir_fd`: a folder with everything in it, anything else
// (a link included) as one entry. Deep trees hold no descriptor per level.
std::expected<void, int> remove_tree_at(int dir_fd, const std::string& name);

// The same for a path, as std::filesystem::remove_all takes it: links on the
// way to the last component are followed, nothing there is no error. The
// error is the system's, as remove_all gives it.
std::error_code remove_tree(const std::filesystem::path& path);

struct TreeCopy {
  bool keep_links = false;   // copy links as links; else leave them out
  bool exclusive = true;     // the top must not exist yet (EEXIST)
  bool replace_files = false;  // a file already at the target is replaced, never written through
  // what is already at the target stays as it is: a file or a link there is
  // passed over, a folder gets what it lacks, and below anything else of a
  // folder's name nothing is copied
  bool skip_existing = false;
  // when not empty, each file is written under this prefix and a name of its
  // own beside its target and takes its name only once whole, never over
  // anything: no file stands cut short under its name
  std::string working_prefix;
  // with a working prefix, the folder (on the target's disk) every file is
  // written in before it takes its name, where the caller can find what a
  // kill left; -1 for beside each target
  int working_dir = -1;
  bool keep_modes = false;   // carry permission bits over
  // every file and folder on the disk before the copy returns: each file's
  // write-back is started as soon as it is copied, and at the end they are
  // waited for together (sync_tree_at)
  bool sync = false;
  std::function<void()> on_file;  // after each copied file
  // names below the top never copied, nor what they hold
  std::function<bool(std::string_view name)> leave_out;
};

// Copies `name` in `from_dir` to `to_name` in `to_dir`: a folder as a tree
// (merged into a folder already there unless `exclusive`), anything else as
// one file. Returns the number of files copied.
std::expected<uint64_t, int> copy_tree_at(int from_dir, const std::string& name, int to_dir,
                                          const std::string& to_name, const TreeCopy& how);

// Waits until `name` in `dir_fd` (a file, or a folder with every file and
// folder in it; links are never followed) is on the disk: one sync of the
// file system holding it, which waits behind no other writer's syncs as a
// sync of each file would, where that reaches the disk; on a FUSE disk,
// whose program such a sync never asks, each file and folder by itself.
// The first error a sync of the file system tells is one since `dir_fd`
// was opened: open it before the writes it is to vouch for.
std::expected<void, int> sync_tree_at(int dir_fd, const std::string& name);

// The same for what was written to the file system holding the open
// folders (renames in them included): one sync of that file system, or
// where that does not reach the disk, each folder given.
std::expected<void, int> sync_folders(std::initializer_list<int> folders);

// Whether `name` in `dir_fd` could be removed with all it holds, as far as
// can be told before trying (no link followed): `dir_fd` and every folder
// of the tree take changes to their entries (a read-only disk, a missing
// right, an immutable folder refuse). The errno of the first refusal; a
// disk that fails the removal itself anyway can only be found by trying.
std::expected<void, int> removable_tree_at(int dir_fd, const std::string& name);

// Moves an entry without ever replacing one at the target (EEXIST): a rename,
// or across file systems a copy that is then removed at its source. A copy
// that fails is taken away again, so the entry stays whole where it was.
std::expected<void, int> move_entry_at(int from_dir, const std::string& name, int to_dir,
                                       const std::string& to_name);

// Copies an open file's bytes to another open file from where each stands.
std::expected<void, int> copy_file_bytes(int from_fd, int to_fd);

}  // namespace ov::platform
