#pragma once
// Copying a server folder, and counting what such a copy will copy. Both skip
// every name of the app's own work (files::is_app_working_name: the older
// layout's folders, a restore's, a long job's working folder), never follow
// a link to a folder or out of the folder, and never walk into the copy's
// own destination.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <optional>

#include "core/result.hpp"

namespace ov {

// The folders older versions kept inside each server folder: its backups,
// a restore's, the add-on queue and the file trash.
inline constexpr std::string_view kInFolderBackups = ".ostrivelkane-backups";
inline constexpr std::string_view kInFolderRestore = ".ostrivelkane-restore";
inline constexpr std::string_view kInFolderPending = ".ostrivelkane-pending";
inline constexpr std::string_view kInFolderTrash = ".ostrivelkane-trash";
// A restore's staging and the items it replaced (backups/restore.hpp).
inline constexpr std::string_view kRestoringFolder = ".ostrivelkane-restoring";

// What a path names (links followed), to know a folder again under
// another path.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id_of(const std::filesystem::path& path);

struct CopyProgress {
  // Once, after the one walk of the tree: the number of files to copy.
  std::function<void(uint64_t files)> planned;
  // After each file; the calls never overlap.
  std::function<void()> copied;
};

// What a copy of a server says before why it failed.
inline constexpr std::string_view kCannotCopyServer = "서버 파일을 복제할 수 없어요: ";

// Copies the tree under `from` into `to` (created with its parents); files
// and links to files inside `from` are copied, on several threads. A failure leaves what
// was copied; the error is the system's text, or
// kCannotCopyServer + it for a file (a full disk in the app's words).
Result<> copy_server_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                            const CopyProgress& progress = {});

}  // namespace ov
