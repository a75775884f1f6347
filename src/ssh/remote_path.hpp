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

// The server folder (trailing "/" removed) + "/" + the relative path (trimmed,
// "\" written as "/", leading "/" removed); the folder alone for an empty
// relative path, "/" when both are empty. A relative path that would leave
// the folder (a ".." part) is refused with kPathOutsideServerFolder; one with
// a NUL, or made of "." parts only, with "파일 경로가 형식이 맞지 않아요.".
// A host's file names follow its own rules: nothing else is refused.
Result<std::string> join_remote_path(std::string_view folder, std::string_view relative);

// A new folder's name on a host: trimmed, then "/" removed at both ends; one
// component that does not start with "." (kBadFolderName otherwise).
Result<std::string> check_folder_name(std::string_view name);

}  // namespace ov
