#include "core/bookmark_store.hpp"

#include <mutex>

#include "core/list_store.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<fs::path> bookmarks_path() { return store_path("bookmarks.json"); }

Result<std::vector<Bookmark>> load_bookmarks() {
  return load_list_store<Bookmark>(bookmarks_path(), "좌표 북마크를 읽을 수 없어요: ");
}

Result<> save_bookmarks(const std::vector<Bookmark>& bookmarks) {
  auto path = bookmarks_path();
  if (!path) return fail(path.error());
  return save_list_store(*path, bookmarks);
}

Result<> change_bookmarks(const std::function<Result<bool>(std::vector<Bookmark>&)>& change) {
  static std::mutex store_lock;
  std::lock_guard held(store_lock);
  auto bookmarks = load_bookmarks();
  if (!bookmarks) return fail(bookmarks.error());
  auto changed = change(*bookmarks);
  if (!changed) return fail(changed.error());
  if (!*changed) return {};
  if (auto saved = save_bookmarks(*bookmarks); !saved) return fail("좌표 북마크를 저장할 수 없어요: ", saved.error());
  return {};
}

}  // namespace ov
