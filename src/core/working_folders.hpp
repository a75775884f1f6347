#pragma once
// Long results built under a hidden working name beside their target and
// given their real name only once whole (an unzip, a copied server, added
// folders, an imported modpack), so that a job that fails or is killed
// leaves nothing half-made under a real name. Each job is recorded in the
// app's data folder before its folder is made, never in the folder it works
// in; the next start removes what a job of an earlier run left, and puts
// back every file an unfinished replacement had moved aside.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/open_beneath.hpp"

namespace ov {

// The start of every working name of these jobs; the file commands never
// reach such a name (files::is_app_working_name).
inline constexpr std::string_view kWorkingPrefix = ".ostrivelkane-part-";

// A step of a job reached (its kind, and the count of steps so far); a test
// build's call tool ends the process at a chosen one, as a kill -9 would.
using WorkingStepHook = void (*)(std::string_view job, int step);
void set_working_step_hook(WorkingStepHook hook);
void working_step(std::string_view job, int step);

class WorkingFolder {
 public:
  // Records the job, then makes its hidden folder in `parent_fd`, the folder
  // `parent` below `root` ("" for `root` itself, components joined with
  // "/"): where the next start looks for it again, never through a link.
  // A folder that cannot be made leaves its errno in errno.
  static Result<WorkingFolder> make(std::string_view job, const std::filesystem::path& root,
                                    const std::string& parent, int parent_fd);
  WorkingFolder(WorkingFolder&& other) noexcept;
  WorkingFolder& operator=(WorkingFolder&&) = delete;
  // Not named: taken away with all it holds, and its record with it.
  ~WorkingFolder();

  int fd() const { return fd_.get(); }
  int parent_fd() const { return parent_fd_.get(); }
  const std::string& name() const { return name_; }
  std::string_view job() const { return job_; }

  // Gives the folder `name` in its parent, never over anything there
  // (EEXIST when the name is taken); the job is done.
  std::expected<void, int> name_as(const std::string& name);

  // Moves the folder `inner` of this one out to `name` in the parent, never
  // over anything there (EEXIST when the name is taken). The job is not
  // done yet: until done(), the record names the folder by its identity,
  // and a job that goes (or a start after a kill) takes it away unless
  // what the job was for already holds it (recover_unfinished_jobs).
  std::expected<void, int> name_inner_as(const std::string& inner, const std::string& name);
  // What name_inner_as named is kept: the working folder and its record go.
  void done();

  // A move's copy in this folder (`inner`) is about to take `name` in the
  // parent while its source is still where the record then says: the
  // folder `parent` below `root`, entry `source`, with its device and
  // inode. A start after a kill that finds that very source still there
  // takes the copy it named away again: a move cut short leaves its source
  // alone, never two of it.
  struct MoveSource {
    std::filesystem::path root;
    std::string parent, name;
  };
  Result<> note_move(const MoveSource& source, int source_dir, const std::string& inner, const std::string& name);

  // Moves the files below `from` (a folder inside this one) into the folder
  // `target` (below the same root, on the same volume): each file that was
  // there is moved aside first and kept until every file is in; the folders
  // missing on the way are made. All of it or none of it: a failure puts
  // everything back, and so does the next start after a kill. Refused
  // before anything moves: a file whose place holds a folder, or a folder
  // whose place holds something else. A replaced file that cannot return
  // (its place taken meanwhile) is never erased: the folder and its record
  // stay for the next start. The number of files put.
  Result<size_t> replace_into(const std::string& from, const std::string& target);

 private:
  WorkingFolder() = default;
  // Writes the record anew, and keeps what it now holds: the job is the only
  // writer of its record, so it never reads it back.
  Result<> write_record(std::string text);
  std::string job_;
  std::filesystem::path record_;
  std::string record_text_;
  std::filesystem::path root_;
  std::string parent_, name_;
  platform::UniqueFd parent_fd_, fd_;
  bool named_ = false;
  // the folder name_inner_as moved out, and what it is
  std::string out_;
  dev_t out_dev_ = 0;
  ino_t out_ino_ = 0;
};

// Puts back into `name` of `to_dir` (a move's source that lost part of
// itself) what it lacks of the copy `copy` in `copy_dir`: each file written
// whole under a working name of the move's job (`job_name`, its working
// folder's) at the top of the source before it takes its own, nothing
// already there replaced, links kept as links, every file and folder on the
// disk before it returns. What a kill leaves of it goes at the next start.
// Errors are errno values.
std::expected<void, int> put_back_from_copy(int copy_dir, const std::string& copy, int to_dir, const std::string& name,
                                            std::string_view job_name);

// Whether a folder a job named with name_inner_as stays: held by what the
// job was for (a copied server by its registration), or no folder such a
// job names there at all.
using JobResultKept = bool (*)(std::string_view job, const std::filesystem::path& folder);

// Whether the folder a job's record names as its root is one the app looks
// after (a registered server's folder, the servers root, or inside one).
using JobPlaceLookedAfter = bool (*)(const std::filesystem::path& root);

// Every job an earlier run left unfinished: its replaced files put back
// (a file taken out again only when it is the very one that came in, by
// device and inode), its working folder (the very one it made) removed with
// all it holds, what it named and `kept` does not hold taken away, a
// move's copy whose source still stands where the record says taken back
// once the source has back from it what it lost (note_move; the working
// files of a put-back cut short taken away first), its record
// dropped; a record whose folder or source could not be settled stays for
// the start after. Outside the places `looked_after` names
// (none: every place), a record takes away its own working folder and that
// copy alone. A start-up
// step, run before anything answers.
void recover_unfinished_jobs(JobResultKept kept = nullptr, JobPlaceLookedAfter looked_after = nullptr);

}  // namespace ov
