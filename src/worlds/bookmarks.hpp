#pragma once
// Coordinate bookmarks: named block positions in a server's world, kept by
// the application for every server in one store (core/bookmark_store).
#include <string>
#include <vector>

#include "core/result.hpp"
#include "json/value.hpp"
#include "records/bookmark.hpp"

namespace ov {

// Commands.
Result<std::vector<Bookmark>> list_bookmarks(std::string id);
Result<Bookmark> save_bookmark(BookmarkInput input);
Result<> delete_bookmark(std::string id);

// For the web gate: the servers a save or delete touches, the stored
// bookmark's and the new one's.
Result<std::vector<std::string>> servers_touched_by_bookmark_change(const json::Value& args);

}  // namespace ov
