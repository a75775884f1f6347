// The players of a local server: list files merged, joins counted, saves
// read, last spots, and access changes on a stopped server's files.
#include <nlohmann/json.hpp>

#include "records/inputs.hpp"
#include "servers/server_fixtures.hpp"
#include "worlds/world_fixtures.hpp"

namespace ov {

Result<std::vector<PlayerEntry>> list_players(App& app, std::string id);
Result<std::vector<PlayerActivityEntry>> list_player_activity(App& app, std::string id);
Result<PlayerSnapshot> read_player_nbt(App& app, std::string id, std::string uuid);
Result<std::vector<PlayerSpot>> list_player_spots(std::string id);
Result<PlayerAccessResult> toggle_player_access(App& app, PlayerAccessInput input);

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBob = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
constexpr std::string_view kAnn = "11111111-2222-3333-4444-555555555555";

class PlayersTest : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    test::register_world_server("p1", folder);
  }
};

TEST_F(PlayersTest, ListFilesMergeByUuidAndNamelessEntriesByName) {
  // Ann's name is empty here, so it has to be filled in from the whitelist entry with the same
  // uuid.
  test::write_file(folder / "usercache.json",
             R"([{"name":"Bob","uuid":")" + std::string(kBob) + R"("},{"name":"","uuid":")" + std::string(kAnn) + R"("}])");
  // Joined to Bob by uuid although the spelling differs; the name from usercache.json is the one
  // kept.
  test::write_file(folder / "ops.json", R"([{"name":"bob","uuid":")" + std::string(kBob) + R"(","level":4}])");
  test::write_file(folder / "whitelist.json", R"([{"name":"Ann","uuid":")" + std::string(kAnn) + R"("},{"name":"zed"}])");
  // Keys with capitals are read too. A uuid that is a number counts as none, so "Zed" is matched
  // by name, case aside, to the whitelist's "zed".
  test::write_file(folder / "banned-players.json", R"([{"Name":"Zed","UUID":7},{"name":"amy"}])");
  auto players = list_players(app, "p1");
  ASSERT_TRUE(players) << players.error();
  // The flags are whitelisted, operator and banned, in that order, and the last text names the
  // file that first brought the player in: zed is in two lists but shows "whitelist". Sorting
  // ignores case, or "Ann" would come before "amy".
  std::vector<PlayerEntry> expected = {
      {"amy", "—", false, false, true, "banned"},
      {"Ann", std::string(kAnn), true, false, false, "known"},
      {"Bob", std::string(kBob), false, true, false, "known"},
      {"zed", "—", true, false, true, "whitelist"},
  };
  EXPECT_EQ(*players, expected);
}

TEST_F(PlayersTest, JoinsAreCountedPerExactNameAndSortedBytewise) {
  // The chat line doesn't end with the join phrase and the nameless line has no player, so neither
  // counts. The bare line without a time does, which gives Bob two joins, and the last line counts
  // without a line break.
  test::write_file(folder / "logs" / "latest.log",
             "[12:00:00] [Server thread/INFO]: alex joined the game\r\n"
             "[12:00:01] [Server thread/INFO]: Bob joined the game\r\n"
             "[12:00:02] [Async Chat Thread - #0/INFO]: <alex> Bob joined the game yesterday\r\n"
             "[12:00:03] [Server thread/INFO]: Alex joined the game\n"
             "[12:00:04] [Server thread/INFO]:  joined the game\n"
             "Bob joined the game\n"
             "[12:00:05] [Server thread/INFO]: alex joined the game");
  auto rows = list_player_activity(app, "p1");
  ASSERT_TRUE(rows) << rows.error();
  // The time can't be known beforehand, so the first row supplies it and the others must carry the
  // same one.
  uint64_t seen = (*rows)[0].lastSeenAt;
  EXPECT_GT(seen, 0u);
  // "Alex" and "alex" stay apart, and by bytes the capitals come first.
  EXPECT_EQ(*rows, (std::vector<PlayerActivityEntry>{{"Alex", 1, seen}, {"Bob", 2, seen}, {"alex", 2, seen}}));
  // The first line is a proper join, yet the invalid bytes after it make the whole log count as
  // empty, without an error.
  test::write_file(folder / "logs" / "latest.log", "[x]: Bob joined the game\n\xff\xfe\n");
  EXPECT_TRUE(list_player_activity(app, "p1")->empty()) << "a log that is not UTF-8";
  fs::remove(folder / "logs" / "latest.log");
  EXPECT_TRUE(list_player_activity(app, "p1")->empty());
}

