/*
 * Ties the bookmark list to its file through the generic list store, supplying the path and the
 * error wording.
 */
#include "core/bookmark_store.hpp"

#include <mutex>

#include "core/list_store.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {

constexpr std::string_view kCannotReadBookmarks = "좌표 북마크를 읽을 수 없어요: ";

Result<fs::path> bookmarks_path() { return store_path("bookmarks.json"); }

Result<std::vector<Bookmark>> load_bookmarks() { return load_list_store<Bookmark>(bookmarks_path(), kCannotReadBookmarks); }

Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks) {
  auto path = bookmarks_path();
  if (!path) return fail(path.error());
  return save_list_store(*path, bookmarks);
}

// `change` runs while the lock is held, so it must not call change_bookmarks itself: the mutex is
// not recursive. save_bookmarks does not take this lock.
Result<> change_bookmarks(const std::function<Result<bool>(std::vector<Bookmark>&)>& change) {
  static std::mutex store_lock;
  std::lock_guard held(store_lock);
  auto changed =
      change_list_store<Bookmark>(bookmarks_path(), kCannotReadBookmarks, "좌표 북마크를 저장할 수 없어요: ", change);
  if (!changed) return fail(changed.error());
  return {};
}

}  // namespace ov
