// pumpkin.toml: its rows, edits spliced into the text, and the single-purpose
// readers and writers.
#include "cores/pumpkin_toml.hpp"

#include <gtest/gtest.h>

#include "cores/pumpkin_plugins.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// A commented file in the shape Pumpkin writes.
const std::string kPumpkinFile = R"(# Pumpkin's main settings
default_level_name = "world"   # the world folder
default_difficulty = "Normal"
seed = ""
tps = 20.0
ratio = 0.25
max_players = 20
hardcore = false
tags = ["a", "b"]
numbers = [1, 2]
started = 1979-05-27T07:32:00Z
point = { x = 1, y = 2 }

[networking.java]
# where players connect
address = "0.0.0.0:25565" # keep the port free
max_players = 20
motd = "한글 서버"

[networking.rcon]
enabled = true
address = "0.0.0.0"
password = "secret"

[compression]
level = 6

[world]
default_difficulty = "Hard"
)";

// Puts kPumpkinFile on disk before each test; a test that needs another document writes over
// file(). The checks go back to the disk: row() parses the file again and changed_lines() compares
// its text, so they show what a writer really left there.
class PumpkinToml : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(folder());
    test::write_file(file(), kPumpkinFile);
  }
  fs::path folder() { return home() / "pumpkin"; }
  fs::path file() { return folder() / "pumpkin.toml"; }
  // Gives the first row with this key, read at the time of the call. A key without a row fails the
  // test and yields an empty PropertyInfo, so the caller's own comparison still runs.
  PropertyInfo row(const std::string& key) {
    auto rows = cores::read_pumpkin_properties(folder());
    EXPECT_TRUE(rows) << rows.error();
    for (const PropertyInfo& r : *rows)
      if (r.key == key) return r;
    ADD_FAILURE() << "no row " << key;
    return {};
  }
  // The lines of the file that differ from the original, as "-old" / "+new".
  std::vector<std::string> changed_lines() {
    // Lines are paired by position, so an inserted line shifts the rest and shows up as many
    // changes. A single result therefore means an edit within one line.
    std::vector<std::string> before = split(kPumpkinFile), after = split(test::read_file(file()));
    std::vector<std::string> out;
    for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
      std::string a = i < before.size() ? before[i] : "", b = i < after.size() ? after[i] : "";
      if (a != b) out.push_back("-" + a + "|+" + b);
    }
    return out;
  }
  // Text after the last newline is dropped. kPumpkinFile ends with a newline, so all of its lines
  // are compared.
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    return lines;
  }
};

TEST_F(PumpkinToml, RowsFollowTheDocumentWithKindsLimitsAndChoices) {
  auto rows = cores::read_pumpkin_properties(folder());
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> keys;
  for (const PropertyInfo& r : *rows) keys.push_back(r.key);
  // Order counts here: top-level keys, then the tables as they stand in the document, with the
  // table's name as a dotted prefix. Of the two arrays, tags has a row and numbers, which holds
  // integers, has none.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "default_level_name", "default_difficulty", "seed", "tps", "ratio", "max_players", "hardcore",
                      "tags", "networking.java.address", "networking.java.max_players", "networking.java.motd",
                      "networking.rcon.enabled", "networking.rcon.address", "networking.rcon.password",
                      "compression.level", "world.default_difficulty"}))
      << "arrays of other than texts, dates and inline tables give no row";

  EXPECT_EQ(row("networking.java.address"),
            (PropertyInfo{"networking.java.address", "0.0.0.0:25565", ValueKind::Text, {}, {}, {}, true}));
  // Limits and the common mark belong to the full dotted key: this max_players carries a limit of
  // 1 and is common, while the top-level one is not common.
  EXPECT_EQ(row("networking.java.max_players"),
            (PropertyInfo{"networking.java.max_players", "20", ValueKind::Number, {}, 1, {}, true}));
  EXPECT_EQ(row("max_players").common, false);
  EXPECT_EQ(row("default_difficulty"), (PropertyInfo{"default_difficulty", "Normal", ValueKind::Choice,
                                                     {"Peaceful", "Easy", "Normal", "Hard"}, {}, {}, true}));
  // The choices go by the full key as well: under [world] the same name is plain text, even with a
  // value that is one of the four.
  EXPECT_EQ(row("world.default_difficulty").kind, ValueKind::Text);
  EXPECT_EQ(row("tps").value, "20.0");
  EXPECT_EQ(row("ratio").value, "0.25");
  EXPECT_EQ(row("tags").value, "a, b");
  EXPECT_EQ(row("hardcore").kind, ValueKind::Toggle);
  EXPECT_EQ(row("compression.level").min, 0);
  EXPECT_EQ(row("compression.level").max, 9);
  EXPECT_EQ(row("networking.java.motd").value, "한글 서버");
}

