// Worlds and players on the three places: the same files here, on a real
// sshd and on the fake panel give the same rows, and a change leaves the
// same files behind, except where a place's own rules differ (stated per row).
#include <nlohmann/json.hpp>

#include "servers/three_places.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"
#include "worlds/world_fixtures.hpp"

namespace ov {

namespace {

using Where = files::Place;
using Json = nlohmann::json;

// Names the saved player file and the whitelist entry alike, which makes both belong to one
// player.
constexpr std::string_view kPlacesAnn = "0f6a1c2e-6a0b-4a8e-9a52-4a4f6d3c2b11";
// Relative to the world folder. The newer layout keeps game rules and the seed in these two files
// instead of in level.dat.
constexpr std::string_view kPlacesRules = "dimensions/minecraft/overworld/data/minecraft/game_rules.dat";
constexpr std::string_view kPlacesGen = "dimensions/minecraft/overworld/data/minecraft/world_gen_settings.dat";

// Seeds one tree on all three places and runs the same commands against each, so that the local
// answer can serve as the expected one for the other two.
class WorldPlaces : public test::ThreePlacesTest {
 protected:
  // Kept after seeding so that a test can tell a changed file from an untouched one.
  test::Tree fixtures;

  void SetUp() override {
    ThreePlacesTest::SetUp();
    std::filesystem::path fx = home() / "fx";
    // The encoder has to run before the tree is built, as the tree is filled from the files it
    // writes.
    test::write_nbt_fixtures(fx);
    // world_nether has a region file but no level.dat, which gives a row with hasLevelData false.
    // The log holds two joins of the whitelisted player and one of a second name, hence the
    // session counts 2 and 1. The op list starts empty.
    fixtures = {
        {"server.properties", "level-name=world\n"},
        {"world/level.dat", test::read_file(fx / "newer" / "level.dat")},
        {"world/" + std::string(kPlacesRules), test::read_file(fx / "newer" / kPlacesRules)},
        {"world/" + std::string(kPlacesGen), test::read_file(fx / "newer" / kPlacesGen)},
        {"world/playerdata/" + std::string(kPlacesAnn) + ".dat", test::read_file(fx / "player.dat")},
        {"world_nether/region/r.0.0.mca", "x"},
        {"logs/latest.log",
         "[10:00:00] [Server thread/INFO]: Ann joined the game\n[10:05:00] [Server thread/INFO]: Bob joined the game\n"
         "[11:00:00] [Server thread/INFO]: Ann joined the game\n"},
        {"whitelist.json", Json::array({{{"name", "Ann"}, {"uuid", kPlacesAnn}}}).dump()},
        {"ops.json", "[]"},
    };
    seed(fixtures);
    // every place's server is stopped unless a test says otherwise
    panel.configure({{"states", {{"abc123", "offline"}}}});
  }

