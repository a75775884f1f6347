// The world map's commands over a local plugin server's map folder: the
// drawn extent, tiles by day and night, void fill, far tiles, and one
// decode per region however many tiles ask at once.
#include <sys/resource.h>

#include <future>

#include "map/map_fixtures.hpp"
#include "map/map_tables.hpp"
#include "map/region_summary.hpp"
#include "records/map.hpp"

namespace ov {

// These commands are declared here by hand, so the parameter types must stay equal to those of the
// definitions or the test will not link.
Result<MapBounds> world_map_bounds(App& app, std::string id, std::optional<std::string> realm);
Result<std::string> render_map_tile(std::string id, std::optional<std::string> realm, int32_t z, int32_t tx,
                                    int32_t ty, std::optional<bool> night);

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kNoMap =
    "아직 그려진 지도가 없어요. Drovank 모드·플러그인을 넣은 서버를 켜 두면 1~2분 안에 그리기 시작해요.";

// Linux reports ru_maxrss in KiB, hence the division. The value is the highest of the whole
// process so far and never falls, so tests that ran earlier in the same process count as well.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

class MapTileTest : public test::MapServerTest {
 protected:
  // Columns of the hand-made region at (0, 0): an unlisted stone floor
  // everywhere, water of depth 1 at (10, 10), empty columns at (20, 20).
  void write_hand_made_region(const std::string& realm) {
    json columns = json::array();
    // The fields are x, z, block, floor block, biome, height, water depth and block light. Block
    // numbers index the blocks list below, so this is water (1) over stone (0).
    columns.push_back({10, 10, 1, 0, 0, 64, 1, 0});
    // 0xFFFF in both block fields means that the column has no block.
    columns.push_back({20, 20, 0xFFFF, 0xFFFF, 0, 64, 0, 0});
    test::write_region(map_dir / realm / "r.0.0.mnm",
                       {{"blocks", {"mymod:unlisted_stone", "minecraft:water"}},
                        {"biomes", {"minecraft:plains"}},
                        {"fill", {0, 0xFFFF, 0, 64, 0, 0}},
                        {"columns", columns}});
    // Water is white in the palette, so the blue that the day test expects at (10, 10) cannot come
    // from this entry alone.
    test::write_file(map_dir / "palette.json", R"({"blocks": {"minecraft:water": ["ffffff", "water"]}})");
    test::run_mnm_writer({"png", "256", "256", "145", "189", "89", (map_dir / "grass.png").string()});
    test::run_mnm_writer({"png", "256", "256", "72", "181", "24", (map_dir / "foliage.png").string()});
  }
};

TEST_F(MapTileTest, BoundsCoverEveryRegionWithAMapFile) {
  // The content is no valid summary, since the bounds come from the names alone. r.0.0 spans 0 to
  // 512 both ways; r.-2.3 spans x -1024 to -512 and z 1536 to 2048. The other two must not count:
  // 2147483647 * 512 does not fit 32 bits, and the .tmp name would move the upper x bound to 1024.
  for (const char* name : {"r.0.0.mnm", "r.-2.3.mnm", "r.2147483647.0.mnm", "r.1.2.mnm.tmp"})
    test::write_file(map_dir / "overworld" / name, "x");
  auto bounds = world_map_bounds(app, "m1", std::nullopt);
  ASSERT_TRUE(bounds) << bounds.error();
  EXPECT_EQ(*bounds, (MapBounds{-1024, 0, 512, 2048}));
  // a malformed realm lists the overworld
  EXPECT_EQ(world_map_bounds(app, "m1", "../world").value_or(MapBounds{}), (MapBounds{-1024, 0, 512, 2048}));
}

TEST_F(MapTileTest, NoMapFilesGiveTheNotYetSentence) {
  EXPECT_EQ(world_map_bounds(app, "m1", std::nullopt).error(), kNoMap);  // empty folder
  EXPECT_EQ(world_map_bounds(app, "m1", "nether").error(), kNoMap);      // no folder
  EXPECT_EQ(world_map_bounds(app, "nobody", std::nullopt).error(), "서버를 찾을 수 없어요.");
  // The reply is the same for an empty and a missing folder, but the tables tell them apart: the
  // empty folder has an index without entries, the missing one has no index.
  auto index = map::map_tables().index("m1", "overworld");
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->empty());
  EXPECT_FALSE(map::map_tables().index("m1", "nether"));
}

