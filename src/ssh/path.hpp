#pragma once
// Paths on an SSH host: a server folder joined with a path relative to it,
// and the one-component folder names a user gives for new folders there.
// No I/O; separators on a host are always "/".
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

inline constexpr std::string_view kPathOutsideServerFolder = "서버 폴더 밖의 파일에는 접근할 수 없어요.";
inline constexpr std::string_view kBadFolderName = "폴더 이름이 형식에 맞지 않아요.";

// The server folder (trailing "/" removed) + "/" + the relative path's parts
// as check_relative_path (files/relative_path.hpp) gives them, joined with
// "/"; the folder alone for a relative path of nothing but blanks and
// separators, "/" when both are empty. What that check refuses everywhere is
// refused here too: a path that would leave the folder (a ".." part, a drive)
// with kPathOutsideServerFolder, a malformed one (a device name such as con,
// a ":", a part ending in "." or " ", "." parts only) with "파일 경로가 형식이 맞지
// 않아요.". Text only: links are resolved by the host (ssh/files.hpp).
Result<std::string> join_remote_path(std::string_view folder, std::string_view relative);
// The relative part of that join: the checked parts joined with "/", "" for
// the server folder itself.
Result<std::string> remote_relative_path(std::string_view relative);

// How the last part of a path is taken when the host resolves it: followed
// when it is a link (what is read or listed), or as the entry itself (what
// is written, moved, removed or made; a link then stays a link).
enum class LastPart { Followed, AsItIs };

// Exit statuses of the scripts that host_root_script and host_path_script start.
inline constexpr int kHostFolderMissing = 23;  // the server folder cannot be entered
inline constexpr int kHostPathOutside = 24;    // the path leads out of it once links are resolved

// Shell text that sets $r to the server folder's physical path on the host
// (and defines what host_path_script uses).
std::string host_root_script(std::string_view folder);
// Shell text, after host_root_script, that sets $<var> to `relative` (as
// remote_relative_path gives it) resolved below $r as `realpath -m` would
// (so a missing part is fine and mkdir -p may make it), leaving the script with
// kHostPathOutside when the result lies outside $r.
std::string host_path_script(std::string_view var, std::string_view relative, LastPart last);

// A new folder's name on a host: trimmed, then "/" removed at both ends; one
// component that does not start with "." (kBadFolderName otherwise).
Result<std::string> check_folder_name(std::string_view name);

}  // namespace ov