  // Gives the parsed answer, or the error text as a JSON string. An error is not JSON and would
  // make the parser throw, so it is told apart by its prefix first; tests can then compare it with
  // a plain string.
  Json reply(Where place, std::string_view command, Json args = Json::object()) {
    std::string text = call(place, command, std::move(args));
    if (text.starts_with("error: ")) return text;
    return Json::parse(text);
  }
};

// Rows without what each place measures its own way (sizes, times).
Json without(Json rows, std::initializer_list<const char*> keys) {
  // The rows are a copy, so the caller keeps its own. They have to be an array of objects: erasing
  // a key from an error string throws, which is why tests assert the type of the local answer
  // first. A key that a row lacks is passed over.
  for (Json& row : rows)
    for (const char* key : keys) row.erase(key);
  return rows;
}

// Local and SSH rows agree apart from size and time, which each side measures itself. The panel
// gives null for sizes and does not tie world_nether to "world", so its world field differs.
TEST_F(WorldPlaces, WorldListsFollowEachPlacesRules) {
  Json local = reply(Where::Local, "list_worlds");
  Json ssh = reply(Where::Ssh, "list_worlds");
  Json panel_rows = reply(Where::Panel, "list_worlds");
  ASSERT_TRUE(local.is_array()) << local;
  // the world and its sibling nether folder everywhere
  EXPECT_EQ(without(local, {"sizeMib", "modifiedAt"}),
            Json::parse(R"([{"name":"world","hasLevelData":true,"realm":"overworld","world":"world","insideParent":false},
                            {"name":"world_nether","hasLevelData":false,"realm":"nether","world":"world","insideParent":false}])"));
  EXPECT_EQ(without(ssh, {"sizeMib", "modifiedAt"}), without(local, {"sizeMib", "modifiedAt"}));
  // Checked apart, because the comparison above has dropped the size and would pass with null.
  for (const Json& row : ssh) EXPECT_TRUE(row["sizeMib"].is_number()) << row;
  // the panel measures nothing and keeps a folder's name as its world
  EXPECT_EQ(panel_rows,
            Json::parse(R"([{"name":"world","sizeMib":null,"modifiedAt":1704034800,"hasLevelData":true,"realm":"overworld","world":"world","insideParent":false},
                            {"name":"world_nether","sizeMib":null,"modifiedAt":1704034800,"hasLevelData":false,"realm":"nether","world":"world_nether","insideParent":false}])"));
}

TEST_F(WorldPlaces, AnSshWorldListsItsInnerDimensionsWithTheHostsLabels) {
  // Adds to the tree from the set-up, so world_nether is still there in the expected rows. Names
  // that end in "/" are empty folders.
  seed({{"world/level.dat", fixtures["world/level.dat"]}, {"world/DIM-1/region/", ""}, {"world/dimensions/mymod/Sky Lands/region/", ""}});
  Json local = without(reply(Where::Local, "list_worlds"), {"sizeMib", "modifiedAt"});
  Json ssh = without(reply(Where::Ssh, "list_worlds"), {"sizeMib", "modifiedAt"});
  // Joins name and realm in one string, as in "world (nether)|nether", and keeps the order of the
  // rows so that it is compared too.
  auto names = [](const Json& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(row["name"].get<std::string>() + "|" + row["realm"].get<std::string>());
    return out;
  };
  // Byte order puts the ASCII label before the Korean one.
  EXPECT_EQ(names(local), (std::vector<std::string>{"world|overworld", "world (mymod.sky_lands)|mymod.sky_lands",
                                                     "world (네더)|nether", "world_nether|nether"}));
  // The host labels the nether in English and lists it before the custom dimension, although
  // "mymod" sorts before "nether" by bytes.
  EXPECT_EQ(names(ssh), (std::vector<std::string>{"world|overworld", "world (nether)|nether",
                                                   "world (mymod.sky_lands)|mymod.sky_lands", "world_nether|nether"}));
}

TEST_F(WorldPlaces, WorldSettingsReadAndSaveAlikeAndLeaveTheSameFiles) {
  // Taken before any save, so it stays the expected answer for each place, whose files are still
  // unchanged when its turn comes.
  Json local = reply(Where::Local, "read_world_settings", {{"world", "world"}});
  ASSERT_TRUE(local.is_object()) << local;
  EXPECT_EQ(local["difficulty"], 3);
  // The id is left out here and filled in for each place on a copy inside the loop.
  Json change = {{"input", {{"world", "world"}, {"difficulty", 1}, {"gameRules", {{{"name", "spawnRadius"}, {"value", "4"}}}}}}};
  for (Where place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(reply(place, "read_world_settings", {{"world", "world"}}), local);
    EXPECT_EQ(reply(place, "read_world_settings", {{"world", "../x"}}), "error: 월드 이름이 형식이 맞지 않아요.");
    // Only the prefix is compared, since the rest of the text depends on the place.
    EXPECT_EQ(reply(place, "read_world_settings", {{"world", "nowhere"}}).get<std::string>().substr(0, 7), "error: ");
    Json input = change;
    input["input"]["id"] = id_of(place);
    // "null" is the answer of a command that succeeds and has nothing to return.
    EXPECT_EQ(call(place, "save_world_settings", input), "null");
    Json after = reply(place, "read_world_settings", {{"world", "world"}});
    EXPECT_EQ(after["difficulty"], 1);
    EXPECT_EQ(test::last_audit(app, id_of(place))->action,
              place == Where::Local ? "level.dat 저장" : place == Where::Ssh ? "level.dat 저장 (SSH)" : "level.dat 저장 (패널)");
  }
  EXPECT_TRUE(reply(Where::Ssh, "read_world_settings", {{"world", "nowhere"}}).get<std::string>().starts_with(
      "error: level.dat을 받을 수 없어요: "));
  // the host's files are the ones changed, byte for byte as here; the seed is never sent back
  test::Tree here = tree(Where::Local);
  // The local files are the reference: the same edit has to give the same bytes wherever it was
  // made, compression included.
  for (Where place : {Where::Ssh, Where::Panel}) {
    test::Tree there = tree(place);
    for (std::string file : {std::string("world/level.dat"), "world/" + std::string(kPlacesRules), "world/" + std::string(kPlacesGen)})
      EXPECT_EQ(there.at(file), here.at(file)) << test::place_name(place) << " " << file;
  }
  // Without this the comparison above would also pass if no place had written anything.
  EXPECT_NE(here.at("world/level.dat"), fixtures["world/level.dat"]);
  // The save touched difficulty and a rule, so the file with the seed keeps its bytes.
  EXPECT_EQ(here.at("world/" + std::string(kPlacesGen)), fixtures["world/" + std::string(kPlacesGen)]);
}

// level.dat goes back in the form it came in (gzip, zlib or none), on every
// place, with the change in it.
TEST_F(WorldPlaces, ASavedLevelDatKeepsItsFormOnEveryPlace) {
  std::filesystem::path fx = home() / "fx";
  // `first` is the first byte of the file, which tells the forms apart: 0x1f starts gzip, 0x78
  // starts zlib, and 0x0a is the NBT compound tag of an uncompressed file.
  struct Form {
    const char* fixture;
    uint8_t first;
  } forms[] = {{"older-gzip", 0x1f}, {"older-zlib", 0x78}, {"older-none", 0x0a}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.fixture);
    // Puts the file back on all three places, as the round before has left its own form there.
    seed({{"world/level.dat", test::read_file(fx / form.fixture / "level.dat")}});
    for (Where place : test::kThreePlaces) {
      SCOPED_TRACE(test::place_name(place));
      Json input = {{"input", {{"id", id_of(place)}, {"world", "world"}, {"difficulty", 3}}}};
      ASSERT_EQ(call(place, "save_world_settings", input), "null");
      std::string written = tree(place).at("world/level.dat");
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(static_cast<uint8_t>(written[0]), form.first);
      // The right first byte alone does not prove that the change was written, so the value is
      // read back as well.
      EXPECT_EQ(reply(place, "read_world_settings", {{"world", "world"}})["difficulty"], 3);
    }
  }
}

TEST_F(WorldPlaces, ARunningServerKeepsItsWorldAndItsPlaceSaysSo) {
  // For SSH, an entry in the app's own table marks the server as running; for the panel, the state
  // comes from the panel, so each is set in its own way.
  app.remote().running.with([&](auto& table) { table[id] = RemoteRun{}; });
  panel.configure({{"states", {{"abc123", "running"}}}});
  Json input = {{"input", {{"world", "world"}, {"difficulty", 0}}}};
  // Each place refuses in its own words, so the texts are kept per place.
  std::map<Where, std::string> refusals = {
      {Where::Ssh, "error: 서버를 먼저 정지해주세요."},
      {Where::Panel, "error: 서버가 켜져 있어요. 먼저 정지해주세요."},
  };
  for (auto& [place, text] : refusals) {
    input["input"]["id"] = id_of(place);
    EXPECT_EQ(call(place, "save_world_settings", input), text);
    // reading needs no stop
    EXPECT_TRUE(reply(place, "read_world_settings", {{"world", "world"}}).is_object());
  }
  // The refusal has to come before any write, so both files still hold the seeded bytes.
  EXPECT_EQ(tree(Where::Ssh).at("world/level.dat"), fixtures["world/level.dat"]);
  EXPECT_EQ(tree(Where::Panel).at("world/level.dat"), fixtures["world/level.dat"]);
}

TEST_F(WorldPlaces, PlayersActivityAndSavesReadAlike) {
  Json players = reply(Where::Local, "list_players");
  ASSERT_TRUE(players.is_array()) << players;
  // The second name of the log has neither saved data nor a list entry, so it appears in the
  // activity below but not as a player.
  ASSERT_EQ(players.size(), 1u);
  Json activity = without(reply(Where::Local, "list_player_activity"), {"lastSeenAt"});
  EXPECT_EQ(activity, Json::parse(R"([{"name":"Ann","sessions":2},{"name":"Bob","sessions":1}])"));
  Json save = reply(Where::Local, "read_player_nbt", {{"uuid", kPlacesAnn}});
  ASSERT_TRUE(save.is_object()) << save;
  // Dropped here and from the remote saves below, because the local file has a real time and a
  // remote one has 0.
  save.erase("modifiedAt");
  for (Where place : {Where::Ssh, Where::Panel}) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(reply(place, "list_players"), players);
    Json rows = reply(place, "list_player_activity");
    EXPECT_EQ(without(rows, {"lastSeenAt"}), activity);
    // The comparison above leaves the time out, so this makes sure that one was given.
    EXPECT_GT(rows[0]["lastSeenAt"].get<uint64_t>(), 0u);
    Json remote_save = reply(place, "read_player_nbt", {{"uuid", kPlacesAnn}});
    EXPECT_EQ(remote_save["modifiedAt"], 0);  // a remote save is not dated
    remote_save.erase("modifiedAt");
    EXPECT_EQ(remote_save, save);
    // A well-formed uuid without a saved file, which gets the explaining text and not a transfer
    // error.
    EXPECT_EQ(reply(place, "read_player_nbt", {{"uuid", "11111111-2222-3333-4444-555555555555"}}),
              "error: 저장된 데이터가 없어요. 한 번 접속했다가 나가야 서버가 파일을 생성해요.");
    EXPECT_TRUE(reply(place, "list_player_spots").empty());
  }
}

