// World, player and profile records, the player list entries, world folder
// sizes and the world listing line of SSH hosts.
#include "records/world.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

// Round-trips the world and player records, pins their JSON texts, and checks the functions that
// build them from player list items, a folder on disk and tab-separated lines. Input that cannot
// give a record yields an empty optional, while an unusable realm name falls back to overworld.
// Only the folder size test touches the disk; it locks a subfolder for a while and unlocks it
// again before its first assertion.
TEST(WorldRecords, RoundTrip) {
  // The fractions used here (10.5, -3.25, 17.5, 12.5) are exact in binary, so comparing with
  // equality is sound. The seed is text, which keeps its 19 digits intact in readers that hold
  // numbers as doubles, exact only up to 2^53.
  test::expect_round_trips(
      MojangProfile{"069a79f444e94726a5befca90e38aaf5", "Notch", "data:image/png;base64,iVBO", 1717171717},
      InventoryItem{"minecraft:diamond_sword", 1, 36},
      PlayerSnapshot{"069a79f4", "minecraft:the_nether", {10.5, 64, -3.25}, 17.5f, 18, 30, "크리에이티브",
                     {{"minecraft:torch", 64, 2}}, 1717171717},
      GameRule{"keepInventory", "true"},
      WorldSettings{"world", "-4172144997902289642", 3, true, {0, 72, -16}, 1717171717000, {{"doDaylightCycle", "false"}}},
      WorldEntry{"world (nether)", 12.5, 1717171717, true, "nether", "world", true},
      PlayerEntry{"Steve", "8667ba71-b85a-4004-af54-457a9734eed7", true, true, true, "ops"},
      PlayerActivityEntry{"Steve", 4, 1717171717},
      PlayerSpot{"Steve", "8667ba71", "minecraft:overworld", 10.5, -3.25, 1717171717},
      PlayerAccessResult{true, true});
}

TEST(WorldRecords, CachedProfiles) {
  struct Case {
    std::string text, result;
  } cases[] = {
      {R"({"uuid":"u1","name":"Notch"})", R"({"uuid":"u1","name":"Notch","head":"","fetchedAt":0})"},
      {R"(["u1","Notch"])", R"({"uuid":"u1","name":"Notch","head":"","fetchedAt":0})"},
      {R"(["u1","Notch","h",7])", R"({"uuid":"u1","name":"Notch","head":"h","fetchedAt":7})"},
      {R"({"uuid":"u1"})", "missing field `name` at line 1 column 13"},
      {R"(["u1"])", "invalid length 1, expected struct MojangProfile with 4 elements at line 1 column 6"},
      {R"({"uuid":"u1","name":"N","fetchedAt":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 38"},
      {R"("Notch")", "invalid type: string \"Notch\", expected struct MojangProfile at line 1 column 7"},
  };
  for (const auto& c : cases) {
    auto profile = json::parse_json<MojangProfile>(c.text);
    // Success and failure share one column. Only uuid and name are required; head and fetchedAt
    // default to "" and 0. The column in an error is where reading stopped: 13 is the closing
    // brace of {"uuid":"u1"}.
    EXPECT_EQ(profile ? json::to_compact(*profile) : profile.error(), c.result) << c.text;
  }
}

TEST(WorldRecords, PlayerListEntries) {
  struct Case {
    std::string label, item;
    std::optional<PlayerEntry> entry;
  } cases[] = {
      {"known", R"({"Name":"Alex","UUID":"u-2"})", PlayerEntry{"Alex", "u-2", false, false, false, "known"}},
      {"ops", R"({"name":"Steve","uuid":"u-1","level":4})", PlayerEntry{"Steve", "u-1", false, true, false, "ops"}},
      {"whitelist", R"({"name":"Steve"})", PlayerEntry{"Steve", "—", true, false, false, "whitelist"}},
      {"banned", R"({"name":"Steve","uuid":5,"UUID":"u-1"})", PlayerEntry{"Steve", "—", false, false, true, "banned"}},
      {"known", R"({"name":7,"Name":"Alex"})", std::nullopt},
      {"known", R"({"uuid":"u-1"})", std::nullopt},
      {"known", R"("Steve")", std::nullopt},
  };
  // The label sets the matching flag and becomes the source; "known" sets none. A lower-case key
  // wins as soon as it is present, even with a wrong type: uuid 5 beside UUID "u-1" gives "—", and
  // name 7 beside Name "Alex" gives no entry. A missing uuid is tolerated, a missing name is not.
  for (const auto& c : cases)
    EXPECT_EQ(PlayerEntry::from_list_item(c.label, json::Value::parse(c.item)), c.entry) << c.item;
  EXPECT_EQ(json::to_compact(PlayerEntry{"S", "u", false, true, false, "ops"}),
            R"({"name":"S","uuid":"u","whitelisted":false,"operator":true,"banned":false,"source":"ops"})");
}

