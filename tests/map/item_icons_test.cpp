// Item icons from a client jar made by the test: item textures scaled up,
// block models drawn as cubes, unknown ids left out; and the jar fetched
// from a loopback Mojang, checked against its stated digest.
#include <nlohmann/json.hpp>

#include "map/map_fixtures.hpp"
#include "map/picture_makers.hpp"
#include "support/https_fake.hpp"

namespace ov {

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function with internal linkage, and the link would fail. The result is keyed by the ids as the
// caller wrote them, and ids that can't be drawn are simply absent.
Result<std::map<std::string, std::string>> item_icons(std::string version, std::vector<std::string> ids);

namespace {

namespace fs = std::filesystem;

constexpr const char* kTex = "assets/minecraft/textures/";
constexpr const char* kModels = "assets/minecraft/models/";

// Draws a fully opaque PNG by asking the callback for the colour of each pixel.
std::string png_of(uint32_t w, uint32_t h, const std::function<test::Colour(uint32_t, uint32_t)>& at) {
  map::Picture p = test::solid_picture(w, h, {});
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      test::Colour c = at(x, y);
      // Pixels lie row by row with four bytes each: in a picture 16 wide, x = 2 and y = 1 start at
      // byte (16 + 2) * 4 = 72. The temporary array lives until the end of the statement, so its
      // pointer is valid for the copy.
      std::memcpy(&p.rgba[(y * w + x) * 4], std::array<uint8_t, 4>{c.r, c.g, c.b, 255}.data(), 4);
    }
  return test::png_bytes(p);
}

// Holds just enough of a client jar for one item and one block. The stone model has to be resolved
// through two parents, stone to cube_all to cube, one named with the "minecraft:" prefix and one
// without. Its faces refer to textures by "#" names, such as particle to #north to #all to
// block/stone. The green part of the strip would show up in the icon if more than the top square
// were drawn.
std::string client_jar() {
  return test::zip_of({
      // a 16 x 16 item texture whose pixels differ
      {std::string(kTex) + "item/diamond.png",
       png_of(16, 16, [](uint32_t x, uint32_t y) { return test::Colour{uint8_t(x * 16), uint8_t(y * 16), 7}; })},
      // an animation strip: only its top square is drawn
      {std::string(kTex) + "block/stone.png",
       png_of(16, 256, [](uint32_t, uint32_t y) { return y < 16 ? test::Colour{200, 100, 50} : test::Colour{0, 255, 0}; })},
      {std::string(kModels) + "block/stone.json", R"({"parent": "minecraft:block/cube_all", "textures": {"all": "minecraft:block/stone"}})"},
      {std::string(kModels) + "block/cube_all.json", R"({"parent": "block/cube", "textures": {"up": "#all", "north": "#all"}})"},
      {std::string(kModels) + "block/cube.json", R"({"textures": {"particle": "#north"}})"},
  });
}

// Puts the jar where the icon code looks for version 1.21.4, so these tests need no download.
class ItemIconsTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(app_dir() / "client-jars");
    test::write_file(app_dir() / "client-jars/client-1.21.4.jar", client_jar());
  }
};

TEST_F(ItemIconsTest, ItemTexturesAreScaledAndBlocksDrawnAsCubes) {
  auto icons = item_icons("1.21.4", {"minecraft:diamond", "stone", "minecraft:no_such_item"});
  ASSERT_TRUE(icons) << icons.error();
  EXPECT_EQ(icons->size(), 2u);
  ASSERT_TRUE(icons->contains("minecraft:diamond"));
  map::Picture diamond = test::tile_picture(icons->at("minecraft:diamond"));
  EXPECT_EQ(diamond.width, 64u);
  // A 16 pixel texture drawn at 64 makes each source pixel a 4 x 4 square. Columns 0 and 3 must
  // show source column 0, column 4 shows column 1 and column 63 shows column 15, whose red is 240.
  // Smooth scaling would blend the colours at 3 and 4 and fail here.
  for (uint32_t y : {0u, 3u, 4u, 63u})
    for (uint32_t x : {0u, 3u, 4u, 63u})
      EXPECT_EQ(test::pixel(diamond, x, y), (std::array<int, 4>{int(x / 4 * 16), int(y / 4 * 16), 7, 255}));

  // Looked up as "stone", without a prefix, because that is how it was asked for.
  map::Picture stone = test::tile_picture(icons->at("stone"));
  EXPECT_EQ(test::pixel(stone, 32, 16), (std::array<int, 4>{200, 100, 50, 255}));  // top x 1.0
  EXPECT_EQ(test::pixel(stone, 16, 40), (std::array<int, 4>{160, 80, 40, 255}));   // left x 0.8
  EXPECT_EQ(test::pixel(stone, 48, 40), (std::array<int, 4>{124, 62, 31, 255}));   // right x 0.62
  EXPECT_EQ(test::pixel(stone, 0, 0)[3], 0);                                        // outside the cube

  // the same item with and without its prefix shares one entry
  auto again = item_icons("1.21.4", {"diamond"});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->at("diamond"), icons->at("minecraft:diamond"));
}

