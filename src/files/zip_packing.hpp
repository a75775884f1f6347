#pragma once
// Zips of items picked in a local folder (zip_server_paths, and folders
// packed for a panel): Deflate at level 6, one time for every entry (when
// the writing began), plain sizes without Zip64, the items' own
// permissions not kept. Links and special files inside a picked folder are
// left out, as are files that cannot be opened and the names of the app's
// own work (files::is_app_working_name); a picked special file is refused.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/zip_tree.hpp"
#include "core/zip_writer.hpp"
#include "files/local_folder.hpp"

namespace ov::files {

// Adds the checked item, a file or a folder with everything below it, as
// the entry `name`. Errors: "파일이 아니에요." for a special file;
// "zip을 만들 수 없어요: " and why for a folder that cannot be read.
Result<> add_picked(ZipTree& tree, const LocalFolder& folder, const LocalItem& item, const std::string& name);

// "<name>이(가) 고른 것 가운데 두 번 있어요. ...": two picked items that
// would land on one name.
std::string named_twice(std::string_view name);

// Writes the archive of listed items into `out_fd`. Errors, before anything
// is written: named_twice for an entry name listed twice; then a file that
// cannot be read (or is over 4 GiB) as its path, "을(를) 담을 수 없어요: " and
// why; "zip을 만들 수 없어요: " and why when the archive cannot be written.
// Why is the system's text, a full disk in the app's words.
Result<ZipWritten> write_picked_zip(int out_fd, const LocalFolder& folder, const std::vector<ZipSource>& sources);

}  // namespace ov::files
