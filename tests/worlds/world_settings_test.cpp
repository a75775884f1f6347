// World settings of local servers through the commands: both level.dat
// layouts, a save that changes nothing, one that changes one byte, the copy
// kept before it, the audit record, and the refusals.
#include <openssl/sha.h>

#include "records/inputs.hpp"
#include "records/world.hpp"
#include "servers/server_fixtures.hpp"
#include "worlds/level_data.hpp"
#include "worlds/nbt.hpp"
#include "worlds/world_fixtures.hpp"

namespace ov {

// Both commands are declared in ov, outside the unnamed namespace, so that the calls below link to
// their definitions.
Result<WorldSettings> read_world_settings(App& app, std::string id, std::string world);
Result<> save_world_settings(App& app, WorldSettingsInput input);

namespace {

namespace fs = std::filesystem;

// Lower-case hex of the digest, two characters per byte: 0xAF gives index 10 and index 15, so
// "af". The audit check takes the first 16 characters, which are 8 bytes.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) hex += {kHex[b >> 4], kHex[b & 15]};
  return hex;
}

// The uncompressed NBT bytes, so that two files can be compared whatever form they are stored in.
// An unreadable file fails the test and gives an empty string.
std::string payload(const fs::path& file) {
  auto doc = nbt::read_nbt_file(file);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? nbt::encode_payload(*doc) : "";
}

// Writes the NBT files once per test and registers the server as "w1"; each test then copies the
// world it needs into the server folder.
class WorldSettingsTest : public test::ServerFolderTest {
 protected:
  fs::path fx;
  void SetUp() override {
    ServerFolderTest::SetUp();
    fx = home() / "fx";
    test::write_nbt_fixtures(fx);
    test::register_world_server("w1", folder);
  }
  // The old folder is removed first, so that no file of an earlier fixture stays beside the new
  // ones.
  void use_world(const std::string& fixture, const std::string& as = "world") {
    fs::remove_all(folder / as);
    fs::copy(fx / fixture, folder / as, fs::copy_options::recursive);
  }
  // With no other field set this asks for no change, and a test fills in what it wants to change.
  WorldSettingsInput input(std::string world = "world") {
    WorldSettingsInput in;
    in.id = "w1";
    in.world = std::move(world);
    return in;
  }
};

// All three fixtures hold the same payload in a different form, so one set of expected values and
// one reference file serve each round.
TEST_F(WorldSettingsTest, OlderLayoutReadsAndAnUnchangedSaveKeepsPayloadAndForm) {
  for (const char* form : {"older-gzip", "older-zlib", "older-none"}) {
    SCOPED_TRACE(form);
    use_world(form);
    fs::path level = folder / "world" / "level.dat";
    std::string before = test::read_file(level);
    auto settings = read_world_settings(app, "w1", "world");
    ASSERT_TRUE(settings) << settings.error();
    // Thirteen bytes: "Home " is 5, the emoji 4, the NUL 1 and "end" 3. The length has to be
    // given, because a plain literal would stop at the NUL.
    EXPECT_EQ(settings->levelName, std::string("Home \xF0\x9F\x8C\x8D\0end", 13));
    EXPECT_EQ(settings->seed, "-5");
    EXPECT_EQ(settings->difficulty, 2);
    EXPECT_EQ(settings->spawn, (std::vector<int32_t>{10, 64, -20}));
    EXPECT_EQ(settings->lastPlayed, 1700000000123);
    std::vector<std::string> names;
    for (const GameRule& r : settings->gameRules) names.push_back(r.name);
    // In byte order, where the capital "Z" comes before the small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "doDaylightCycle", "keepInventory", "mobGriefing"}));

    ASSERT_TRUE(save_world_settings(app, input()));
    std::string after = test::read_file(level);
    EXPECT_EQ(after[0], before[0]) << "the form stays";
    EXPECT_EQ(payload(level), payload(fx / "older-none" / "level.dat"));
    // The copy is the file as it was before the save, compressed bytes and all. The path is the
    // same in each round, so a later save has to replace the earlier copy.
    EXPECT_EQ(test::read_file(app_dir() / "server-data" / "w1" / "saved" / "world" / "level.dat"), before);
    auto audit = test::last_audit(app, "w1");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->category, "월드");
    EXPECT_EQ(audit->action, "level.dat 저장");
    // The record carries the hash of the original file and not of the saved one, so it can be
    // matched with the kept copy.
    EXPECT_EQ(audit->detail, "world · 원본 SHA-256 " + sha256_hex(before).substr(0, 16));
  }
}

