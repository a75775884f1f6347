#include "core/bookmark_store.hpp"

#include <mutex>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<fs::path> bookmarks_path() { return store_path("bookmarks.json"); }

std::vector<Bookmark> load_bookmarks() {
  auto path = bookmarks_path();
  if (!path) return {};
  auto text = read_whole_file(*path);
  if (!text) return {};
  auto bookmarks = json::parse_json<std::vector<Bookmark>>(*text);
  return bookmarks ? std::move(*bookmarks) : std::vector<Bookmark>{};
}

Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks) {
  auto path = bookmarks_path();
  if (!path) return fail(path.error());
  keep_if_unparseable(*path, [](std::string_view text) {
    return bool(json::parse_json<std::vector<Bookmark>>(text));
  });
  return write_file_atomically(*path, json::to_pretty(bookmarks));
}

Result<> change_bookmarks(const std::function<Result<bool>(std::vector<Bookmark>&)>& change) {
  static std::mutex store_lock;
  std::lock_guard held(store_lock);
  std::vector<Bookmark> bookmarks = load_bookmarks();
  auto changed = change(bookmarks);
  if (!changed) return fail(changed.error());
  if (!*changed) return {};
  return save_bookmarks(bookmarks);
}

}  // namespace ov
