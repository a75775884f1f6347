#include "core/bookmark_store.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

Result<fs::path> bookmarks_path() { return store_path("bookmarks.json"); }

std::vector<Bookmark> load_bookmarks() {
  auto path = bookmarks_path();
  if (!path) return {};
  auto text = read_text(*path);
  if (!text) return {};
  auto bookmarks = json::parse_json<std::vector<Bookmark>>(*text);
  return bookmarks ? std::move(*bookmarks) : std::vector<Bookmark>{};
}

Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks) {
  auto path = bookmarks_path();
  if (!path) return fail(path.error());
  std::error_code ec;
  if (fs::is_regular_file(*path, ec)) {
    auto old = read_text(*path);
    if (old && !json::parse_json<std::vector<Bookmark>>(*old)) keep_bad_copy(*path);
  }
  return write_file_atomically(*path, json::to_pretty(bookmarks));
}

}  // namespace ov
