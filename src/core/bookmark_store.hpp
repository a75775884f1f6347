#pragma once
// bookmarks.json: read whole (any failure reads as no bookmarks), written
// whole; a file that no longer parses is kept aside before it is replaced.
#include <filesystem>
#include <functional>
#include <vector>

#include "core/result.hpp"
#include "records/bookmark.hpp"

namespace ov {

Result<std::filesystem::path> bookmarks_path();

std::vector<Bookmark> load_bookmarks();

// The error is the file system's text.
Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks);

// Load, change and save under the store's one lock, so that two changes
// never lose each other. `change` says whether to save; its error, or the
// save's, is the result.
Result<> change_bookmarks(const std::function<Result<bool>(std::vector<Bookmark>&)>& change);

}  // namespace ov