// Each action flips the present state. The player starts on the whitelist and not among the
// operators, so the same call pattern answers added false for the first and added true for the
// second.
TEST_F(WorldPlaces, AccessOfAStoppedServerChangesTheHostsListFile) {
  Json take = {{"input", {{"name", "Ann"}, {"uuid", kPlacesAnn}, {"action", "whitelist"}}}};
  Json give_op = {{"input", {{"name", "Ann"}, {"uuid", kPlacesAnn}, {"action", "operator"}}}};
  for (Where place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    take["input"]["id"] = give_op["input"]["id"] = id_of(place);
    EXPECT_EQ(call(place, "toggle_player_access", take), R"({"viaConsole":false,"added":false})");
    EXPECT_EQ(call(place, "toggle_player_access", give_op), R"({"viaConsole":false,"added":true})");
    // Kicking has no list file to change, so a stopped server has to refuse it.
    EXPECT_EQ(reply(place, "toggle_player_access", {{"input", {{"id", id_of(place)}, {"name", "Ann"}, {"uuid", ""}, {"action", "kick"}}}}),
              "error: 서버가 실행 중일 때만 플레이어를 내보낼 수 있어요.");
  }
  EXPECT_EQ(test::last_audit(app, id)->action, "권한 변경 (SSH)");
  EXPECT_EQ(test::last_audit(app, panel_id)->action, "권한 변경 (패널)");
  // The local lists are checked by content first, then serve as the expected bytes for the other
  // two places.
  test::Tree here = tree(Where::Local);
  EXPECT_EQ(Json::parse(here.at("whitelist.json")), Json::array());
  EXPECT_EQ(Json::parse(here.at("ops.json"))[0]["level"], 4);
  for (Where place : {Where::Ssh, Where::Panel})
    for (const char* file : {"whitelist.json", "ops.json"})
      EXPECT_EQ(tree(place).at(file), here.at(file)) << test::place_name(place) << " " << file;
}

