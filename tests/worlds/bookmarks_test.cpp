// Bookmark commands over the store: the checks, the ids and times they
// keep, the order of the listing.
#include "worlds/bookmarks.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "core/bookmark_store.hpp"
#include "core/helpers.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Gives an input that passes the name and dimension checks, so each test changes just the field it
// is about. The z value lies above the 32-bit integer range.
BookmarkInput mark(std::string name, std::string server = "s1") {
  BookmarkInput input;
  input.serverId = std::move(server);
  input.name = std::move(name);
  input.dimension = "overworld";
  input.x = -120;
  input.y = 64;
  input.z = 9000000000;
  return input;
}

class BookmarksTest : public test::TempHomeTest {};

TEST_F(BookmarksTest, NamesAndDimensionsAreCheckedBeforeTheFileIsRead) {
  std::string sixty;
  // This character takes three bytes in UTF-8, so sixty is 60 characters but 180 bytes. A limit
  // counted in bytes would refuse it.
  for (int i = 0; i < 60; ++i) sixty += "가";
  EXPECT_TRUE(save_bookmark(mark(sixty)));
  // One mixed name of 61 characters, one plain one of 61, and one that is empty once trimmed all
  // get the same message.
  for (std::string name : {sixty + "a", std::string(61, 'a'), std::string("   ")})
    EXPECT_EQ(save_bookmark(mark(name)).error(), "북마크 이름은 1~60자로 입력해주세요.") << name;
  BookmarkInput nether = mark("n");
  // Dimension keys are matched with their case, so a capital N is enough for a refusal.
  nether.dimension = "Nether";
  EXPECT_EQ(save_bookmark(nether).error(), "차원은 오버월드·네더·엔드 중 하나여야 해요.");
  EXPECT_EQ(load_bookmarks().value().size(), 1u);
}

TEST_F(BookmarksTest, SavingTwiceKeepsOnePlaceAndTheFirstTime) {
  BookmarkInput input = mark("  home ");
  // Trimming has to come before the cut to 300. Cutting first would spend one place on the leading
  // space and leave 299 letters.
  input.note = " " + std::string(301, 'n') + " ";
  auto first = save_bookmark(input);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->id.starts_with("mark-")) << first->id;
  EXPECT_EQ(first->name, "home");
  EXPECT_EQ(first->note, std::string(300, 'n'));
  ASSERT_TRUE(save_bookmark(mark("second")));
  BookmarkInput edit = mark("home again", "s2");
  edit.id = first->id;
  auto edited = save_bookmark(edit);
  ASSERT_TRUE(edited) << edited.error();
  // An edit carries no time of its own, so the stored one must be carried over.
  EXPECT_EQ(edited->createdAt, first->createdAt);
  auto stored = load_bookmarks().value();
  ASSERT_EQ(stored.size(), 2u);
  // The edited bookmark keeps index 0 ahead of "second", even though it moved to another server.
  EXPECT_EQ(stored[0].name, "home again");
  EXPECT_EQ(stored[0].serverId, "s2");
  // No id, an empty id and a blank id all mean a new bookmark.
  for (std::optional<std::string> blank : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("  ")}) {
    BookmarkInput fresh = mark("new");
    fresh.id = blank;
    EXPECT_TRUE(save_bookmark(fresh)->id.starts_with("mark-"));
  }
  BookmarkInput named = mark("named");
  named.id = " mine ";
  EXPECT_EQ(save_bookmark(named)->id, " mine ") << "a given id is kept as it came";
}

// Ids are milliseconds: a new bookmark made in a millisecond that already
// named one gets the next free one, never the other's place.
TEST_F(BookmarksTest, ANewBookmarkNeverReplacesOneOfTheSameMillisecond) {
  std::vector<Bookmark> taken;
  uint64_t now = unix_time_millis();
  // Occupies 3000 milliseconds in a row from now on, so a save within the next three seconds meets
  // a taken id and has to search onward past the whole run.
  for (uint64_t at = now; at < now + 3000; ++at) {
    Bookmark b;
    b.id = "mark-" + std::to_string(at);
    // The old bookmarks belong to s2 while the new ones go to s1, so an id has to be unique across
    // servers.
    b.serverId = "s2";
    b.name = "old";
    b.dimension = "end";
    taken.push_back(b);
  }
  ASSERT_TRUE(save_bookmarks(taken));
  std::set<std::string> ids;
  for (const char* name : {"one", "two", "three"}) {
    auto saved = save_bookmark(mark(name));
    ASSERT_TRUE(saved) << saved.error();
    ids.insert(saved->id);
    // Position 5 is the first character after "mark-", and from there on only digits may follow.
    EXPECT_TRUE(saved->id.starts_with("mark-") && saved->id.find_first_not_of("0123456789", 5) == std::string::npos)
        << saved->id;
  }
  EXPECT_EQ(ids.size(), 3u);
  auto stored = load_bookmarks().value();
  EXPECT_EQ(stored.size(), 3003u);
  EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const Bookmark& b) { return b.name == "old"; }), 3000);
}

TEST_F(BookmarksTest, TheListIsOneServersOrderedByBytes) {
  // Saved in an order that differs from the expected one. By bytes "Z" (0x5A) sorts before "a"
  // (0x61); a sort that ignores case would put "Zed" last.
  for (const char* name : {"alpha", "Zed", "beta"}) ASSERT_TRUE(save_bookmark(mark(name)));
  ASSERT_TRUE(save_bookmark(mark("other server", "s2")));
  std::vector<std::string> names;
  auto listed = list_bookmarks("s1");
  ASSERT_TRUE(listed);
  for (const Bookmark& b : *listed) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "alpha", "beta"}));
  // A server without bookmarks gives an empty list, not an error.
  EXPECT_TRUE(list_bookmarks("nobody")->empty());
}

TEST_F(BookmarksTest, DeletingNeedsAnExistingId) {
  auto saved = save_bookmark(mark("home"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(delete_bookmark("mark-0").error(), "북마크를 찾을 수 없어요.");
  EXPECT_TRUE(delete_bookmark(saved->id));
  EXPECT_TRUE(load_bookmarks().value().empty());
}

}  // namespace
}  // namespace ov
