#pragma once
// Files the app puts in place, whole or not at all: where a rename cannot
// do it (another disk, a copy in place of an older file) the bytes go under
// a working name in a recorded working folder beside the target
// (core/working_folders.hpp), are flushed to disk, and only then take the
// target's name. A failure leaves the target as it was; what a killed one
// left goes at the next start.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/working_folders.hpp"

namespace ov {

// Where a result goes: the open folder `dir_fd`, which is `parent` below
// `root` ("" for `root` itself, as WorkingFolder::make takes them), and its
// name there.
struct WholePlace {
  std::filesystem::path root;
  std::string parent;
  int dir_fd = -1;
  std::string name;
};

// Why a put failed: the errno when there is one (EEXIST: the name is taken)
// and the reason to say (the system's text, a full disk in the app's words).
struct PutFailure {
  int code = 0;
  std::string reason;
  // a move whose source could be neither removed whole nor put back whole:
  // its copy stands whole at the target and the source in part where it
  // was; `why` says why, for a caller that tells what is where in its words
  bool split = false;
  std::string why;
};

// A copy of the open file `source_fd`, read from where it stands, with
// `mode`; named over what has the name when `replace` (never over a folder),
// else never over anything.
std::expected<void, PutFailure> put_file_whole(int source_fd, const WholePlace& place, mode_t mode, bool replace);

// The same in two steps, for a caller with work between them (the file it
// replaces kept aside): the copy made whole, then named. One never named
// goes with its working folder.
class WholeCopy {
 public:
  // `place` (its folder's descriptor) must outlive the copy.
  static std::expected<WholeCopy, PutFailure> make(int source_fd, const WholePlace& place, mode_t mode);
  // The same of a plain file that stays where it is: on its own disk
  // another name for the very file (a hard link) where the disk takes one.
  static std::expected<WholeCopy, PutFailure> of_file(int source_fd, const WholePlace& place, mode_t mode);
  std::expected<void, PutFailure> name(bool replace);

 private:
  WholeCopy(WorkingFolder working, const WholePlace& place) : working_(std::move(working)), place_(place) {}
  WorkingFolder working_;
  WholePlace place_;
};

// Another name for the plain file `name` of `from_dir` (never through a
// link) at the place, never over anything there, the file keeping its own
// name too: the very file (a hard link) where one disk holds both and takes
// links, else a copy made whole. What keeps an old file for an undo while
// the new one takes its name.
std::expected<void, PutFailure> keep_file_whole(int from_dir, const std::string& name, const WholePlace& place);

// Moves the entry `from` (a file, a link, a folder with all it holds) to a
// free name: a rename on one disk; across disks a copy made whole first, and
// the source removed only once the copy has its name. What would stop the
// removal (a read-only disk, a folder without rights) refuses the move
// before anything is copied; a removal that fails part-way all the same
// gets the source back whole from the copy, which then goes: nothing moved.
// Only where that put-back fails too do both stay (PutFailure::split). A
// kill in between leaves the source alone: the next start puts back what
// it lost and takes the copy away again.
std::expected<void, PutFailure> move_entry_whole(const WholePlace& from, const WholePlace& place);

// The steps these report to working_step, as job "whole", numbered across
// the process: a copy made whole but not named yet, then named (its source
// still there when it is a move).
inline constexpr std::string_view kWholeJob = "whole";

}  // namespace ov