// Asking for the bounds is what opens the map. The first call comes before the tile is drawn, the
// second after one of the two files has changed.
TEST_F(MapTileTest, OnlyChangedRegionsAreDroppedWhenTheMapOpensAgain) {
  write_hand_made_region("overworld");
  fs::copy_file(map_dir / "overworld/r.0.0.mnm", map_dir / "overworld/r.1.0.mnm");
  ASSERT_TRUE(world_map_bounds(app, "m1", std::nullopt));
  ASSERT_TRUE(render_map_tile("m1", std::nullopt, 0, 3, 0, false));  // blocks 384..511, touches r.1.0 too
  auto& tables = map::map_tables();
  // Both regions must be held before the change, or the checks after it would prove nothing.
  ASSERT_TRUE(tables.region({"m1", "overworld", 0, 0}));
  ASSERT_TRUE(tables.region({"m1", "overworld", 1, 0}));
  EXPECT_EQ(tables.tile_count(), 1u);
  test::write_file(map_dir / "overworld/r.1.0.mnm", "changed");
  ASSERT_TRUE(world_map_bounds(app, "m1", std::nullopt));
  // The untouched region stays decoded. The one stored tile had used r.1.0 as well, so it goes
  // together with that region.
  EXPECT_TRUE(tables.region({"m1", "overworld", 0, 0}));
  EXPECT_FALSE(tables.region({"m1", "overworld", 1, 0}));
  EXPECT_EQ(tables.tile_count(), 0u);
  EXPECT_FALSE(tables.textures("m1"));
}

