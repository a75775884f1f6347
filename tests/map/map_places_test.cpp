// The world map, the server icon and RCON on the three places: the same map
// files and pictures here, on a real sshd and on the fake panel give the same
// replies, and the icon ends up the same on every host.
#include <nlohmann/json.hpp>

#include "core/paths.hpp"
#include "map/map_fixtures.hpp"
#include "map/picture_codec.hpp"
#include "servers/three_places.hpp"

namespace ov {
namespace {

using Where = files::Place;
using Json = nlohmann::json;

class MapPlaces : public test::ThreePlacesTest {
 protected:
  void SetUp() override {
    ThreePlacesTest::SetUp();
    std::filesystem::path region = home() / "r.0.0.mnm";
    // The whole region is water of depth 1 at height 64, as the fill holds block, floor block,
    // biome, height, water depth and light.
    test::write_region(region, {{"blocks", {"minecraft:water"}},
                                {"biomes", {"minecraft:plains"}},
                                {"fill", {0, 0, 0, 64, 1, 0}},
                                {"columns", Json::array()}});
    seed({{"plugins/Ostrivelkane/map/overworld/r.0.0.mnm", test::read_file(region)},
          {"plugins/Ostrivelkane/map/palette.json", R"({"blocks": {"minecraft:water": ["3355ff", "water"]}})"}});
  }
  // Names of the files cached for the overworld of the server at this place. A missing folder sets
  // ec and ends the loop, so it counts as an empty cache and not as a failure.
  std::vector<std::filesystem::path> cached(Where place) {
    std::vector<std::filesystem::path> out;
    std::filesystem::path dir = *instance_data_dir(id_of(place)) / "map-cache" / "overworld";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename());
    return out;
  }
};

// The local replies serve as the reference: each remote place must return the same text, down to
// the encoded PNG.
TEST_F(MapPlaces, BoundsAndTilesOfEveryPlaceAreAlikeAndRemoteRegionsAreKept) {
  std::string bounds = call(Where::Local, "world_map_bounds", {{"realm", "overworld"}});
  // One region file at (0, 0) spans 512 blocks each way, which gives these bounds.
  EXPECT_EQ(bounds, "[0,0,512,512]");
  Json tile_args = {{"realm", "overworld"}, {"z", 0}, {"tx", 0}, {"ty", 0}, {"night", false}};
  std::string tile = call(Where::Local, "render_map_tile", tile_args);
  ASSERT_TRUE(tile.starts_with("\"data:image/png;base64,")) << tile.substr(0, 80);
  for (Where place : {Where::Ssh, Where::Panel}) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "world_map_bounds", {{"realm", "overworld"}}), bounds);
    EXPECT_EQ(call(place, "render_map_tile", tile_args), tile);
    // the region fetched is kept under its time and size
    auto kept = cached(place);
    // Bounds and tile were both asked for by now, yet a single cached file may exist.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].native().starts_with("r.0.0.")) << kept[0];
    // The size in the name is that of the file on the host, so a region of 300 bytes would be kept
    // under a name ending in "-300.mnm".
    EXPECT_TRUE(kept[0].native().ends_with("-" + std::to_string(tree(place).at("plugins/Ostrivelkane/map/overworld/r.0.0.mnm").size()) + ".mnm"));
    // No nether files were seeded. Only the seven characters of the error prefix are compared, not
    // the sentence.
    EXPECT_EQ(call(place, "world_map_bounds", {{"realm", "nether"}}).substr(0, 7), "error: ");
  }
  // The same two calls leave no cached copy for the local server.
  EXPECT_TRUE(cached(Where::Local).empty());
}

TEST_F(MapPlaces, TheIconIsSetReadAndClearedOnEveryHost) {
  map::Picture red;
  red.width = 2, red.height = 2;
  // Four opaque red pixels, 2 * 2 * 4 = 16 bytes.
  red.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  std::filesystem::path picture = home() / "red.png";
  test::write_file(picture, *map::encode_png(red));
  std::string set = call(Where::Local, "set_server_icon", {{"source", picture.string()}});
  ASSERT_TRUE(set.starts_with("\"data:image/png;base64,")) << set;
  for (Where place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    // The local icon was set before the loop to obtain the expected reply, so only the two remote
    // places start without one.
    EXPECT_EQ(call(place, "get_server_icon"), place == Where::Local ? set : "null");
    if (place != Where::Local) { EXPECT_EQ(call(place, "set_server_icon", {{"source", picture.string()}}), set); }
    EXPECT_EQ(call(place, "get_server_icon"), set);
  }
  // The icon was read again after it was set, and the change is still the last audit entry. The
  // action text names the kind of host.
  EXPECT_EQ(test::last_audit(app, id)->action, "아이콘 변경 (SSH)");
  EXPECT_EQ(test::last_audit(app, panel_id)->action, "아이콘 변경 (패널)");
  // Compares the stored files themselves, not just the replies. The copy also serves below to find
  // the icon after it has been cleared.
  std::string icon = tree(Where::Local).at("server-icon.png");
  EXPECT_EQ(tree(Where::Ssh).at("server-icon.png"), icon);
  EXPECT_EQ(tree(Where::Panel).at("server-icon.png"), icon);
  for (Where place : test::kThreePlaces) {
    EXPECT_EQ(call(place, "clear_server_icon"), "null");
    EXPECT_EQ(call(place, "get_server_icon"), "null");
    EXPECT_FALSE(tree(place).contains("server-icon.png"));
  }
  // the panel's icon waits in its file trash
  bool trashed = false;
  // Looks for the icon by its bytes anywhere under the trash folder, so the name it gets there
  // does not matter.
  for (const auto& [path, bytes] : tree(Where::Panel))
    trashed = trashed || (path.starts_with(".ostrivelkane-trash/") && bytes == icon);
  EXPECT_TRUE(trashed);
}

TEST_F(MapPlaces, RconIsForServersOfThisComputer) {
  // Each remote place is paired with the word that the refusal uses for it.
  for (auto [place, where] : {std::pair{Where::Ssh, "SSH"}, std::pair{Where::Panel, "패널"}}) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "send_rcon_command", {{"command", "list"}}),
              std::string("error: RCON 명령은(는) 아직 ") + where + " 서버에서 할 수 없어요.");
    // Asking for the status is no error on a remote server: the reply is an object that says RCON
    // is off.
    EXPECT_EQ(Json::parse(call(place, "get_rcon_status"))["enabled"], false);
  }
}

}  // namespace
}  // namespace ov
