/*
 * Writes bookmarks.json by hand or through save_bookmarks, then checks what load_bookmarks gives
 * back and which bytes are on disk.
 */
#include "core/bookmark_store.hpp"

#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class BookmarkStoreTest : public test::TempHomeTest {
 protected:
  fs::path file() const { return app_dir() / "bookmarks.json"; }
};

// Covers a file that is absent, empty, of the wrong JSON type, lacking fields or cut off. Each
// loads as a success with an empty list, so callers see no error.
TEST_F(BookmarkStoreTest, AnyFailureReadsAsNoBookmarks) {
  EXPECT_TRUE(load_bookmarks().value().empty());
  for (std::string text : {"", "{}", "[{\"id\": \"b\"}]", "[1,"}) {
    test::write_file(file(), text);
    EXPECT_TRUE(load_bookmarks().value().empty()) << text;
  }
}

TEST_F(BookmarkStoreTest, SavedWholeAndPrettyAndReadBack) {
  // The last coordinate doesn't fit in 32 bits, so it must pass through both ways as a 64-bit
  // number.
  std::vector<Bookmark> marks = {{"b1", "s1", "집", "overworld", -120, 64, 9000000000, "", 7}};
  ASSERT_TRUE(save_bookmarks(marks));
  EXPECT_EQ(load_bookmarks().value(), marks);
  EXPECT_EQ(test::read_file(file()),
            "[\n  {\n    \"id\": \"b1\",\n    \"serverId\": \"s1\",\n    \"name\": \"집\",\n"
            "    \"dimension\": \"overworld\",\n    \"x\": -120,\n    \"y\": 64,\n    \"z\": 9000000000,\n"
            "    \"note\": \"\",\n    \"createdAt\": 7\n  }\n]");
}

TEST_F(BookmarkStoreTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  test::write_file(file(), "[{\"id\": ");
  // Even saving an empty list must first put the broken file aside.
  ASSERT_TRUE(save_bookmarks({}));
  EXPECT_EQ(test::read_file(file()), "[]");
  bool kept = false;
  for (const auto& f : fs::directory_iterator(app_dir()))
    kept |= f.path().filename().string().starts_with("bookmarks.json.bad-") &&
            test::read_file(f.path()) == "[{\"id\": ";
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace ov