TEST_F(PlayersTest, ASaveReadsAsItsSnapshotAndSpotsFollowThePlayerList) {
  test::write_nbt_fixtures(home() / "fx");
  // The world is not called "world", so the saves are found only if level-name is read.
  test::write_file(folder / "server.properties", "motd=x\nlevel-name=survival\n");
  fs::create_directories(folder / "survival" / "playerdata");
  fs::copy_file(home() / "fx" / "player.dat", folder / "survival" / "playerdata" / (std::string(kBob) + ".dat"));

  // Too short, a slash in the last place, and a space in the middle. The id becomes part of a file
  // name, so it is checked before a path is built.
  for (std::string bad : {std::string("abc"), std::string(kBob.substr(0, 35)) + "/", std::string("0f1e2d3c4b5a697887 96a5b4c3d2e1f0")})
    EXPECT_EQ(read_player_nbt(app, "p1", bad).error(), "UUID 형식이 형식이 맞지 않아요.") << bad;
  // A well-formed id without a save gets a different message, one that tells the user how the file
  // comes about.
  EXPECT_EQ(read_player_nbt(app, "p1", std::string(kAnn)).error(),
            "저장된 데이터가 없어요. 한 번 접속했다가 나가야 서버가 파일을 생성해요.");
  auto snapshot = read_player_nbt(app, "p1", "  " + std::string(kBob) + " ");
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->uuid, kBob);
  EXPECT_EQ(snapshot->gameMode, "관전");
  EXPECT_EQ(snapshot->health, 0.0f) << "a Short health reads 0";
  EXPECT_EQ(snapshot->dimension, "minecraft:the_nether");
  EXPECT_EQ(snapshot->position, (std::vector<double>{1.5, 64.0, -3.25}));
  EXPECT_EQ(snapshot->food, 19);
  EXPECT_EQ(snapshot->experienceLevel, 7);
  EXPECT_EQ(snapshot->inventory, (std::vector<InventoryItem>{{"minecraft:stone", 5, 0}, {"minecraft:dirt", 3, 9}}));
  EXPECT_GT(snapshot->modifiedAt, 0u);

  // players/data wins over playerdata
  fs::create_directories(folder / "survival" / "players" / "data");
  // An empty file can't be read as NBT, so the error shows that this folder was chosen and that
  // the good save in playerdata was not tried afterwards.
  test::write_file(folder / "survival" / "players" / "data" / (std::string(kBob) + ".dat"), "");
  EXPECT_TRUE(read_player_nbt(app, "p1", std::string(kBob)).error().starts_with("NBT 형식을 읽을 수 없어요: "));
  // Removed again so that the spots below come from the good save.
  fs::remove(folder / "survival" / "players" / "data" / (std::string(kBob) + ".dat"));

  // Bob has a save, Ann has none, and Eve's uuid is a path. The last two are skipped without
  // failing the list.
  test::write_file(folder / "usercache.json", R"([{"name":"Bob","uuid":")" + std::string(kBob) + R"("},{"name":"Ann","uuid":")" +
                                            std::string(kAnn) + R"("},{"name":"Eve","uuid":"../../../etc/passwd"}])");
  auto spots = list_player_spots("p1");
  ASSERT_TRUE(spots) << spots.error();
  ASSERT_EQ(spots->size(), 1u);
  // A spot keeps x and z only: the position 1.5, 64, -3.25 becomes 1.5 and -3.25.
  EXPECT_EQ((*spots)[0], (PlayerSpot{"Bob", std::string(kBob), "minecraft:the_nether", 1.5, -3.25, snapshot->modifiedAt}));
}

