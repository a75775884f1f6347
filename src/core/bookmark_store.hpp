#pragma once
// bookmarks.json: read whole, written whole. A missing file, or one that no
// longer parses, reads as no bookmarks (the latter is kept aside before it
// is replaced); one that is there but cannot be read is an error, and is
// never written over.
#include <filesystem>
#include <functional>
#include <vector>

#include "core/result.hpp"
#include "records/bookmark.hpp"

namespace ov {

Result<std::filesystem::path> bookmarks_path();

Result<std::vector<Bookmark>> load_bookmarks();

// The error is the file system's text.
Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks);

// Load, change and save under the store's one lock, so that two changes
// never lose each other. `change` says whether to save; its error, the
// read's, or the save's ("좌표 북마크를 저장할 수 없어요: " and the cause) is
// the result.
Result<> change_bookmarks(const std::function<Result<bool>(std::vector<Bookmark>&)>& change);

}  // namespace ov