TEST_F(ItemIconsTest, UnsafeVersionsAreRefusedBeforeAnyFileOrNetwork) {
  // The version becomes part of a file name, so slashes, backslashes and ".." are refused, while
  // single dots as in 1.21.4 are fine.
  for (const char* version : {"../1.21.4", "1.21/4", "a\\b", "1..2"})
    EXPECT_EQ(item_icons(version, {"diamond"}).error(), "모장 목록에 없는 버전이에요.") << version;
  EXPECT_TRUE(item_icons("../x", {}).value().empty());  // nothing missing: no jar needed
}

class ClientJarDownloadTest : public test::TempHomeTest {
 protected:
  test::HttpsFake fake;
  // Built once, so that the digest stated and the body served come from the same bytes.
  std::string jar = client_jar();
  void SetUp() override {
    TempHomeTest::SetUp();
    fake.route("/mc/game/version_manifest_v2.json", [](test::Exchange& e) {
      e.respond(200, R"({"versions":[{"id":"1.21.5","url":"https://piston-meta.mojang.com/v1/packages/d/1.21.5.json"},)"
                     R"({"id":"1.21.6","url":"https://piston-meta.mojang.com/v1/packages/d/1.21.6.json"}]})");
    });
    fake.route("/v1/packages/d/1.21.5.json", [this](test::Exchange& e) {
      e.respond(200, nlohmann::json{{"downloads", {{"client", {{"url", "https://piston-data.mojang.com/v1/objects/c/client.jar"},
                                                              {"sha1", sha1_hex(jar)}}}}}}.dump());
    });
    fake.route("/v1/packages/d/1.21.6.json", [](test::Exchange& e) {
      e.respond(200, R"({"downloads":{"client":{"url":"https://piston-data.mojang.com/v1/objects/c/client.jar",)"
                     R"("sha1":"0000000000000000000000000000000000000000"}}})");
    });
    fake.route("/v1/objects/c/client.jar", [this](test::Exchange& e) { e.respond(200, jar); });
    fake.route_client();
  }
  static std::string sha1_hex(const std::string& bytes);
};

// Takes the digest from the sha1sum program, so the expected value doesn't come from the code
// under test. The process id in the file name keeps test processes running side by side apart.
std::string ClientJarDownloadTest::sha1_hex(const std::string& bytes) {
  fs::path file = fs::temp_directory_path() / ("sha1-" + std::to_string(::getpid()));
  test::write_file(file, bytes);
  auto done = test::run_program({"sha1sum", file.string()});
  fs::remove(file);
  // sha1sum prints the 40 hex digits first and the file name after them.
  return done.out.substr(0, 40);
}

TEST_F(ClientJarDownloadTest, TheJarIsFetchedOnceAndChecked) {
  auto icons = item_icons("1.21.5", {"diamond"});
  ASSERT_TRUE(icons) << icons.error();
  EXPECT_TRUE(icons->contains("diamond"));
  EXPECT_TRUE(fs::is_regular_file(app_dir() / "client-jars/client-1.21.5.jar"));
  // The download goes to a hidden .part file first; after a success only the final name may
  // remain.
  EXPECT_FALSE(fs::exists(app_dir() / "client-jars/.client-1.21.5.part"));

  EXPECT_EQ(item_icons("1.21.6", {"diamond"}).error(),
            "다운로드 파일의 SHA-1 검증에 실패했어요. 파일을 사용하지 않았어요.");
  // After a digest mismatch neither name may be left, or a later call could take the bad jar for a
  // finished one.
  EXPECT_FALSE(fs::exists(app_dir() / "client-jars/client-1.21.6.jar"));
  EXPECT_FALSE(fs::exists(app_dir() / "client-jars/.client-1.21.6.part"));

  // A well-formed version that the list doesn't have gets the same message as an unsafe one.
  EXPECT_EQ(item_icons("9.9", {"diamond"}).error(), "모장 목록에 없는 버전이에요.");
  EXPECT_FALSE(fs::exists(app_dir() / "client-jars/client-9.9.jar"));
}

}  // namespace
}  // namespace ov