TEST_F(PumpkinToml, ANewAddressIsAOneLineChange) {
  // The spaces around the key and the value are trimmed before use; kept, they would end up inside
  // the quotes.
  ASSERT_TRUE(cores::write_pumpkin_properties(folder(), {{" networking.java.address ", " 0.0.0.0:25570 "}}));
  EXPECT_EQ(changed_lines(), std::vector<std::string>{
                                 "-address = \"0.0.0.0:25565\" # keep the port free|"
                                 "+address = \"0.0.0.0:25570\" # keep the port free"});
}

TEST_F(PumpkinToml, AValueThatDoesNotFitLeavesTheFileByteForByte) {
  // The first case pairs a good motd with a bad max_players, so writing entry by entry would leave
  // the motd changed. The others cover a wrong word for a float and for a boolean, a date and an
  // inline table, a table's own name, and an unknown key.
  struct Case {
    std::vector<PropertyEntry> entries;
    std::string error;
  } cases[] = {
      {{{"networking.java.motd", "fine"}, {"max_players", "abc"}}, "max_players에는 정수만 넣을 수 있어요."},
      {{{"tps", "fast"}}, "tps에는 숫자만 넣을 수 있어요."},
      {{{"hardcore", "yes"}}, "hardcore에는 true나 false만 넣을 수 있어요."},
      {{{"started", "now"}}, "started은(는) 화면에서 고칠 수 없는 항목이에요."},
      {{{"point", "1"}}, "point은(는) 화면에서 고칠 수 없는 항목이에요."},
      {{{"networking.java", "x"}}, "networking.java은(는) 값이 아니라 표예요."},
      {{{"networking.java.nosuchkey", "x"}}, "networking.java.nosuchkey은(는) pumpkin.toml에 없는 항목이에요."},
  };
  // The file is not written afresh between cases, so each one relies on the refusals before it
  // having left it alone.
  for (const Case& c : cases) {
    EXPECT_EQ(cores::write_pumpkin_properties(folder(), c.entries).error(), c.error);
    EXPECT_EQ(test::read_file(file()), kPumpkinFile) << c.error;
  }
}

TEST_F(PumpkinToml, ValuesKeepTheirTypes) {
  // The type already in the file decides how the text is read. tps is a float, so 1e3 becomes
  // 1000.0; max_players is an integer, so +007 becomes 7; tags is cut at commas, trimmed and rid
  // of empty items. An entry with an empty key is passed over without an error.
  ASSERT_TRUE(cores::write_pumpkin_properties(
      folder(), {{"tps", "1e3"}, {"max_players", "+007"}, {"tags", " a , , c "}, {"hardcore", "true"},
                 {"seed", "say \"hi\""}, {"", "ignored"}}));
  EXPECT_EQ(row("tps").value, "1000.0");
  EXPECT_EQ(row("max_players").value, "7");
  EXPECT_EQ(row("tags").value, "a, c");
  EXPECT_EQ(row("hardcore").value, "true");
  // The quotes inside the value must be escaped in the file, or the string would end at the first
  // of them.
  EXPECT_EQ(row("seed").value, "say \"hi\"");
  EXPECT_NE(test::read_file(file()).find("default_level_name = \"world\"   # the world folder"), std::string::npos);
}

