#pragma once
// The working names our uploads leave on a panel server while they run: a
// file or folder of working_upload_name (core/part_file.hpp) beside its target,
// renamed to the target once whole. A job records them in the app's data
// folder (`panel-working/`) before it sends anything, never judging by what
// the panel holds: an item there of such a name may be anyone's. A record
// that no job of this process holds was left by a job that failed while the
// panel did not answer, or by a process that was killed; what it names is
// removed at the next upload to that panel server. The archives folders
// travel in are recorded alike.
//
//   PanelWorkingNames held(target, {"plugins/.a.yml.0f3a.uploading"});
//   if (!sent) { held.discard(); return fail(...); }
//   held.done();   // renamed into place: nothing left to remove
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_store.hpp"

namespace ov::panel {

// The start of the name of the archive a folder travels to a panel in
// (".ostrivelkane-up-<seconds>.zip"), unpacked there and then deleted.
inline constexpr std::string_view kFolderArchivePrefix = ".ostrivelkane-up-";

class PanelWorkingNames {
 public:
  // Panel paths of the server ("/"-joined, no leading "/"). A record that
  // cannot be written leaves only the job's own clean-up.
  PanelWorkingNames(const PanelTarget& target, std::vector<std::string> paths);
  PanelWorkingNames(const PanelWorkingNames&) = delete;
  PanelWorkingNames& operator=(const PanelWorkingNames&) = delete;
  // One neither done nor discarded stays for the next sweep.
  ~PanelWorkingNames();

  // Everything is in place: the record goes.
  void done();
  // Deletes what the record names on the panel; the record goes once the
  // panel did it.
  void discard();

 private:
  void let_go(bool forget);
  const PanelTarget& target_;
  std::vector<std::string> paths_;
  std::filesystem::path record_;
};

// Deletes on the panel what the records of this server that no job holds
// name, and then those records; one whose deletion failed stays. Cheap
// when there are none: one look into the data folder.
void sweep_panel_working_names(const PanelTarget& target);

}  // namespace ov::panel