TEST_F(WorldSettingsTest, ADifficultyChangeIsOneByteOfThePayload) {
  use_world("older-gzip");
  fs::path level = folder / "world" / "level.dat";
  std::string before = payload(level);
  WorldSettingsInput in = input();
  in.difficulty = 3;
  ASSERT_TRUE(save_world_settings(app, in));
  std::string after = payload(level);
  // Equal sizes are asserted before the loop indexes both strings with one counter.
  ASSERT_EQ(after.size(), before.size());
  size_t differ = 0;
  for (size_t i = 0; i < after.size(); ++i) differ += after[i] != before[i];
  EXPECT_EQ(differ, 1u);
  EXPECT_EQ(read_world_settings(app, "w1", "world")->difficulty, 3);
  // One above the highest difficulty; the payload checked after it still has the 3 from the save
  // before.
  in.difficulty = 4;
  EXPECT_EQ(save_world_settings(app, in).error(), "난이도는 0(평화)에서 3(어려움) 사이여야 해요.");
  EXPECT_EQ(payload(level), after);
}

TEST_F(WorldSettingsTest, NewerLayoutKeepsEachRuleInItsKind) {
  use_world("newer");
  auto settings = read_world_settings(app, "w1", "world");
  ASSERT_TRUE(settings) << settings.error();
  // The rule values are all given as text, whatever kind the file stores them in.
  EXPECT_EQ(settings->difficulty, 3);
  EXPECT_TRUE(settings->hardcore);
  EXPECT_EQ(settings->spawn, (std::vector<int32_t>{1, 70, -3}));
  EXPECT_EQ(settings->seed, "123") << "from world_gen_settings.dat";
  EXPECT_EQ(settings->gameRules, (std::vector<GameRule>{{"keepInventory", "false"}, {"maxCommandChainLength", "65536"},
                                                        {"motd", "hi"}, {"ratio", "2"}, {"spawnRadius", "10"}}));
  fs::path rules = folder / "world" / std::string(kGameRulesFile);
  std::string rules_before = test::read_file(rules);
  // Each refused rule comes after a valid difficulty and a valid "motd" change, so a save that
  // wrote as it went would leave a trace. 3000000000 is a number but above 2147483647, the largest
  // 32-bit value, and gets the same text as "5.0".
  struct Refusal {
    GameRule rule;
    std::string text;
  } refusals[] = {
      {{"keepInventory", "yes"}, "keepInventory은(는) true나 false여야 해요."},
      {{"spawnRadius", "5.0"}, "spawnRadius에는 숫자만 넣을 수 있어요."},
      {{"spawnRadius", "3000000000"}, "spawnRadius에는 숫자만 넣을 수 있어요."},
      {{"ratio", "3"}, "ratio은(는) 앱에서 못 바꾸는 종류예요."},
      {{"doFireTick", "true"}, "알 수 없는 게임룰이에요: doFireTick"},
  };
  for (const Refusal& r : refusals) {
    WorldSettingsInput in = input();
    in.difficulty = 0;
    in.gameRules = {{"motd", "changed"}, r.rule};
    EXPECT_EQ(save_world_settings(app, in).error(), r.text);
    EXPECT_EQ(test::read_file(rules), rules_before) << "nothing is written";
    // Shows that level.dat was not written either, as the input asked for 0.
    EXPECT_EQ(read_world_settings(app, "w1", "world")->difficulty, 3);
  }
  WorldSettingsInput in = input();
  in.difficulty = 0;
  in.spawn = SpawnPoint{5, 6, 7};
  // Input is trimmed and normalised before it is stored: " true " is read back as "true" and "+5"
  // as "5".
  in.gameRules = {{"keepInventory", " true "}, {"spawnRadius", "+5"}};
  ASSERT_TRUE(save_world_settings(app, in));
  settings = read_world_settings(app, "w1", "world");
  EXPECT_EQ(settings->difficulty, 0);
  EXPECT_EQ(settings->spawn, (std::vector<int32_t>{5, 6, 7}));
  // The rules come back sorted by name as above, so "keepInventory" is at index 0 and
  // "spawnRadius" at index 4.
  EXPECT_EQ(settings->gameRules[0], (GameRule{"keepInventory", "true"}));
  EXPECT_EQ(settings->gameRules[4], (GameRule{"spawnRadius", "5"}));
  EXPECT_EQ(test::read_file(app_dir() / "server-data" / "w1" / "saved" / "world" / std::string(kGameRulesFile)),
            rules_before);
}