// The saves are those of the world the server opens: a world in a
// subfolder is read there; a name leading out of the folder reads nothing,
// neither there nor in an unused world/.
TEST_F(PlayersTest, SavesAreReadFromTheWorldTheServerOpensWithinItsFolder) {
  test::write_nbt_fixtures(home() / "fx");
  test::write_file(folder / "usercache.json", R"([{"name":"Bob","uuid":")" + std::string(kBob) + R"("}])");
  fs::path outside = home() / "A" / "world";
  // Leading spaces in the level name are dropped. A relative and an absolute name that leave the
  // folder are both turned down, though a readable save waits there.
  struct Case {
    std::string level_name;
    fs::path save_in;
    bool found;
  } cases[] = {
      {"worlds/main", folder / "worlds" / "main", true},
      {"  worlds/main", folder / "worlds" / "main", true},
      {"../A/world", outside, false},
      {outside.string(), outside, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level_name);
    // copy_file fails when its target exists, so the saves of the previous pass have to go first.
    fs::remove_all(folder / "world");
    fs::remove_all(folder / "worlds");
    fs::remove_all(outside);
    test::write_file(folder / "server.properties", "level-name=" + c.level_name + "\n");
    // A second good save goes into world/, so code that fell back to it would find a player and
    // fail the refused cases.
    for (const fs::path& world : {c.save_in, folder / "world"}) {
      fs::create_directories(world / "playerdata");
      fs::copy_file(home() / "fx" / "player.dat", world / "playerdata" / (std::string(kBob) + ".dat"));
    }
    auto snapshot = read_player_nbt(app, "p1", std::string(kBob));
    EXPECT_EQ(snapshot.has_value(), c.found) << (snapshot ? "" : snapshot.error());
    if (!c.found) {
      EXPECT_EQ(snapshot.error(), "저장된 데이터가 없어요. 한 번 접속했다가 나가야 서버가 파일을 생성해요.");
    }
    auto spots = list_player_spots("p1");
    ASSERT_TRUE(spots) << spots.error();
    // A world outside the folder gives an empty list of spots, not an error.
    EXPECT_EQ(spots->size(), c.found ? 1u : 0u);
  }
}

