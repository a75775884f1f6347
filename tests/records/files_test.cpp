// File browser records, trash rows and files handed to a browser.
#include "records/files.hpp"

#include <gtest/gtest.h>

#include "records/round_trip.hpp"

namespace ov {
namespace {

// The page holds a single entry at offset 500 of 501, so total is the size of the whole listing
// and not of the entries sent along.
TEST(FileRecords, RoundTrip) {
  BrowseEntry entry{"server.properties", "server.properties", true, 1234, true, 1717171717, 3};
  TextureAnimation animation{2, true, 16, 16, {{3, 5}}};
  test::expect_round_trips(entry, BrowsePage{{entry}, 501, 500}, TextureFrame{3, 5}, animation,
                           TrashFile{"1717171717-world", "world", "worlds/world", 4096, 1717171717, true},
                           Handed{"world.zip", "UEsDBA=="});
}

TEST(FileRecords, WrittenForms) {
  EXPECT_EQ(json::to_compact(BrowsePage{}), R"({"entries":[],"total":0,"offset":0})");
  // An animation starts with a frame time of 1, not 0, while its size and frames start empty.
  EXPECT_EQ(json::to_compact(TextureAnimation{}),
            R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})");
  // A record written through a value tree gets its keys in alphabetical order. Written directly,
  // as above, it keeps the order of declaration.
  EXPECT_EQ(json::to_text(json::to_value(TrashFile{"1-a", "a", "a", 0, 1, false})),
            R"({"at":1,"cameFrom":"a","directory":false,"name":"a","sizeBytes":0,"stored":"1-a"})");
}

TEST(FileRecords, TrashRows) {
  // Keyed by the full stored name, time included, so two deleted files of the same name keep
  // separate origins. A row without an entry here uses its name as its origin.
  std::map<std::string, std::string> index{{"1717171717-config.yml", "plugins/Essentials/config.yml"}};
  struct Case {
    std::string stored;
    std::string name, came_from;
    uint64_t at;
  } cases[] = {
      {"1717171717-world", "world", "world", 1717171717},
      {"1717171717-config.yml", "config.yml", "plugins/Essentials/config.yml", 1717171717},
      {"world", "world", "world", 0},
      {"12-a-b.txt", "a-b.txt", "a-b.txt", 12},
      {"+12-a.txt", "+12-a.txt", "+12-a.txt", 12},
      {"-a.txt", "-a.txt", "-a.txt", 0},
      {"12x-a.txt", "12x-a.txt", "12x-a.txt", 0},
  };
  for (const auto& c : cases) {
    TrashFile row = trash_file_row(c.stored, index, 7, false);
    EXPECT_EQ(row, (TrashFile{c.stored, c.name, c.came_from, 7, c.at, false})) << c.stored;
  }
}

TEST(FileRecords, HandedFilesAreBase64) {
  // The last input holds a zero byte, so its length is passed explicitly; a plain literal would
  // end there. Its result shows the standard alphabet with a slash, and the shorter inputs show
  // the = padding.
  struct Case {
    std::string bytes, data;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& c : cases) EXPECT_EQ(hand_over("f.bin", c.bytes), (Handed{"f.bin", c.data})) << c.data;
}

}  // namespace
}  // namespace ov
