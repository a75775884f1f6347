#pragma once
// The working names our writes leave on an SSH host while they run ("." +
// name + ".uploading" beside a target, the folders a folder upload made on
// the way, and a server upload's archive and the hidden folder it is
// unpacked into). A job records them in the data folder before it writes, never
// judging by what a server folder holds: a file there of such a name may be
// anyone's. The job holds its record (an flock) while it runs. A record that
// no job holds was left by a job that failed when the link no longer
// answered, or by a process that was killed; what it names is removed at
// the next connection to that server folder.
//
//   WorkingFiles held(host_id, folder, {"plugins/.a.yml.uploading"}, {});
//   if (!written) { held.discard(conn); return fail(...); }
//   held.done();   // moved into place: nothing left to remove
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

struct SshConnection;

// The start of the archive a server travels to a host in
// (".ostrivelkane-upload-<seconds>-<token>.zip"), beside the hidden folder
// it is unpacked into (kWorkingPrefix + token).
inline constexpr std::string_view kHostUploadPrefix = ".ostrivelkane-upload-";

class WorkingFiles {
 public:
  // Paths relative to the server folder (as remote_relative_path writes
  // them): files to remove, folders to remove once they are empty, and
  // folders of our own working names removed with all they hold. A record
  // that cannot be written leaves only the job's own clean-up.
  WorkingFiles(std::string_view host_id, std::string_view folder, std::vector<std::string> files,
               std::vector<std::string> folders, std::vector<std::string> trees = {});
  WorkingFiles(const WorkingFiles&) = delete;
  WorkingFiles& operator=(const WorkingFiles&) = delete;
  // Lets go of the record; one neither done nor discarded stays for the sweep.
  ~WorkingFiles();

  // Everything is in place: the record goes.
  void done();
  // Removes what the record names, unless the connection has ended; the
  // record goes once the host did it.
  void discard(SshConnection& conn);

 private:
  void drop_record(bool forget);
  void finish(bool forget);
  std::string host_, folder_;
  std::vector<std::string> files_, folders_, trees_;
  std::filesystem::path record_;
  int fd_ = -1;
  bool finished_ = false;
};

// Removes on the host what the unheld records of this server folder name,
// and then those records; a record whose removal failed stays for the next
// time. Cheap when there are none: one look into the data folder.
void sweep_working_files(SshConnection& conn, std::string_view host_id, std::string_view folder);

// Shell scripts, each well below what one command line may hold, that
// remove the files, the trees (only a real folder, never a link) and then,
// deepest first, the folders that are empty, each resolved on the host and
// left alone when a link leads it outside the server folder. A script whose
// server folder is gone ends with kHostFolderMissing, having nothing to
// remove.
std::vector<std::string> working_removal_scripts(std::string_view folder, const std::vector<std::string>& files,
                                                 const std::vector<std::string>& folders,
                                                 const std::vector<std::string>& trees = {});

}  // namespace ov
