#pragma once
// Named coordinates in a server's world: the stored bookmark and what
// save_bookmark takes.
#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace ov {

// An element of bookmarks.json.
struct Bookmark {
  std::string id;
  std::string serverId;
  std::string name;
  std::string dimension;  // "overworld", "nether" or "end"; checked by save_bookmark
  int64_t x = 0;
  int64_t y = 0;
  int64_t z = 0;
  std::string note;
  uint64_t createdAt = 0;

  bool operator==(const Bookmark&) const = default;
};

// `input` of save_bookmark: a bookmark without `createdAt`; no id (or a blank
// one) makes a new bookmark.
struct BookmarkInput {
  std::optional<std::string> id;
  std::string serverId;
  std::string name;
  std::string dimension;
  int64_t x = 0;
  int64_t y = 0;
  int64_t z = 0;
  std::string note;

  bool operator==(const BookmarkInput&) const = default;
};

}  // namespace ov

OV_RECORD(ov::Bookmark);
OV_RECORD(ov::BookmarkInput);
