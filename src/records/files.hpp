#pragma once
// The server file browser: listing pages, animated textures, the file trash
// and files handed whole to a browser.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace ov {

struct BrowseEntry {
  std::string name;
  std::string path;  // relative to the server folder
  bool isDir = false;
  uint64_t sizeBytes = 0;
  bool editable = false;
  uint64_t modifiedAt = 0;
  uint64_t itemCount = 0;  // one level only

  bool operator==(const BrowseEntry&) const = default;
};

struct BrowsePage {
  std::vector<BrowseEntry> entries;
  uint64_t total = 0;
  uint64_t offset = 0;

  bool operator==(const BrowsePage&) const = default;
};

struct TextureFrame {
  uint32_t index = 0;
  uint32_t time = 0;  // 0: the animation's frametime

  bool operator==(const TextureFrame&) const = default;
};

struct TextureAnimation {
  uint32_t frametime = 1;
  bool interpolate = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<TextureFrame> frames;

  bool operator==(const TextureAnimation&) const = default;
};

// One item of a server's file trash. Items are stored as
// "<seconds>-<name>"; the index "목록.json" maps stored names to where they lay.
struct TrashFile {
  std::string stored;
  std::string name;
  std::string cameFrom;
  uint64_t sizeBytes = 0;
  uint64_t at = 0;
  bool directory = false;

  bool operator==(const TrashFile&) const = default;
};

// The trash folder's index file.
inline constexpr std::string_view kTrashIndexName = "목록.json";

// What a stored name reads as for people: the part after the first "-" when
// only digits stand before it, else the whole name.
std::string trash_original_name(std::string_view stored);

// The row of one trash item on every branch; an item missing from the index
// came from where its name says.
TrashFile trash_file_row(std::string stored, const std::map<std::string, std::string>& index,
                         uint64_t size_bytes, bool directory);

// A file handed whole to a browser, its bytes in standard Base64.
struct Handed {
  std::string name;
  std::string data;

  bool operator==(const Handed&) const = default;
};

Handed hand_over(std::string name, std::string_view bytes);

}  // namespace ov

OV_RECORD(ov::BrowseEntry);
OV_RECORD(ov::BrowsePage);
OV_RECORD(ov::TextureFrame);
OV_RECORD(ov::TextureAnimation);
OV_RECORD(ov::TrashFile);
OV_RECORD(ov::Handed);