TEST_F(WorldPlaces, AccessOfARunningPanelServerGoesThroughItsConsole) {
  panel.configure({{"states", {{"abc123", "running"}}}});
  // The player is not banned yet, so the toggle adds the ban.
  Json give = {{"input", {{"id", panel_id}, {"name", "Ann"}, {"uuid", kPlacesAnn}, {"action", "ban"}}}};
  EXPECT_EQ(call(Where::Panel, "toggle_player_access", give), R"({"viaConsole":true,"added":true})");
  Json sent = panel.requests_to("/api/client/servers/wings/abc123/command");
  ASSERT_EQ(sent.size(), 1u);
  // The recorded body is itself JSON text inside the JSON record, so it is parsed a second time.
  EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>())["command"], "ban Ann");
  EXPECT_EQ(test::last_audit(app, panel_id)->action, "권한 변경 (패널)");
  // a selector never reaches the console
  give["input"]["name"] = "@a";
  // "@a" selects all players in a Minecraft command, so "ban @a" would hit everyone; the name has
  // to be refused before the request is sent.
  EXPECT_EQ(call(Where::Panel, "toggle_player_access", give).substr(0, 7), "error: ");
  // Still the one request from before.
  EXPECT_EQ(panel.requests_to("/api/client/servers/wings/abc123/command").size(), 1u);
  EXPECT_FALSE(tree(Where::Panel).contains("banned-players.json")) << "the list file is the server's to change";
}

}  // namespace
}  // namespace ov