// At zoom 0 a tile shows 128 blocks in 128 pixels, so in tile (0, 0) pixel (x, y) is the column at
// block x, z = y.
TEST_F(MapTileTest, ColumnsAreColouredByDayAndByNight) {
  write_hand_made_region("overworld");
  ASSERT_TRUE(world_map_bounds(app, "m1", std::nullopt));
  auto day = render_map_tile("m1", std::nullopt, 0, 0, 0, false);
  ASSERT_TRUE(day) << day.error();
  auto night = render_map_tile("m1", std::nullopt, 0, 0, 0, true);
  ASSERT_TRUE(night) << night.error();
  map::Picture d = test::tile_picture(*day), n = test::tile_picture(*night);
  ASSERT_EQ(d.width, 128u);
  // The stone is missing from the palette and still gets an opaque grey. At night the same column
  // is darker, with blue as its strongest channel.
  EXPECT_EQ(test::pixel(d, 5, 5), (std::array<int, 4>{135, 135, 135, 255}));
  EXPECT_EQ(test::pixel(n, 5, 5), (std::array<int, 4>{31, 29, 41, 255}));
  EXPECT_EQ(test::pixel(d, 10, 10), (std::array<int, 4>{79, 104, 154, 255}));
  // An empty column of the overworld is fully transparent.
  EXPECT_EQ(test::pixel(d, 20, 20), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_NE(*day, *night);
}

TEST_F(MapTileTest, EmptyColumnsAreVoidInTheEndOnly) {
  write_hand_made_region("end");
  ASSERT_TRUE(world_map_bounds(app, "m1", "end"));
  auto tile = render_map_tile("m1", "end", 0, 0, 0, false);
  ASSERT_TRUE(tile) << tile.error();
  // The same column that is transparent in the overworld is filled with an opaque dark colour
  // here.
  EXPECT_EQ(test::pixel(test::tile_picture(*tile), 20, 20), (std::array<int, 4>{8, 0, 24, 255}));
  // a region without a summary stays transparent, also in the end
  auto far = render_map_tile("m1", "end", 0, -1, 0, false);
  // Tile -1 covers blocks -128 to -1, which belong to r.-1.0, and that file does not exist.
  ASSERT_TRUE(far);
  EXPECT_EQ(test::pixel(test::tile_picture(*far), 5, 5), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(MapTileTest, ZoomIsLimitedAndStoredTilesAreAnsweredFirst) {
  write_hand_made_region("overworld");
  ASSERT_TRUE(world_map_bounds(app, "m1", std::nullopt));
  auto five = render_map_tile("m1", std::nullopt, 5, 0, 0, false);
  ASSERT_TRUE(five) << five.error();
  // Zoom 9 is treated as 5. The tile count stays at 1, so the second call was answered under the
  // limited zoom and stored no tile of its own.
  EXPECT_EQ(render_map_tile("m1", std::nullopt, 9, 0, 0, false).value_or(""), *five);
  EXPECT_EQ(map::map_tables().tile_count(), 1u);
  // No tile is stored for this id, so the server is looked up and found missing.
  EXPECT_EQ(render_map_tile("nobody", std::nullopt, 0, 0, 0, false).error(), "서버를 찾을 수 없어요.");
  // a stored tile is answered without looking the server up
  ASSERT_TRUE(change_instances([](auto& list) -> Result<> {
    list.clear();
    return {};
  }));
  // The list of servers is empty by now, so only the stored tile can answer. It was stored without
  // a realm and is found under "Overworld" too.
  EXPECT_EQ(render_map_tile("m1", "Overworld", 5, 0, 0, false).value_or(""), *five);
}

TEST_F(MapTileTest, CraftedFilesAndFarTilesStillGiveTiles) {
  // This region's data unpacks without end, and the decoder gives up on it at its limit. The tile
  // must still come back, and as a finished one.
  test::run_mnm_writer({"bomb", (map_dir / "overworld/r.0.0.mnm").string()});
  ASSERT_TRUE(world_map_bounds(app, "m1", std::nullopt));
  auto bombed = render_map_tile("m1", std::nullopt, 0, 0, 0, false);
  ASSERT_TRUE(bombed) << bombed.error();
  EXPECT_FALSE(bombed->starts_with("partial:"));
  // These numbers overflow 32 bits once they become blocks: at zoom 0, 2^30 * 128 is 2^37. The
  // extremes of int32_t are tried on both axes and at low, middle and highest zoom.
  for (int32_t tx : {1 << 30, INT32_MAX, INT32_MIN})
    for (int32_t z : {-4, 0, 5}) {
      auto tile = render_map_tile("m1", "end", z, tx, tx, false);
      ASSERT_TRUE(tile) << tile.error();
      map::Picture p = test::tile_picture(*tile);
      EXPECT_EQ(p.width, 128u);
      // This test makes no files for the end, so the tile has to be transparent.
      EXPECT_EQ(test::pixel(p, 0, 0)[3], 0);
    }
  // Bounds what unpacking the endless region may cost in memory.
  EXPECT_LT(peak_rss_mib(), 512);
}

TEST_F(MapTileTest, AViewOfConcurrentTilesDecodesEachRegionOnce) {
  write_hand_made_region("overworld");
  for (int x = 0; x < 10; ++x)
    for (int z = 0; z < 10; ++z)
      if (x || z)
        fs::copy_file(map_dir / "overworld/r.0.0.mnm",
                      map_dir / "overworld" / map::region_file_name(x, z));
  ASSERT_TRUE(world_map_bounds(app, "m1", std::nullopt));
  // The counter runs for the whole process, so only the difference from here on belongs to this
  // test.
  uint64_t before = map::region_decode_count();
  std::vector<std::future<Result<std::string>>> calls;
  for (int tx = -1; tx < 9; ++tx)
    for (int ty = -1; ty < 9; ++ty)
      calls.push_back(std::async(std::launch::async, [=] { return render_map_tile("m1", std::nullopt, 5, tx, ty, false); }));
  for (auto& call : calls) {
    auto tile = call.get();
    ASSERT_TRUE(tile) << tile.error();
    EXPECT_FALSE(tile->starts_with("partial:"));
  }
  // Ten by ten region files and 100 tiles: a region that two tiles decoded separately would push
  // the count above 100.
  EXPECT_EQ(map::region_decode_count() - before, 100u);
  EXPECT_LT(peak_rss_mib(), 1536);
}

}  // namespace
}  // namespace ov
