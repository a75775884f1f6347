#pragma once
// bookmarks.json: read whole (any failure reads as no bookmarks), written
// whole; a file that no longer parses is kept aside before it is replaced.
#include <filesystem>
#include <vector>

#include "core/result.hpp"
#include "records/bookmark.hpp"

namespace ov {

Result<std::filesystem::path> bookmarks_path();

std::vector<Bookmark> load_bookmarks();

// The error is the file system's text.
Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks);

}  // namespace ov
