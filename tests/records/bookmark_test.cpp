// bookmarks.json entries, the bookmarks of a settings import, and the input
// of save_bookmark.
#include "records/bookmark.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::value_error;

// The input leaves out note, which reads as empty text and is written back as "". z is larger than
// 32 bits can hold, so a narrower coordinate type would fail here.
TEST(BookmarkRecord, ReadsAndWritesBack) {
  auto b = test::read_both<Bookmark>(
      R"({"id":"mark-1","serverId":"s","name":"마을","dimension":"nether","x":-120,"y":64,"z":9000000000,"createdAt":1})");
  EXPECT_EQ(b, (Bookmark{"mark-1", "s", "마을", "nether", -120, 64, 9000000000, "", 1}));
  EXPECT_EQ(json::to_compact(b),
            R"({"id":"mark-1","serverId":"s","name":"마을","dimension":"nether","x":-120,"y":64,"z":9000000000,)"
            R"("note":"","createdAt":1})");
  // The same record in its other written form: going through a value sorts the keys by name, while
  // the direct form above keeps the order of the struct.
  EXPECT_EQ(json::to_text(json::to_value(b)),
            R"({"createdAt":1,"dimension":"nether","id":"mark-1","name":"마을","note":"","serverId":"s",)"
            R"("x":-120,"y":64,"z":9000000000})");
  // any dimension word reads; save_bookmark is the one that refuses
  EXPECT_EQ(test::read_both<Bookmark>(R"(["m","s","n","End",1,2,3,"",4])").dimension, "End");
}

TEST(BookmarkRecord, ReadFailures) {
  // The four fields in front are valid in each row that uses them, so the error comes from what is
  // added behind.
  const std::string head = R"("id":"m","serverId":"s","name":"n","dimension":"end",)";
  // Coordinates must be written as integers: 1e3 is a whole number but still counts as floating
  // point, and 9223372036854775808 is one above the largest i64. A null note is an error, although
  // leaving note out is fine.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"{" + head + R"("x":1,"y":64.5,"z":3,"createdAt":1})", "invalid type: floating point `64.5`, expected i64"},
      {"{" + head + R"("x":1e3,"y":1,"z":3,"createdAt":1})", "invalid type: floating point `1000.0`, expected i64"},
      {"{" + head + R"("x":1,"y":1,"z":3})", "missing field `createdAt`"},
      {R"({"id":"m","serverId":"s","dimension":"end","x":1,"y":1,"z":3})", "missing field `name`"},
      {"{" + head + R"("x":9223372036854775808,"y":1,"z":3,"createdAt":1})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"{" + head + R"("x":1,"y":1,"z":3,"note":null,"createdAt":1})", "invalid type: null, expected a string"},
      {R"(["m","s","n","end",1,2,3,""])", "invalid length 8, expected struct Bookmark with 9 elements"},
      // `note` takes its default first; the required `createdAt` after it cannot
      {R"(["m","s","n","end",1,2,3])", "invalid length 8, expected struct Bookmark with 9 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Bookmark>(c.text), c.error) << c.text;
}

// The first entry is good and written as an array, the second is an object without createdAt. One
// bad entry fails the whole list, so an import cannot bring in half of it.
TEST(BookmarkRecord, ImportedListFailsOnOneBadEntry) {
  EXPECT_EQ(value_error<std::vector<Bookmark>>(
                R"([["m","s","n","end",1,2,3,"",4],{"id":"m2","serverId":"s","name":"n","dimension":"end","x":1,"y":2,"z":3}])"),
            "missing field `createdAt`");
}

TEST(BookmarkInputRecord, ReadsWithOptionalId) {
  // Expected from both texts below: a missing id and an id of null both read as no id.
  BookmarkInput expected{std::nullopt, "s", "기지", "overworld", 10, 64, -20, ""};
  EXPECT_EQ(test::read_both<BookmarkInput>(
                R"({"serverId":"s","name":"기지","dimension":"overworld","x":10,"y":64,"z":-20})"),
            expected);
  EXPECT_EQ(test::read_both<BookmarkInput>(
                R"({"id":null,"serverId":"s","name":"기지","dimension":"overworld","x":10,"y":64,"z":-20})"),
            expected);
  expected.dimension = "nether";
  // Seven of eight elements are enough here, because the one left out is note, which is last and
  // has a default. In Bookmark the required createdAt follows note, so there a short array fails.
  EXPECT_EQ(test::read_both<BookmarkInput>(R"([null,"s","기지","nether",10,64,-20])"), expected);

  // Six elements end before z, which is required, and nine are more than the struct takes; the two
  // messages differ. Key names are case-sensitive, so ServerId does not count as serverId. In the
  // last row the wrong type of id is reported ahead of the missing fields.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"([null,"s","기지","nether",10,64])", "invalid length 6, expected struct BookmarkInput with 8 elements"},
      {R"([null,"s","n","end",1,2,3,"",9])", "invalid length 9, expected fewer elements in array"},
      {R"({"serverId":"s","name":"n","dimension":"end","x":1,"y":2,"z":3,"note":null})",
       "invalid type: null, expected a string"},
      {R"({"serverId":"s","name":"n","dimension":"end","x":10.0,"y":2,"z":3})",
       "invalid type: floating point `10.0`, expected i64"},
      {R"({"serverId":"s","name":"n","dimension":"end","x":"10","y":2,"z":3})",
       "invalid type: string \"10\", expected i64"},
      {R"({"ServerId":"s","name":"n","dimension":"end","x":1,"y":2,"z":3})", "missing field `serverId`"},
      {R"({"id":7})", "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<BookmarkInput>(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace ov
