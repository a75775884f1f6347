// Mojang profiles, heads and item names against a loopback stand-in for
// Mojang's services (HTTPS with a throwaway authority), with the cache
// folders of the app data folder.
#include "worlds/mojang.hpp"

#include <png.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/helpers.hpp"
#include "json/json.hpp"
#include "support/https_fake.hpp"
#include "support/temp_home.hpp"

namespace ov {

// Declared in ov before the nested namespace opens. The same line inside mojang would declare a
// different function, ov::mojang::item_names.
Result<std::map<std::string, std::string>> item_names(std::string version, std::vector<std::string> ids);

namespace mojang {
namespace {

namespace fs = std::filesystem;

// One id in two spellings: the fake services reply without dashes, while profiles and cache file
// names use the dashed form.
constexpr std::string_view kBobId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr std::string_view kBobDashed = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

using Rgba = std::array<uint8_t, 4>;

// Encodes RGBA pixels, four bytes each and row by row, as a PNG in memory. The first write gets no
// buffer and only reports the size needed; the second fills the string, which is then cut to the
// bytes really written.
std::string png_of(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
  png_image image;
  // libpng's simplified interface expects the structure zeroed, with only the version set, before
  // its first use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// A skin whose face is red, with one opaque blue hat pixel in its corner.
std::string skin(uint32_t width, uint32_t height) {
  // Zeroed pixels are fully transparent, so the hat layer covers nothing except where a pixel is
  // put.
  std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
  auto put = [&](uint32_t x, uint32_t y, Rgba c) {
    // Keeps a small skin from writing astray: with a width of 32, the pixel (40, 8) would
    // otherwise land at index 296, which is (8, 9) in the face.
    if (x < width && y < height) std::memcpy(&pixels[(size_t(y) * width + x) * 4], c.data(), 4);
  };
  // In the skin layout the face is the 8 by 8 square from (8, 8), and the hat layer over it starts
  // at (40, 8).
  for (uint32_t y = 8; y < 16; ++y)
    for (uint32_t x = 8; x < 16; ++x) put(x, y, {200, 0, 0, 255});
  put(40, 8, {0, 0, 255, 255});
  return png_of(width, height, pixels);
}

// Decodes the picture inside a data URL and returns one pixel. The URL must start with the PNG
// prefix, because exactly that many characters are cut off without a look; the caller asserts it
// first.
Rgba pixel_of_head(const std::string& data_url, uint32_t x, uint32_t y) {
  auto bytes = base64_decode(std::string_view(data_url).substr(std::string_view("data:image/png;base64,").size()));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()));
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 64u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  Rgba c;
  // Rows are 64 pixels of four bytes, so (8, 0) starts at byte 32 and (0, 1) at byte 256.
  std::memcpy(c.data(), &pixels[(y * 64 + x) * 4], 4);
  return c;
}

// The skin's address sits in a JSON text that is base64 encoded inside the reply. A property with
// another name comes first, so code that just took the first one would decode "x" and find no
// skin.
std::string session_reply(std::string_view skin_url) {
  json::Value textures = {{"textures", {{"SKIN", {{"url", skin_url}}}}}};
  json::Value reply = {{"id", kBobId},
                       {"name", "Bob"},
                       {"properties", json::Value::array({{{"name", "other"}, {"value", "x"}},
                                                          {{"name", "textures"}, {"value", base64_encode(textures.dump())}}})}};
  return reply.dump();
}

class MojangTest : public test::TempHomeTest {
 protected:
  test::HttpsFake fake;
  // Base and path are read when the session route answers, not when it is set up, so a test can
  // point the player at another skin between two calls.
  std::string skin_base = "http://textures.minecraft.net";
  std::string skin_path = "/texture/skin64";
  void SetUp() override {
    TempHomeTest::SetUp();
    fake.route("/users/profiles/minecraft/Bob", [](test::Exchange& e) {
      e.respond(200, R"({"id":")" + std::string(kBobId) + R"(","name":"Bob"})");
    });
    fake.route("/users/profiles/minecraft/Nobody", [](test::Exchange& e) { e.respond(404, ""); });
    // Captures this rather than the strings, which is what lets later changes to skin_base and
    // skin_path show in the reply.
    fake.route("/session/minecraft/profile/" + std::string(kBobId),
               [this](test::Exchange& e) { e.respond(200, session_reply(skin_base + skin_path)); });
    fake.route("/texture/skin64", [](test::Exchange& e) { e.respond(200, skin(64, 64)); });
    fake.route("/texture/skin6432", [](test::Exchange& e) { e.respond(200, skin(64, 32)); });
    fake.route("/texture/skin32", [](test::Exchange& e) { e.respond(200, skin(32, 32)); });
    fake.route_client();
  }
  fs::path cache() { return *mojang_cache_dir(); }
};

TEST_F(MojangTest, ANameGivesItsProfileWithTheHeadAndIsThenAnsweredFromTheCache) {
  // The spaces must be gone before the request and the cache name are built: the route ends in
  // "Bob" and the file is name-Bob.json.
  auto profile = lookup_mojang_profile(" Bob ");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->uuid, kBobDashed);
  EXPECT_EQ(profile->name, "Bob");
  ASSERT_TRUE(profile->head.starts_with("data:image/png;base64,"));
  EXPECT_EQ(pixel_of_head(profile->head, 0, 0), (Rgba{0, 0, 255, 255})) << "the hat pixel, scaled 8 times";
  // One skin pixel becomes an 8 by 8 block, so x = 8 is the first column of the next pixel. The
  // hat is transparent there and the red face shows through.
  EXPECT_EQ(pixel_of_head(profile->head, 8, 0), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(pixel_of_head(profile->head, 63, 63), (Rgba{200, 0, 0, 255}));
  size_t asked = fake.requests().size();
  EXPECT_EQ(asked, 3u) << "profile, session, skin";
  EXPECT_TRUE(fs::exists(cache() / "name-Bob.json"));
  EXPECT_TRUE(fs::exists(cache() / ("uuid-" + std::string(kBobDashed) + ".json")));
  EXPECT_EQ(*lookup_mojang_profile("Bob"), *profile);
  // The result is keyed by the id as the caller spelled it, so both spellings get an entry
  // although one cache file serves them. A malformed id is left out without failing the rest.
  auto heads = get_player_heads({std::string(kBobId), std::string(kBobDashed), "not-a-uuid"});
  EXPECT_EQ(*heads, (std::map<std::string, std::string>{{std::string(kBobId), profile->head},
                                                        {std::string(kBobDashed), profile->head}}));
  EXPECT_EQ(fake.requests().size(), asked) << "all from the cache";
}

TEST_F(MojangTest, RefusalsAndMissingPlayers) {
  // Empty, 17 letters, a hyphen, letters outside ASCII and a selector sign: each breaks the rule
  // in its own way.
  for (std::string bad : {"", "abcdefghijklmnopq", "a-b", "김철수", "@a"})
    EXPECT_EQ(lookup_mojang_profile(bad).error(), "Minecraft 닉네임은 영문·숫자·밑줄 16자 이내예요.") << bad;
  // The name check comes before any request, so a refused name costs no network call.
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(lookup_mojang_profile("Nobody").error(), "Nobody이라는 Minecraft 계정을 찾지 못했어요.");
  // The lookup for several names leaves out those it can't resolve, while the lookup for one name
  // reports an error.
  EXPECT_EQ(*get_heads_by_name({"Nobody", "a-b"}), (std::map<std::string, std::string>{}));
}

// A reply's id becomes a cache file name and the page's uuid: anything but
// 32 hex digits fails the lookup, and nothing of it is kept.
TEST_F(MojangTest, AReplyWhoseIdIsNoUuidFailsTheLookup) {
  // The ids are a path, 16 digits, 32 characters with a final Z, a number instead of a string, and
  // no id at all. The names are all valid, so only the reply can cause the failure.
  struct Case {
    std::string name, reply;
  } cases[] = {
      {"Climber", R"({"id":"../../x","name":"Climber"})"},
      {"Short", R"({"id":"0f1e2d3c4b5a6978","name":"Short"})"},
      {"NotHex", R"({"id":"0f1e2d3c4b5a69788796a5b4c3d2e1fZ","name":"NotHex"})"},
      {"Number", R"({"id":7,"name":"Number"})"},
      {"Missing", R"({"name":"Missing"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler stays registered after this pass of the loop, so it holds its own copy of the
    // reply.
    std::string reply = c.reply;
    fake.route("/users/profiles/minecraft/" + c.name, [reply](test::Exchange& e) { e.respond(200, reply); });
    EXPECT_EQ(lookup_mojang_profile(c.name).error(), "Mojang 응답에 UUID가 없어요.");
    EXPECT_FALSE(fs::exists(cache() / ("name-" + c.name + ".json")));
  }
  // Counts the entries of the folder, which also catches a file written under some other name. The
  // iterator throws if the folder itself is missing.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache()), fs::directory_iterator()), 0) << "no cache file at all";

  // an entry an older version kept without the check is asked again
  write_cached_profile(cache(), "name-Bob", MojangProfile{"../../x", "Bob", "", unix_time_secs()});
  auto profile = lookup_mojang_profile("Bob");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->uuid, kBobDashed);
}

TEST_F(MojangTest, SkinSizesAndHosts) {
  // The 64 by 32 layout is accepted as well as 64 by 64, while 32 by 32 is not. The host is
  // compared without regard to case, and https is accepted as well as http.
  struct Case {
    std::string base, path;
    bool head;
  } cases[] = {{"http://textures.minecraft.net", "/texture/skin6432", true},
               {"http://textures.minecraft.net", "/texture/skin32", false},
               {"https://TEXTURES.minecraft.net", "/texture/skin64", true},
               // only Mojang's texture host is asked for a skin
               {"https://api.mojang.com", "/texture/skin64", false},
               {"https://evil.example", "/texture/skin64", false}};
  for (const Case& c : cases) {
    // The same uuid is asked in each pass. Without clearing the cache, a head from an earlier case
    // would answer and the new address would go untested.
    fs::remove_all(cache());
    skin_base = c.base;
    skin_path = c.path;
    auto heads = get_player_heads({std::string(kBobDashed)});
    // A skin that is refused only leaves the player out of the map; the call as a whole still
    // succeeds.
    EXPECT_EQ(heads->contains(std::string(kBobDashed)), c.head) << c.base << c.path;
  }
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the decoder's own reason open.
  EXPECT_EQ(skin_to_head_icon("not a picture").error().rfind("스킨 이미지를 읽을 수 없어요: ", 0), 0u);
  EXPECT_EQ(skin_to_head_icon(skin(32, 32)).error(), "스킨 이미지 크기가 형식이 맞지 않아요.");
}

TEST_F(MojangTest, AFreshCacheEntryAnswersWithoutTheNetworkAndAStaleOneIsFetchedAgain) {
  // The entry is one minute old and has no name, which is enough when only the head is wanted.
  MojangProfile cached{std::string(kBobDashed), "", "data:image/png;base64,AAAA", unix_time_secs() - 60};
  write_cached_profile(cache(), "uuid-" + std::string(kBobDashed), cached);
  // Asked without dashes, found in the file with the dashed name, and returned under the spelling
  // that was asked.
  EXPECT_EQ(*get_player_heads({std::string(kBobId)}),
            (std::map<std::string, std::string>{{std::string(kBobId), "data:image/png;base64,AAAA"}}));
  EXPECT_TRUE(fake.requests().empty());
  // 604800 seconds are seven days. The age is at least that when the lookup runs, and exactly that
  // if the clock has not moved on, so the limit itself has to count as stale.
  cached.fetchedAt = unix_time_secs() - 604800;
  write_cached_profile(cache(), "uuid-" + std::string(kBobDashed), cached);
  auto heads = get_player_heads({std::string(kBobId)});
  EXPECT_NE(heads->at(std::string(kBobId)), "data:image/png;base64,AAAA");
  // The planted entry had an empty name, so "Bob" can only come from the new fetch.
  EXPECT_EQ(profile_by_uuid(cache(), kBobId)->name, "Bob") << "the session reply names the player";
}

// The fake replies form a chain: the manifest leads to the version file, that to the asset index,
// and the index to the hash of the language file. A break at any link leaves a version without
// names.
class ItemNamesTest : public test::TempHomeTest {
 protected:
  test::HttpsFake fake;
  void SetUp() override {
    TempHomeTest::SetUp();
    // Only 1.21.5 is listed, so any other version can be answered from a prepared file alone.
    fake.route("/mc/game/version_manifest_v2.json", [](test::Exchange& e) {
      e.respond(200, R"({"versions":[{"id":"1.21.5","url":"https://piston-meta.mojang.com/v1/packages/d/1.21.5.json"}]})");
    });
    fake.route("/v1/packages/d/1.21.5.json", [](test::Exchange& e) {
      e.respond(200, R"({"assetIndex":{"url":"https://piston-meta.mojang.com/v1/packages/i/24.json"}})");
    });
    fake.route("/v1/packages/i/24.json", [](test::Exchange& e) {
      e.respond(200, R"({"objects":{"minecraft/lang/ko_kr.json":{"hash":"ab12cd","size":1}}})");
    });
    // An asset is stored under the first two characters of its hash and then the whole hash:
    // ab12cd becomes /ab/ab12cd.
    fake.route("/ab/ab12cd", [](test::Exchange& e) {
      // The entity name and the name that is a number are there to be dropped when the table is
      // reduced.
      e.respond(200, R"({"item.minecraft.netherite_sword":"네더라이트 검","block.minecraft.stone":"돌",)"
                     R"("entity.minecraft.pig":"돼지","item.minecraft.odd":7})");
    });
    fake.route_client();
  }
  fs::path lang() { return app_dir() / "lang"; }
};

TEST_F(ItemNamesTest, APreparedTableAnswersFromItsBlockKeyWithoutTheNetwork) {
  fs::create_directories(lang());
  test::write_file(lang() / "lang-ko-v2-1.21.4.json", R"({"block.minecraft.stone":"돌","item.minecraft.diamond":"다이아몬드"})");
  test::write_file(lang() / "lang-ko-1.21.4.json", "{}");
  // An id without a namespace counts as minecraft, one from another namespace is left out, and the
  // repeated one gives a single entry. Keys in the result stay as they were asked.
  auto names = item_names("1.21.4", {"minecraft:stone", "create:wrench", "diamond", "minecraft:stone"});
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::map<std::string, std::string>{{"minecraft:stone", "돌"}, {"diamond", "다이아몬드"}}));
  EXPECT_FALSE(fs::exists(lang() / "lang-ko-1.21.4.json")) << "a left-over of an older layout";
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ItemNamesTest, AFetchedTableKeepsOnlyItemAndBlockNamesAndAPathVersionTouchesNoFile) {
  // The pig has only an entity key, so it gets no name although the fetched language file knows
  // it.
  auto names = item_names("1.21.5", {"minecraft:netherite_sword", "minecraft:stone", "minecraft:pig"});
  EXPECT_EQ(*names, (std::map<std::string, std::string>{{"minecraft:netherite_sword", "네더라이트 검"},
                                                        {"minecraft:stone", "돌"}}));
  // Both sides are parsed before comparing, so spacing and key order in the stored file don't
  // matter.
  EXPECT_EQ(json::Value::parse(test::read_file(lang() / "lang-ko-v2-1.21.5.json")),
            json::Value::parse(R"({"item.minecraft.netherite_sword":"네더라이트 검","block.minecraft.stone":"돌"})"));
  // Counted after the good table was written, so any file added by the two versions below shows as
  // a difference.
  auto before = std::distance(fs::directory_iterator(lang()), fs::directory_iterator());
  EXPECT_EQ(*item_names("../x", {"minecraft:stone"}), (std::map<std::string, std::string>{}));
  // This version is well formed but absent from the manifest. The caller gets an empty map instead
  // of an error, and no table is stored for it.
  EXPECT_EQ(*item_names("1.0", {"minecraft:stone"}), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(fs::exists(lang() / "lang-ko-v2-1.0.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(lang()), fs::directory_iterator()), before);
  // Where "../x" would lead if the version were used as a path below the lang folder.
  EXPECT_FALSE(fs::exists(app_dir() / "x.json"));
}

}  // namespace
}  // namespace mojang
}  // namespace ov
