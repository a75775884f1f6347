#pragma once
// Reading, listing and replacing files of a local server folder through
// descriptors opened beneath it (files/local_folder.hpp).
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "files/local_folder.hpp"

namespace ov::files {

// One entry of a folder as its listing and a look at the entry itself give
// it; a link is not followed and is never a folder.
struct ListedEntry {
  std::string name;
  bool directory = false;
  uint64_t size = 0;         // 0 for a folder
  uint64_t modified_at = 0;  // seconds since 1970; 0 before that
};

// An entry's modification time in seconds since 1970; 0 before that.
uint64_t seconds_of(const struct stat& st);

// Calls `visit` with every entry of an open folder (the descriptor stays the
// caller's) but "." and "..", names beginning with `hidden_prefix` when it
// is given, and names that are not UTF-8 unless `every_name` (a screen that
// shows them carries them with name_in_path). The error is the system's text.
Result<> visit_folder(int dir_fd, std::string_view hidden_prefix, const std::function<void(const dirent&)>& visit,
                      bool every_name = false);

// Every entry of an open folder but "." and ".."; entries that cannot be
// looked at are left out, and so are names beginning with `hidden_prefix`
// when it is given and, unless `every_name`, names that are not UTF-8.
// Takes over `dir_fd`; the error is the system's text.
Result<std::vector<ListedEntry>> list_folder(platform::UniqueFd dir_fd, std::string_view hidden_prefix = {},
                                             bool every_name = false);

// How many entries a folder holds one level down, all of them; 0 when it
// cannot be opened.
uint64_t count_entries(int parent_fd, const std::string& name);

// The rest of an open file; the error is the system's text.
Result<std::string> read_to_end(int fd);

// Replaces (or creates) `item` whole: a file in a working folder beside it
// (recorded in the app's data, so that the next start takes away what a
// kill left) is written, flushed to disk and renamed over it, with the mode
// (and, where allowed, the owner) of the file it replaces. A failure leaves
// the old file as it was. The error is the errno value.
std::expected<void, int> replace_file(const LocalFolder& folder, const LocalItem& item, std::string_view bytes);

// Renames `from` to `to` (both checked) without ever replacing an item at
// `to` (EEXIST). The error is the errno value.
std::expected<void, int> rename_beneath(const LocalFolder& folder, const LocalItem& from, const LocalItem& to);

// Makes the folder `item` (not its parents). The error is the errno value.
std::expected<void, int> make_folder_beneath(const LocalFolder& folder, const LocalItem& item);

}  // namespace ov::files
