#pragma once
// Zips of items picked in a local folder (zip_server_paths, and folders
// packed for a panel): Deflate at level 6, one time for every entry (when
// the writing began), plain sizes without Zip64, the items' own
// permissions not kept. Links and special files inside a picked folder are
// left out, as are files that cannot be opened; a picked special file is
// refused.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/zip_tree.hpp"
#include "core/zip_writer.hpp"
#include "files/local_folder.hpp"

namespace ov::files {

// Adds the checked item, a file or a folder with everything below it, as
// the entry `name`. Errors: "파일이 아니에요." for a special file; the
// system's text for a folder that cannot be read.
Result<> add_picked(ZipTree& tree, const LocalFolder& folder, const LocalItem& item, const std::string& name);

// Writes the archive of listed items into `out_fd`. Errors: a file that
// cannot be read (or is over 4 GiB) as its path, "을(를) 담을 수 없어요: " and
// the system's text; the system's text when the archive cannot be written.
Result<ZipWritten> write_picked_zip(int out_fd, const LocalFolder& folder, const std::vector<ZipSource>& sources);

}  // namespace ov::files
