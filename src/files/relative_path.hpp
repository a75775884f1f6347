#pragma once
// The one check of a path relative to a server folder, and the small name
// rules every file command shares, on every place a server lives. Nothing
// here touches the file system.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::files {

// The three ways a path check fails; each command words them itself.
enum class PathError {
  Outside,  // leaves the folder: a drive prefix, "..", or a link leading out
  BadForm,  // nothing left, or a component breaks a naming rule
  NotFound, // the folder, the item or (for a new item) its parent is missing
};

// The normal components of `text`, in order; never empty. "/" and "\" both
// separate; white space around the whole and separators at both ends are
// dropped first, so "/etc/hosts" is {"etc", "hosts"}. "." parts are skipped;
// the bytes name_in_path carried come back as they were;
// a drive prefix ("C:", "C:x") or ".." is Outside at once, and the first
// component that breaks a rule (an app working name included) is BadForm at
// once. The rules stay those of
// Windows (no ":" and no device names such as CON or LPT1) because server
// folders move between machines.
std::expected<std::vector<std::string>, PathError> check_relative_path(std::string_view text);

// A name as it travels in a path that check_relative_path gives back byte
// for byte: every byte that would break a rule or read as something else
// (one not valid UTF-8, "\", ":", a leading space, a trailing dot or space,
// the first of a device name, the "%" of a coded separator, and the bytes of
// U+F700 to U+F7FF themselves) is written as U+F700 plus the byte. Any other
// name is itself.
std::string name_in_path(std::string_view name);
// The same for each component of a "/"-separated path as the file system
// spells it.
std::string path_in_path(std::string_view inside);

inline constexpr std::string_view kSlashInName = "이름에는 빗금을 넣을 수 없어요.";

// Components joined with "/".
std::string join_parts(const std::vector<std::string>& parts, size_t count = SIZE_MAX);

// A name typed for a new or renamed item, trimmed; "이름을 입력해주세요." when
// nothing is left, "이름에는 빗금을 넣을 수 없어요." when it holds "/" or "\",
// kAppWorkingName for a name of the app's own work.
Result<std::string> check_entry_name(std::string_view text);

inline constexpr std::string_view kAppWorkingName = "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";

// The names the app gives its own work inside a server folder: a restore's
// working folder (".ostrivelkane-restoring"), the folders long jobs are
// built in (".ostrivelkane-part-…", core/working_folders.hpp), the hidden
// file a backup is written under (".<secs>-<word>.zip.making"), and the
// folders older versions kept there (".ostrivelkane-backups", "-restore",
// "-pending", "-trash").
// No file command makes, writes, renames or reads anything by such a name,
// at any depth: a path holding one is BadForm. Other hidden names, such as
// ".notes.making-of.txt", are anybody's.
bool is_app_working_name(std::string_view part);

// The same names as shell patterns of one component ("*" never crossing
// "/"), for the tools of an SSH host that pack a folder there: a component
// matches one of them exactly when is_app_working_name holds for it (up to
// 20 digits of seconds in a backup's hidden name, more than any clock gives).
const std::vector<std::string>& app_working_name_patterns();

// The file trash an SSH host or a panel keeps inside the server folder.
inline constexpr std::string_view kRemoteTrashName = ".ostrivelkane-trash";

// The app's own folder that a place keeps inside the server folder itself
// (the file trash of an SSH host or a panel): while one of these lives on a
// thread, check_relative_path there takes that folder as the first
// component of a path. Only the code of that folder opens one, around paths
// it made itself, after the caller's paths were checked.
class OwnFolderPaths {
 public:
  explicit OwnFolderPaths(std::string_view folder);
  ~OwnFolderPaths();
  OwnFolderPaths(const OwnFolderPaths&) = delete;
  OwnFolderPaths& operator=(const OwnFolderPaths&) = delete;

 private:
  std::string_view previous_;
};

// The folder part of a relative path, "/"-separated ("" for the top):
// "world\region\r.0.0.mca" gives "world/region", "/logs/" gives "".
std::string relative_parent(std::string_view text);

// A folder argument as the create commands take it: "\" written "/", white
// space trimmed, then "/" trimmed at both ends.
std::string folder_argument(std::string_view path);

// `folder` + "/" + `name`, or `name` alone for the top folder.
std::string child_path(std::string_view folder, std::string_view name);

// Whether the app's editor may open a file of this name: false only for the
// binary kinds (jar, zip, png, dat, mca, ...), judged by the extension alone.
bool is_text_by_extension(std::string_view name);

// Control characters and < > : " / \ | ? * become "_"; nothing is removed.
std::string sanitize_file_name(std::string_view text);
// The same, but both slashes stay.
std::string sanitize_relative_path(std::string_view text);

}  // namespace ov::files