TEST(WorldRecords, WrittenForms) {
  WorldSettings settings{"world", "-1", 2, false, {0, 64, 0}, 5, {}};
  EXPECT_EQ(json::to_compact(settings),
            R"({"levelName":"world","seed":"-1","difficulty":2,"hardcore":false,"spawn":[0,64,0],)"
            R"("lastPlayed":5,"gameRules":[]})");
  // JSON has no NaN or infinity, so both are written as null. Whole floating-point values keep
  // their ".0", which sets 20.0 for health apart from the integer 20 for food.
  PlayerSnapshot snapshot{"u", "minecraft:overworld", {1, NAN, INFINITY}, 20, 20, 0, game_mode_label(std::nullopt), {}, 9};
  EXPECT_EQ(json::to_compact(snapshot),
            R"({"uuid":"u","dimension":"minecraft:overworld","position":[1.0,null,null],"health":20.0,"food":20,)"
            R"("experienceLevel":0,"gameMode":"서바이벌","inventory":[],"modifiedAt":9})");
  EXPECT_EQ(json::to_compact(WorldEntry{"w", 0.1, 1, false, "overworld", "w", false}),
            R"({"name":"w","sizeMib":0.1,"modifiedAt":1,"hasLevelData":false,"realm":"overworld","world":"w",)"
            R"("insideParent":false})");
}

TEST(WorldRecords, GameModeLabels) {
  // A missing mode reads as mode 0, whereas numbers outside 0 to 3, negative ones included, get
  // the unknown label.
  EXPECT_EQ(game_mode_label(std::nullopt), "서바이벌");
  EXPECT_EQ(game_mode_label(0), "서바이벌");
  EXPECT_EQ(game_mode_label(1), "크리에이티브");
  EXPECT_EQ(game_mode_label(2), "어드벤처");
  EXPECT_EQ(game_mode_label(3), "관전");
  EXPECT_EQ(game_mode_label(7), "알 수 없음");
  EXPECT_EQ(game_mode_label(-1), "알 수 없음");
}

TEST(WorldRecords, WorldFolderSize) {
  test::TempDir dir;
  auto world = dir.path() / "world";
  test::write_file(world / "level.dat", std::string(1024, 'x'));
  test::write_file(world / "region" / "r.0.0.mca", std::string(1024 * 1024, 'r'));
  test::write_file(world / "locked" / "secret.dat", std::string(4096, 's'));
  // The link leads out of the world, and the expected sum has no share for it, so the size walk
  // must not follow links.
  std::filesystem::create_symlink("/etc", world / "outside");
  ::chmod((world / "locked").c_str(), 0);
  // Has to be asked while the folder is still locked, as the expected sum depends on the answer.
  bool unreadable = ::access((world / "locked").c_str(), R_OK) != 0;  // root reads everything

  auto entry = world_entry(world, "world", "overworld", "world", true, false);
  ::chmod((world / "locked").c_str(), 0755);
  // Comes after the permissions are restored, because a failed ASSERT leaves the test at once and
  // would skip that step.
  ASSERT_TRUE(entry);
  // A folder that cannot be read counts as zero and does not fail the entry: 1024 + 1048576 =
  // 1049600 bytes, or 1.0009765625 MiB.
  uint64_t bytes = 1024 + 1024 * 1024 + (unreadable ? 0 : 4096);
  // Dividing by 1024 is exact in binary, so plain equality works.
  EXPECT_EQ(entry->sizeMib, static_cast<double>(bytes) / 1024 / 1024);
  EXPECT_GT(entry->modifiedAt, 0u);
  EXPECT_FALSE(world_entry(dir.path() / "missing", "x", "overworld", "x", false, false));
}

TEST(WorldRecords, WorldListingLines) {
  struct Case {
    std::string line;
    std::optional<WorldLine> row;
  } cases[] = {
      {"world\t123\t1717171717\t1\toverworld\tworld\t0", WorldLine{"world", 123, 1717171717, true, "overworld", "world", false}},
      {"world (nether)\t+5\t1\t 1 \tnether\tworld\t1\textra", WorldLine{"world (nether)", 5, 1, true, "nether", "world", false}},
      {"world\t123\t1\tyes\tend\tworld\t1", WorldLine{"world", 123, 1, false, "end", "world", true}},
      {"\t0\t0\t0\t../x\tworld\t0", WorldLine{"", 0, 0, false, "overworld", "world", false}},
      {"world\t12a\t1\t1\toverworld\tworld\t0", std::nullopt},
      {"world\t1\t-1\t1\toverworld\tworld\t0", std::nullopt},
      {"world\t1\t1\t1\toverworld\tworld", std::nullopt},
  };
  // Seven columns are needed, and a bad number drops the row: "12a" and "-1" fail, "+5" reads as
  // 5. Flags are true only for 1, blanks around it allowed, so "yes" is false, and a surplus
  // column turns the last flag off. An empty name is accepted, and a bad realm such as "../x" is
  // replaced without losing the row.
  for (const auto& c : cases) EXPECT_EQ(parse_world_line(c.line), c.row) << c.line;
}

TEST(WorldRecords, RealmNames) {
  struct Case {
    std::string realm, kept;
  } cases[] = {
      {"nether", "nether"},        {"minecraft_the_end", "minecraft_the_end"}, {"a.b-c_9", "a.b-c_9"},
      {"../x", "overworld"},       {".hidden", "overworld"},                 {"a..b", "overworld"},
      {"Nether", "overworld"},     {"", "overworld"},                        {"a/b", "overworld"},
      {std::string(96, 'a'), std::string(96, 'a')}, {std::string(97, 'a'), "overworld"},
  };
  // A name that breaks a rule is replaced whole, not cleaned up: "a/b" becomes overworld, not
  // "ab". Upper case, a leading dot, two dots in a row and the empty name all fail, and 96
  // characters is the longest length that passes.
  for (const auto& c : cases) EXPECT_EQ(sanitize_realm_name(c.realm), c.kept) << c.realm;
}

}  // namespace
}  // namespace ov