TEST_F(PumpkinToml, TheSinglePurposeReadersAndWriters) {
  EXPECT_EQ(cores::pumpkin_level_name(folder()), "world");
  EXPECT_EQ(cores::pumpkin_port(folder()), 25565);
  ASSERT_TRUE(cores::set_pumpkin_port(folder(), 25570));
  EXPECT_EQ(cores::pumpkin_port(folder()), 25570);

  // A level name that climbs out of the folder is not passed on, and "world" is given instead. The
  // address has colons in its host, so the port must be taken after the last one: [::]:25565
  // becomes [::]:25570.
  test::write_file(file(), "default_level_name = \"../other\"\n[networking.java]\naddress = \"[::]:25565\"\n");
  EXPECT_EQ(cores::pumpkin_level_name(folder()), "world");
  ASSERT_TRUE(cores::set_pumpkin_port(folder(), 25570));
  EXPECT_EQ(test::read_file(file()), "default_level_name = \"../other\"\n[networking.java]\naddress = \"[::]:25570\"\n");

  // The table is there but its address is not, and the port setter reports that instead of adding
  // a line.
  test::write_file(file(), "[networking.java]\nmotd = \"x\"\n");
  EXPECT_EQ(cores::set_pumpkin_port(folder(), 1).error(),
            "networking.java.address은(는) pumpkin.toml에 없는 항목이에요.");
}

TEST_F(PumpkinToml, TheIconIsSetAmongTheTopLevelKeysAndDropped) {
  test::write_file(file(), "# top\nseed = \"\"\n\n[networking.java]\naddress = \"0.0.0.0:25565\"\n");
  // In TOML a key belongs to the table header above it, so new top-level keys must go in before
  // [networking.java]; at the end of the file they would become part of that table.
  ASSERT_TRUE(cores::set_pumpkin_favicon(folder(), "server-icon.png"));
  EXPECT_EQ(test::read_file(file()), "# top\nseed = \"\"\n\nfavicon_path = \"server-icon.png\"\nuse_favicon = true\n"
                                     "[networking.java]\naddress = \"0.0.0.0:25565\"\n");
  // Without an icon just the path line goes; use_favicon stays true.
  ASSERT_TRUE(cores::set_pumpkin_favicon(folder(), std::nullopt));
  EXPECT_EQ(test::read_file(file()),
            "# top\nseed = \"\"\n\nuse_favicon = true\n[networking.java]\naddress = \"0.0.0.0:25565\"\n");
}

TEST_F(PumpkinToml, AFolderWithoutTheFile) {
  fs::remove(file());
  // With no file, reading gives no rows, and the port and icon setters succeed without making one.
  // Writing properties differs: there the missing file is an error.
  EXPECT_EQ(cores::read_pumpkin_properties(folder()), std::vector<PropertyInfo>{});
  EXPECT_TRUE(cores::set_pumpkin_port(folder(), 25570));
  EXPECT_TRUE(cores::set_pumpkin_favicon(folder(), "server-icon.png"));
  EXPECT_FALSE(fs::exists(file()));
  auto written = cores::write_pumpkin_properties(folder(), {{"tps", "20"}});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("pumpkin.toml을(를) 읽을 수 없어요: ")) << written.error();
  test::write_file(file(), "a = [");
  EXPECT_TRUE(cores::read_pumpkin_properties(folder()).error().starts_with("pumpkin.toml 형식이 맞지 않아요: "));
}

TEST_F(PumpkinToml, PluginPermissionsAreGrantedOnce) {
  test::write_file(file(), "# settings\ntps = 20.0\n");
  // The missing table is added at the end after a blank line, so the top-level keys above it stay
  // top-level.
  ASSERT_TRUE(cores::set_pumpkin_plugin_permissions(folder(), "ostrivelkane", "fs.write.data"));
  std::string once = test::read_file(file());
  EXPECT_EQ(once, "# settings\ntps = 20.0\n\n[plugins.overrides.ostrivelkane]\nallowed_permissions = [\"fs.write.data\"]\n");
  ASSERT_TRUE(cores::set_pumpkin_plugin_permissions(folder(), "ostrivelkane", "fs.write.data"));
  EXPECT_EQ(test::read_file(file()), once);
  ASSERT_TRUE(cores::set_pumpkin_plugin_permissions(folder(), "ostrivelkane", "net.http"));
  EXPECT_NE(test::read_file(file()).find("allowed_permissions = [\"fs.write.data\", \"net.http\"]"), std::string::npos);

  // The table exists without the key, so the new line goes right below its header, above the
  // comment. The other plugin's array of the same name must stay empty.
  test::write_file(file(), "[plugins.overrides.other]\nallowed_permissions = []\n[plugins.overrides.chat]\n# none yet\n");
  ASSERT_TRUE(cores::set_pumpkin_plugin_permissions(folder(), "chat", "a.b"));
  EXPECT_EQ(test::read_file(file()), "[plugins.overrides.other]\nallowed_permissions = []\n"
                                     "[plugins.overrides.chat]\nallowed_permissions = [\"a.b\"]\n# none yet\n");

  // Each text breaks the path one level deeper, from plugins down to the array, and the error
  // names the level where it stops.
  struct Case {
    std::string text, error;
  } refusals[] = {
      {"plugins = { enabled = true }\n", "[plugins]가 표가 아니에요"},
      {"[plugins]\noverrides = 3\n", "[plugins.overrides]가 표가 아니에요"},
      {"[plugins.overrides]\nchat = \"x\"\n", "[plugins.overrides.chat]가 표가 아니에요"},
      {"[plugins.overrides.chat]\nallowed_permissions = \"x\"\n", "allowed_permissions가 배열이 아니에요"},
  };
  for (const Case& c : refusals) {
    test::write_file(file(), c.text);
    EXPECT_EQ(cores::set_pumpkin_plugin_permissions(folder(), "chat", "a.b").error(), c.error);
    EXPECT_EQ(test::read_file(file()), c.text);
  }
}

