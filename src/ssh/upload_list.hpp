#pragma once
// The local side of sending files to a host: the list of files below a
// folder, and the "remote-upload" progress of an upload.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov {

class App;

inline constexpr std::string_view kEventRemoteUpload = "remote-upload";

// Sends "remote-upload" {"kind", "name", "sent", "stage", "total"}; the kinds
// are "upload", "backup", "upgrade" and "download".
void emit_remote_upload(App& app, std::string_view kind, std::string_view name, std::string_view stage,
                        uint64_t sent, uint64_t total);

struct UploadEntry {
  std::string relative;          // below the listed folder, "/" between parts
  std::filesystem::path local;   // the file on this computer

  bool operator==(const UploadEntry&) const = default;
};

// Appends every plain file below `folder`, depth first in the order the
// system lists them, and to `folders`, when given, the relative path of
// every folder entered; links (to files or folders) are neither listed nor
// followed. Stops at the first error with the system's text; entries
// appended before it stay.
Result<> collect_local_files(const std::filesystem::path& folder, std::vector<UploadEntry>& list,
                             std::vector<std::string>* folders = nullptr);

// The progress of one upload, shared by the tasks that send its files.
class UploadProgress {
 public:
  UploadProgress(App& app, std::string name, uint64_t file_total, uint64_t files_done = 0)
      : app_(app), name_(std::move(name)), files_total_(file_total), files_done_(files_done) {}

  // Stage "files" with the given counts.
  void report_upload_files(uint64_t sent, uint64_t total);
  // One more file done; stage "files" with the new count.
  void count_uploaded_file();
  // Stage "uploading" for the bytes of one file, at most once per whole
  // percent in a row.
  void report_upload_bytes(uint64_t sent, uint64_t total);

 private:
  App& app_;
  std::string name_;
  uint64_t files_total_;
  std::atomic<uint64_t> files_done_;
  std::atomic<uint64_t> last_percent_{UINT64_MAX};
};

}  // namespace ov