TEST_F(PlayersTest, AStoppedServerGetsItsListFileEditedInPlace) {
  // The fields are server, name, uuid and action. The spaces around the name must not reach the
  // file.
  PlayerAccessInput in{"p1", " Bob ", std::string(kBob), "operator"};
  auto first = toggle_player_access(app, in);
  ASSERT_TRUE(first) << first.error();
  // The first flag is false because no console was involved, and the second tells that Bob was
  // added.
  EXPECT_EQ(*first, (PlayerAccessResult{false, true}));
  // The exact bytes are fixed: sorted keys, two spaces of indent and a line break at the end. The
  // test writes no ops.json beforehand, so a missing file is treated as an empty list.
  EXPECT_EQ(test::read_file(folder / "ops.json"),
            "[\n  {\n    \"bypassesPlayerLimit\": false,\n    \"level\": 4,\n    \"name\": \"Bob\",\n    \"uuid\": \"" +
                std::string(kBob) + "\"\n  }\n]\n");
  EXPECT_EQ(test::last_audit(app, "p1")->detail, "ops.json · 추가");
  auto second = toggle_player_access(app, in);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, (PlayerAccessResult{false, false}));
  // Removing the last entry leaves an empty list rather than deleting the file.
  EXPECT_EQ(test::read_file(folder / "ops.json"), "[]\n");
  EXPECT_EQ(test::last_audit(app, "p1")->action, "권한 변경");
  EXPECT_EQ(test::last_audit(app, "p1")->detail, "ops.json · 제거");

  // Content that can't be parsed stops the change. Treating it as empty would overwrite whatever
  // the file still holds.
  test::write_file(folder / "whitelist.json", "{ not a list");
  EXPECT_EQ(toggle_player_access(app, {"p1", "Bob", std::string(kBob), "whitelist"}).error(),
            "whitelist.json 파일이 올바른 목록이 아니라서 바꾸지 않았어요.");
  EXPECT_EQ(test::read_file(folder / "whitelist.json"), "{ not a list");
  // Action names are matched with their case.
  EXPECT_EQ(toggle_player_access(app, {"p1", "Bob", "", "Operator"}).error(), "지원하지 않는 플레이어 권한 작업이에요.");
  // The dash is what the player list shows for a missing uuid, so it counts as none when it comes
  // back as input.
  EXPECT_EQ(toggle_player_access(app, {"p1", "", "—", "ban"}).error(), "플레이어 이름이 필요해요.");
  EXPECT_EQ(toggle_player_access(app, {"p1", "Bob", "", "kick"}).error(),
            "서버가 실행 중일 때만 플레이어를 내보낼 수 있어요.");
  // The blank name is reported even though the server is stopped, so this check comes before the
  // one for a running server.
  EXPECT_EQ(toggle_player_access(app, {"p1", " ", "", "kick"}).error(), "내보낼 플레이어 이름이 필요해요.");
  // Without a uuid the name has to be looked up first; the reason for the failed lookup is passed
  // on in brackets.
  EXPECT_EQ(toggle_player_access(app, {"p1", "bad-name", "", "ban"}).error(),
            "bad-name의 UUID를 찾지 못했어요. 정품 계정 이름인지 확인해주세요. (Minecraft 닉네임은 영문·숫자·밑줄 16자 "
            "이내예요.)");
  // Neither refused ban may leave a file behind.
  EXPECT_FALSE(fs::exists(folder / "banned-players.json"));
}

// A list file linked to one outside the folder is never read through the
// link nor replaced by a plain file; one linked to another file of the
// folder is read and written where the link leads.
TEST_F(PlayersTest, ListFilesAreReadBeneathTheServerFolder) {
  const std::string outside_ops = R"([{"name":"Eve","uuid":")" + std::string(kAnn) + R"(","level":4}])";
  test::write_file(home() / "elsewhere" / "ops.json", outside_ops);
  fs::create_symlink(home() / "elsewhere" / "ops.json", folder / "ops.json");
  test::write_file(folder / "lists" / "whitelist.json", R"([{"name":"Ann","uuid":")" + std::string(kAnn) + R"("}])");
  // The target is relative, so it is resolved from the server folder, where the link lies, and
  // stays inside.
  fs::create_symlink("lists/whitelist.json", folder / "whitelist.json");

  auto players = list_players(app, "p1");
  ASSERT_TRUE(players) << players.error();
  // Listing passes over the file it may not read and still succeeds with the rest.
  ASSERT_EQ(players->size(), 1u) << "Eve of the outside file is not listed";
  EXPECT_EQ((*players)[0].name, "Ann");
  EXPECT_TRUE((*players)[0].whitelisted);
  EXPECT_FALSE((*players)[0].operator_);

  // A change, unlike the listing, fails outright, since skipping it would report a success that
  // never happened.
  EXPECT_EQ(toggle_player_access(app, {"p1", "Bob", std::string(kBob), "operator"}).error(),
            "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_EQ(test::read_file(home() / "elsewhere" / "ops.json"), outside_ops);
  EXPECT_TRUE(fs::is_symlink(folder / "ops.json")) << "the link stays a link";

  // Ann is already on the list, so the toggle removes her.
  ASSERT_TRUE(toggle_player_access(app, {"p1", "Ann", std::string(kAnn), "whitelist"}));
  EXPECT_TRUE(fs::is_symlink(folder / "whitelist.json"));
  // The linked file itself has changed, which shows that the write went through the link instead
  // of putting a new file in its place.
  EXPECT_EQ(test::read_file(folder / "lists" / "whitelist.json"), "[]\n");
}

}  // namespace
}  // namespace ov