TEST(PumpkinPlugins, FileNamesAndTheirStates) {
  // true is an active plugin, false a deactivated one and nullopt a file that is no plugin. Letter
  // case does not matter, and .deactivated counts only after a plugin ending, which
  // chat.deactivated lacks.
  EXPECT_EQ(cores::pumpkin_plugin_file("Chat.WASM"), true);
  EXPECT_EQ(cores::pumpkin_plugin_file("chat.dll.DEACTIVATED"), false);
  EXPECT_EQ(cores::pumpkin_plugin_file("chat.wasm.bak"), std::nullopt);
  EXPECT_EQ(cores::pumpkin_plugin_file("chat.deactivated"), std::nullopt);
  EXPECT_EQ(cores::toggle_deactivated_name("chat.wasm"), "chat.wasm.deactivated");
  EXPECT_EQ(cores::toggle_deactivated_name("chat.wasm.deactivated"), "chat.wasm");
  // Toggling takes off the lower-case ending alone, so this spelling gains a second one. The name
  // still has to read as deactivated and its stem as chat, so both endings are stripped before
  // .wasm.
  EXPECT_EQ(cores::toggle_deactivated_name("chat.wasm.DEACTIVATED"), "chat.wasm.DEACTIVATED.deactivated");
  EXPECT_EQ(cores::pumpkin_plugin_file("chat.wasm.DEACTIVATED.deactivated"), false);
  EXPECT_EQ(cores::pumpkin_plugin_stem("chat-tools.wasm.deactivated"), "chat-tools");
  EXPECT_EQ(cores::pumpkin_plugin_stem("chat.wasm.DEACTIVATED.deactivated"), "chat");
  EXPECT_EQ(cores::pumpkin_plugin_stem("readme"), "readme");
}

TEST(PumpkinPlugins, VersionsFromLogLines) {
  // The line also has the word version before git-Paper-496; the number in the MC brackets has to
  // win.
  EXPECT_EQ(cores::pumpkin_version_from_log("This server is running Paper version git-Paper-496 (MC: 1.20.4)"),
            "1.20.4");
  EXPECT_EQ(cores::pumpkin_version_from_log("Starting minecraft server version 1.21.1"), "1.21.1");
  EXPECT_EQ(cores::pumpkin_version_from_log("STARTING PUMPKIN 0.1.0"), "0.1.0");
  EXPECT_EQ(cores::pumpkin_version_from_log("(MC: unknown)"), std::nullopt);
  // "İ" lower-cases longer: the place no longer fits the line as received
  EXPECT_EQ(cores::pumpkin_version_from_log("İİİİ version 9"), std::nullopt);
  EXPECT_EQ(cores::core_from_words({"Vanilla Minecraft", "Paper"}, std::nullopt), "Paper");
  EXPECT_EQ(cores::core_from_words({}, "java_21"), std::nullopt);
  // NEOFORGE also contains FORGE and must not be taken for it; the result has the usual spelling
  // whatever the letter case of the words.
  EXPECT_EQ(cores::core_from_words({"NEOFORGE 21"}, std::nullopt), "NeoForge");
}

}  // namespace
}  // namespace ov
