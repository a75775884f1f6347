// Region summary names and bytes, decoded from files of the test tree's
// writer.
#include "map/map_fixtures.hpp"
#include "map/region_summary.hpp"
#include "core/whole_file.hpp"

namespace ov {
namespace {

using nlohmann::json;

TEST(RegionName, AcceptsSignedDecimalsOnly) {
  struct Case {
    const char* name;
    std::optional<std::pair<int32_t, int32_t>> want;
  };
  // A leading plus is allowed, but only one sign, and digits must follow it. 2147483648 is one
  // more than int32_t holds. Prefix and ending must match in case, and nothing may follow the
  // ending.
  const Case cases[] = {
      {"r.-1.-1.mnm", std::pair{-1, -1}}, {"r.+5.7.mnm", std::pair{5, 7}},
      {"r.0.0.mnm", std::pair{0, 0}},     {"r.1.2.3.mnm", std::nullopt},
      {"r..2.mnm", std::nullopt},         {"r.1.mnm", std::nullopt},
      {"R.1.2.mnm", std::nullopt},        {"r.1.2.MNM", std::nullopt},
      {"r.2147483648.0.mnm", std::nullopt}, {"r.-.2.mnm", std::nullopt},
      {"r.+-1.2.mnm", std::nullopt},      {"r.1.2.mnm.tmp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(map::parse_region_name(c.name), c.want) << c.name;
}

TEST(PlantHeight, ByThePathOfTheName) {
  // The namespace does not matter and may be absent. The pairs sit at the edges of the rules: snow
  // counts and snow_block does not, tall_seagrass counts as 2 and seagrass as 0.
  const std::pair<const char*, int> cases[] = {
      {"minecraft:short_grass", 1}, {"short_grass", 1},        {"mymod:giant_flower", 1},
      {"minecraft:tall_seagrass", 2}, {"minecraft:seagrass", 0}, {"minecraft:snow", 1},
      {"minecraft:snow_block", 0},  {"minecraft:tall_whatever", 2}, {"minecraft:grass_block", 0},
  };
  for (auto [name, want] : cases) EXPECT_EQ(map::plant_height(name), want) << name;
}

class RegionDecodeTest : public test::TempHomeTest {
 protected:
  std::optional<map::MapRegion> decode(const json& spec) {
    auto file = home() / "r.0.0.mnm";
    test::write_region(file, spec);
    // The file is read back whole, still packed; parse_map_region does the unpacking.
    auto bytes = read_whole_file(file);
    EXPECT_TRUE(bytes);
    return map::parse_map_region(*bytes);
  }
};

// A column is x, z, block, floor block, biome, height, water depth, light, and lands at index z *
// 512 + x.
TEST_F(RegionDecodeTest, ColumnsKeepTheirFieldsWithPlantHeightsTakenOff) {
  json spec = {{"blocks", {"minecraft:tall_grass", "minecraft:poppy", "minecraft:grass_block"}},
               {"biomes", {"minecraft:plains"}},
               {"columns",
                {{0, 0, 0, 0xFFFF, 0, 70, 0, 3},
                 {1, 0, 1, 0xFFFF, 0, 70, 0, 0},
                 {2, 0, 2, 1, 0, 70, 4, 15},
                 {3, 0, 0xFFFF, 0xFFFF, 0, 70, 0, 0},
                 {0, 1, 2, 0xFFFF, 0, -16, 0, 0},
                 {511, 511, 0xFFFE, 0xFFFF, 0, 5, 0, 0}}}};
  auto r = decode(spec);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->loaded);
  EXPECT_EQ(r->block_names.size(), 3u);
  // Tall grass takes 2 off 70 and the poppy takes 1. Grass block and the empty column keep 70.
  EXPECT_EQ(r->heights[0], 68);
  EXPECT_EQ(r->heights[1], 69);
  EXPECT_EQ(r->heights[2], 70);
  EXPECT_EQ(r->heights[3], 70);
  // Index 512 is x 0 in row z 1, and its height shows that negative values survive.
  EXPECT_EQ(r->heights[512], -16);
  EXPECT_EQ(r->water_depths[2], 4);
  EXPECT_EQ(r->block_light[2], 15);
  EXPECT_EQ(r->floor_blocks[2], 1);
  // The last column of the region, 262143, so the far end of the arrays is checked too.
  size_t last = 511 * 512 + 511;
  // 0xFFFE reads as no block like 0xFFFF, but also sets the void mark of its column.
  EXPECT_EQ(r->blocks[last], map::kNoBlock);
  EXPECT_EQ(r->void_marks[last], 1);
  EXPECT_TRUE(r->has_void_marks);
  EXPECT_EQ(r->void_marks[0], 0);
}

TEST_F(RegionDecodeTest, ShortFilesAndOtherMagicGiveNothing) {
  json base = {{"blocks", {"minecraft:stone"}}, {"biomes", json::array()}};
  json cut = base;
  cut["cut"] = 1;
  EXPECT_FALSE(decode(cut));
  json extra = base;
  // Bytes after the expected end are ignored, while a missing end makes the region invalid.
  extra["extra"] = 100;
  EXPECT_TRUE(decode(extra));
  json magic = base;
  magic["magic"] = "MNM1";
  EXPECT_FALSE(decode(magic));
  EXPECT_FALSE(map::parse_map_region("not gzip at all"));
  EXPECT_FALSE(map::parse_map_region(""));
}

TEST_F(RegionDecodeTest, AnEndlessStreamStopsAtTheLimit) {
  auto file = home() / "bomb.mnm";
  test::run_mnm_writer({"bomb", file.string()});
  auto bytes = read_whole_file(file);
  ASSERT_TRUE(bytes);
  // Giving up counts as a failed parse: no partly filled region comes back.
  EXPECT_FALSE(map::parse_map_region(*bytes));
}

TEST(EmptyRegion, IsSharedAndHoldsNoBlocks) {
  const auto& a = map::empty_map_region();
  EXPECT_EQ(a, map::empty_map_region());
  // The loaded flag tells it apart from a region read from a file. Its block array still has full
  // size, so a column can be looked up without asking first.
  EXPECT_FALSE(a->loaded);
  EXPECT_EQ(a->blocks.size(), map::kRegionColumns);
  EXPECT_EQ(a->blocks[12345], map::kNoBlock);
}

}  // namespace
}  // namespace ov
