// The worlds of a local server with their dimensions, found through the
// map's own folder rules, and those rules themselves.
#include "map/map_folders.hpp"
#include "records/world.hpp"
#include "servers/server_fixtures.hpp"
#include "worlds/world_fixtures.hpp"

namespace ov {

// Declared in ov itself: inside the unnamed namespace below it would name a different function,
// local to this file, and the call would not link.
Result<std::vector<WorldEntry>> list_worlds(App& app, std::string id);

namespace {

namespace fs = std::filesystem;

// Registers the server folder of the base fixture as "l1"; its own helpers take paths relative to
// that folder.
class WorldListTest : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    // The base has to run first, since the registration below needs its folder and app.
    ServerFolderTest::SetUp();
    test::register_world_server("l1", folder);
  }
  // The content is filler, and empty by default: a level.dat of zero bytes still counts as level
  // data in the rows below.
  void file(const fs::path& relative, size_t bytes = 0) { test::write_file(folder / relative, std::string(bytes, 'x')); }
  void dir(const fs::path& relative) { fs::create_directories(folder / relative); }
};

// Names sort by their bytes: the blank (0x20) comes before "_" (0x5F), so the dimensions inside
// "world" precede "world_nether", and ASCII labels precede the Korean ones.
TEST_F(WorldListTest, EveryLayoutGivesItsRowsInByteOrder) {
  file("world/level.dat", 1024 * 1024);
  file("world/DIM-1/region/r.0.0.mca", 512 * 1024);
  dir("world/dimensions/minecraft/the_end/region");
  dir("world/DIM1/region");
  // The realm joins the folder names with a dot in lower case, giving "aether.the_aether".
  dir("world/dimensions/Aether/The_Aether/region");
  // A dimension name of 100 characters gets no row; map_realm below takes 96 and rejects 97.
  dir("world/dimensions/" + std::string(100, 'a') + "/region");
  file("world_nether/level.dat");
  dir("world_nether/DIM-1/region");
  // Listed even though it is empty, with hasLevelData false: the suffix ties it to "world".
  dir("world_the_end");
  // There is no "lobby" folder beside it, so this one stays its own world, unlike "world_nether".
  file("lobby_nether/level.dat");
  dir("plugins");
  file("notes.txt");
  // The link leads back to its own ancestor; a size walk that followed it would count the world
  // again or never end.
  fs::create_directory_symlink(folder / "world", folder / "world/DIM-1/loop");
  auto rows = list_worlds(app, "l1");
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::tuple<std::string, std::string, std::string, bool, bool>> got;
  for (const WorldEntry& r : *rows) got.emplace_back(r.name, r.realm, r.world, r.hasLevelData, r.insideParent);
  using Row = std::tuple<std::string, std::string, std::string, bool, bool>;
  EXPECT_EQ(got, (std::vector<Row>{
                     {"lobby_nether", "nether", "lobby_nether", true, false},
                     {"world", "overworld", "world", true, false},
                     {"world (aether.the_aether)", "aether.the_aether", "world", false, true},
                     {"world (네더)", "nether", "world", false, true},
                     {"world (엔드)", "end", "world", false, true},
                     {"world_nether", "nether", "world", true, false},
                     {"world_nether (네더)", "nether", "world_nether", false, true},
                     {"world_the_end", "end", "world", false, false},
                 }));
  // 1 MiB of level.dat and 512 KiB of region file make 1.5; the nether row inside counts its own
  // 0.5 again.
  EXPECT_DOUBLE_EQ((*rows)[1].sizeMib, 1.5) << "links are not followed";
  EXPECT_DOUBLE_EQ((*rows)[3].sizeMib, 0.5);
  EXPECT_GT((*rows)[1].modifiedAt, 0u);
  EXPECT_EQ(list_worlds(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

TEST(MapFolders, RealmsAndDimensionFolders) {
  // A realm that does not fit the rules falls back to "overworld": a leading dot, a double dot, a
  // capital letter or more than 96 characters.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", "overworld"}, {".hidden", "overworld"}, {"a..b", "overworld"}, {"Nether", "overworld"},
           {std::string(97, 'a'), "overworld"}, {"mymod.mining", "mymod.mining"}, {"overworld-cave", "overworld-cave"},
           {std::string(96, 'a'), std::string(96, 'a')}})
    EXPECT_EQ(map::map_realm(in), out) << in;
  test::TempDir tmp;
  fs::path root = tmp.path();
  fs::create_directories(root / "world_nether/DIM-1/region");
  fs::create_directories(root / "world");
  EXPECT_EQ(map::region_dir(root, "world", false), root / "world_nether/DIM-1/region");
  EXPECT_EQ(map::region_dir(root, "world", true), std::nullopt);
  // Three candidates exist from here on, two inside the world and the sibling folder, and the one
  // below dimensions/minecraft has to win.
  fs::create_directories(root / "world/dimensions/minecraft/the_nether/region");
  fs::create_directories(root / "world/DIM-1/region");
  EXPECT_EQ(map::region_dir(root, "world", false), root / "world/dimensions/minecraft/the_nether/region");
  fs::create_directories(root / "world/dimensions/Mymod/Sky Lands/region");
  // Five levels below "dimensions", counting "region" itself, which is the deepest that is still
  // found.
  fs::create_directories(root / "world/dimensions/a/b/c/d/region");
  fs::create_directories(root / "world/dimensions/a/b/c/x/y/region");  // six levels down: too deep
  // The id is lower case with the blank as "_", while the path keeps the spelling on disk. The
  // the_nether folder made above is not listed, as it is no custom dimension.
  EXPECT_EQ(map::list_custom_dimensions(root / "world"),
            (std::vector<map::CustomDimension>{{"a.b.c.d", root / "world/dimensions/a/b/c/d"},
                                               {"mymod.sky_lands", root / "world/dimensions/Mymod/Sky Lands"}}));
}

}  // namespace
}  // namespace ov
