#pragma once
// The local branch's ready-made resolvers and the wording of path refusals.
// A refusal's kind is the same everywhere; each command says it in the
// words of its own screen.
#include <string>
#include <string_view>

#include "files/instance_files.hpp"
#include "files/local_folder.hpp"
#include "records/instance.hpp"

namespace ov::files {

inline constexpr std::string_view kOutsideView = "서버 폴더 밖은 볼 수 없어요.";
inline constexpr std::string_view kNoSuchPlace = "그 자리를 찾을 수 없어요.";
inline constexpr std::string_view kTextOnly = "글자로 된 파일만 열 수 있어요.";
inline constexpr std::string_view kEditorTooBig = "1MB보다 큰 파일은 편집기로 열 수 없어요.";

// What Outside and NotFound read as; BadForm always reads kBadPath.
struct PathWords {
  std::string_view outside;
  std::string_view not_found;
};
inline constexpr PathWords kFileWords{kOutsideFile, kNoSuchFile};    // an existing file
inline constexpr PathWords kPlaceWords{kOutsideFile, kNoSuchPlace};  // a place that must exist
inline constexpr PathWords kTouchWords{kOutsideTouch, kNoSuchFile};  // resolve_local_server_path

std::string word(PathError error, PathWords words);

// The largest file the editor opens, and the largest text it saves.
inline constexpr uint64_t kEditLimit = 1'000'000;

// A server folder and an item in it.
struct LocalTarget {
  LocalFolder folder;
  LocalItem item;
};

// An existing item of a local server, worded as `words` say; a server folder
// that cannot be resolved reads as not found.
Result<LocalTarget> resolve_local_item(const ServerInstance& server, std::string_view text, PathWords words);
// The entry a path names itself: a link as the link, wherever it points
// (its parent folder must lie inside).
Result<LocalTarget> resolve_local_entry(const ServerInstance& server, std::string_view text, PathWords words);
// A new or existing item, its parent folder existing.
Result<LocalTarget> resolve_local_new_item(const ServerInstance& server, std::string_view text, PathWords words);

// An existing item worded for touching it ("서버 폴더 밖은 만질 수 없어요.").
inline Result<LocalTarget> resolve_local_server_path(const ServerInstance& server, std::string_view text) {
  return resolve_local_item(server, text, kTouchWords);
}

// How a whole local file is read for a screen or a browser.
struct WholeRead {
  PathWords words;
  uint64_t cap;                  // the largest size read
  std::string_view too_big;      // said above the cap, before reading
  std::string_view read_failed;  // followed by the system's text
  bool files_only = false;       // a folder is refused with kNotAFile
};
// The file's name (a link's is the file it leads to) and its bytes.
struct WholeFile {
  std::string name;
  std::string bytes;
};
Result<WholeFile> read_local_whole(const ServerInstance& server, std::string_view text, const WholeRead& how);

// An existing text file the editor may open: a regular file of a text kind
// holding at most 1,000,000 bytes.
Result<LocalTarget> check_editable_local_file(const ServerInstance& server, std::string_view text);

}  // namespace ov::files
