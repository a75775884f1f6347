/*
 * Keeps coordinate bookmarks of all servers in one stored list and offers them as commands.
 * Reading loads the list and narrows it to one server; saving and deleting edit the whole list
 * inside a callback given to change_bookmarks, which hands its outcome back through captured
 * variables. The web gate's function looks up which server a stored bookmark belongs to.
 */
#include "worlds/bookmarks.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/text.hpp"
#include "commands/define.hpp"
#include "core/bookmark_store.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"

namespace ov {
namespace {

constexpr size_t kBookmarkNameLimit = 60;
constexpr size_t kBookmarkNoteLimit = 300;
}  // namespace

Result<std::vector<Bookmark>> list_bookmarks(std::string id) {
  auto stored = load_bookmarks();
  if (!stored) return fail(stored.error());
  std::vector<Bookmark> marks = filter_bookmarks_by_server(std::move(*stored), id);
  sort_bookmarks_by_name(marks);
  return marks;
}

Result<Bookmark> save_bookmark(BookmarkInput input) {
  std::string name = trim(input.name);
  // The limit counts characters, not bytes: 60 Hangul syllables fit although they take 180 bytes
  // in UTF-8. A name too long is refused, while a long note is cut further down.
  if (name.empty() || utf8_length(name) > kBookmarkNameLimit) return fail("북마크 이름은 1~60자로 입력해주세요.");
  if (input.dimension != "overworld" && input.dimension != "nether" && input.dimension != "end")
    return fail("차원은 오버월드·네더·엔드 중 하나여야 해요.");
  uint64_t millis = unix_time_millis();
  Bookmark saved;
  auto stored = change_bookmarks([&](std::vector<Bookmark>& marks) -> Result<bool> {
    // A blank id means a new bookmark. A given id that no stored bookmark has is not an error: the
    // bookmark is added under that id.
    bool given = input.id && !trim(*input.id).empty();
    if (given) {
      saved.id = *input.id;
    } else {
      // a new bookmark never takes the place of one made in the same millisecond
      std::unordered_set<std::string> taken;
      for (const Bookmark& m : marks) taken.insert(m.id);
      saved.id = free_stamped_id("mark-", millis, [&](const std::string& id) { return taken.contains(id); });
    }
    auto same = std::find_if(marks.begin(), marks.end(), [&](const Bookmark& m) { return m.id == saved.id; });
    saved.serverId = input.serverId;
    saved.name = name;
    saved.dimension = input.dimension;
    saved.x = input.x;
    saved.y = input.y;
    saved.z = input.z;
    saved.note = cut_to_characters(trim(input.note), kBookmarkNoteLimit);
    // The whole record is replaced below, so the first creation time has to be carried over from
    // the stored one.
    saved.createdAt = same != marks.end() ? same->createdAt : unix_time_secs();
    if (same != marks.end()) *same = saved;
    else marks.push_back(saved);
    return true;
  });
  if (!stored) return fail(stored.error());
  return saved;
}

Result<> delete_bookmark(std::string id) {
  bool found = false;
  auto stored = change_bookmarks([&](std::vector<Bookmark>& marks) -> Result<bool> {
    found = std::erase_if(marks, [&](const Bookmark& m) { return m.id == id; }) > 0;
    return found;
  });
  if (!found) return fail("북마크를 찾을 수 없어요.");
  return stored;
}

Result<std::vector<std::string>> servers_touched_by_bookmark_change(const json::Value& args) {
  return servers_of_record_change(args, "input", [](const std::string& id) -> Result<std::vector<std::string>> {
    std::vector<std::string> servers;
    // The same blank test as in save_bookmark; the two must agree on what counts as new.
    if (trim(id).empty()) return servers;  // a new bookmark
    auto marks = load_bookmarks();
    // A failed load is passed on as an error, since an empty list would read as a change that
    // touches no server.
    if (!marks) return fail(marks.error());
    for (const Bookmark& mark : *marks)
      if (mark.id == id) servers.push_back(mark.serverId);
    return servers;
  });
}

void register_bookmark_commands(Registry& r) {
  define<&list_bookmarks>(r, {158, "list_bookmarks", CommandKind::Sync, {"id"}, "", true, WebList::Read});
  define<&save_bookmark>(r, {159, "save_bookmark", CommandKind::Sync, {"input"}, "", true, WebList::Server,
      "input.serverId", {}, false, &servers_touched_by_bookmark_change});
  // Here "id" is a bookmark's, while in list_bookmarks it is a server's; the server has to be
  // looked up from the store.
  define<&delete_bookmark>(r, {160, "delete_bookmark", CommandKind::Sync, {"id"}, "", true, WebList::Server, "id",
      {}, false, &servers_touched_by_bookmark_change});
}

}  // namespace ov