TEST_F(WorldSettingsTest, ANewerWorldWithoutSpawnRefusesASpawnChange) {
  use_world("newer");
  fs::path level = folder / "world" / "level.dat";
  auto doc = nbt::read_nbt_file(level);
  ASSERT_TRUE(doc);
  auto& entries = doc->root.compound()->find("Data")->compound()->entries;
  // Takes the spawn entry out of an otherwise valid world, so that the refusal can have no other
  // cause.
  std::erase_if(entries, [](const auto& e) { return e.first == "spawn"; });
  ASSERT_TRUE(nbt::write_nbt_file(level, *doc));
  // Read after the edited file is written, since that is the state which has to survive the
  // refusal.
  std::string before = test::read_file(level);
  WorldSettingsInput in = input();
  // A valid change next to the refused one: the fixture is hardcore, so writing this part alone
  // would alter the file.
  in.hardcore = false;
  in.spawn = SpawnPoint{1, 2, 3};
  EXPECT_EQ(save_world_settings(app, in).error(), "level.dat에 스폰 항목이 없어요.");
  EXPECT_EQ(test::read_file(level), before);
}

TEST_F(WorldSettingsTest, WorldNamesStayOneFolderOfTheServer) {
  use_world("older-gzip");
  // A name has to be one plain folder name: empty, dot names, hidden names, both kinds of slash
  // and a colon are refused alike for reading and saving.
  for (std::string name : {"", ".", "..", ".hidden", "a/b", "..\\x", "c:d"}) {
    EXPECT_EQ(read_world_settings(app, "w1", name).error(), "월드 이름이 형식이 맞지 않아요.") << name;
    EXPECT_EQ(save_world_settings(app, input(name)).error(), "월드 이름이 형식이 맞지 않아요.") << name;
  }
  fs::create_directories(home() / "outside");
  // The file behind the link is a valid level.dat, so the refusal below is about where it lies and
  // not about a missing or broken file.
  fs::copy(fx / "older-gzip" / "level.dat", home() / "outside" / "level.dat");
  fs::create_directory_symlink(home() / "outside", folder / "linked");
  EXPECT_EQ(read_world_settings(app, "w1", "linked").error(), "서버 폴더 밖의 월드는 열 수 없어요.");
  EXPECT_EQ(read_world_settings(app, "w1", "nowhere").error(), "level.dat 파일을 찾을 수 없어요.");
  EXPECT_EQ(read_world_settings(app, "nobody", "world").error(), "서버를 찾을 수 없어요.");
  use_world("hostile-bomb", "bomb");
  // Only the start of the text is compared, as the reason after it comes from the NBT reader.
  EXPECT_TRUE(read_world_settings(app, "w1", "bomb").error().starts_with("NBT 형식을 읽을 수 없어요: "));
}

}  // namespace
}  // namespace ov
