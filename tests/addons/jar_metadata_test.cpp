// What add-on jars say about themselves: both readers' rules, icons, caps
// on what is read, and the folder scan.
#include <gtest/gtest.h>

#include "addon_fixtures.hpp"
#include "addons/jar_metadata.hpp"

namespace ov::addons {
namespace {

using test::ZipItem;
namespace fs = std::filesystem;

// Jars are built entry by entry below the temporary home. Their file names matter, because the
// name without its extension stands in when the metadata gives none.
class JarMetadataTest : public test::TempHomeTest {
 protected:
  fs::path jar(const std::string& name, const std::vector<ZipItem>& items) {
    fs::path file = home() / "jars" / name;
    test::write_jar(file, items);
    return file;
  }
};

TEST_F(JarMetadataTest, EachMetadataFileGivesTheIdentityAndTheListRowByItsOwnPrecedence) {
  // The identity is what identify_addon_jar returns, the last two fields belong to the list row of
  // read_jar_metadata. They are kept apart because the two readers can disagree on one jar.
  struct Case {
    std::string file;
    std::vector<ZipItem> items;
    std::string kind;
    JarIdentity identity;
    std::string metadata, title;
  };
  const std::string toml = "[[mods]]\nmodId=\"neo\"\ndisplayName=\"Neo Mod\"\nversion=\"2.0\"\n";
  // In both.jar and plug.jar the winning file comes second in the archive, so precedence and not
  // entry order decides. For broken.jar the identity skips the unreadable JSON and takes "neo"
  // from the TOML, while the row stays with the first file present and shows the file name. In
  // blank.jar an empty displayName gives the mod id as the name but the file name as the title.
  std::vector<Case> cases = {
      {"fab.jar", {{ZipItem::File, "fabric.mod.json", test::fabric_mod_json("sodium", "Sodium", "0.6.0")}}, "mod",
       {"sodium", "Sodium", "0.6.0"}, "fabric.mod.json", "Sodium"},
      {"both.jar",
       {{ZipItem::File, "META-INF/mods.toml", "[[mods]]\nmodId=\"old\"\n"},
        {ZipItem::File, "META-INF/neoforge.mods.toml", toml}},
       "mod", {"neo", "Neo Mod", "2.0"}, "META-INF/neoforge.mods.toml", "Neo Mod"},
      {"blank.jar", {{ZipItem::File, "META-INF/mods.toml", "[[mods]]\nmodId=\"quiet\"\ndisplayName=\"\"\n"}}, "mod",
       {"quiet", "quiet", ""}, "META-INF/mods.toml", "blank"},
      {"broken.jar",
       {{ZipItem::File, "fabric.mod.json", "{not json"}, {ZipItem::File, "META-INF/mods.toml", toml}}, "mod",
       {"neo", "Neo Mod", "2.0"}, "fabric.mod.json", "broken"},
      {"plug.jar",
       {{ZipItem::File, "plugin.yml", "name: Other\n"},
        {ZipItem::File, "paper-plugin.yml", "main: x.Y\r\n  name: 'Quoted'\r\nversion: \"1.2\"\r\n"}},
       "plugin", {"Quoted", "Quoted", "1.2"}, "paper-plugin.yml", "Quoted"},
      {"empty-name.jar", {{ZipItem::File, "plugin.yml", "name:\n"}}, "plugin", {"", "", ""}, "plugin.yml", ""},
      {"bare.jar", {{ZipItem::File, "readme.txt", "hi"}}, "plugin", {"bare", "bare", ""}, "메타데이터 없음", "bare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path file = jar(c.file, c.items);
    EXPECT_EQ(identify_addon_jar(file), c.identity);
    JarMetadata meta = read_jar_metadata(file, c.kind);
    // Name and version follow the identity; the title can differ from both.
    EXPECT_EQ(meta.name, c.identity.name);
    EXPECT_EQ(meta.version, c.identity.version);
    EXPECT_EQ(meta.metadata, c.metadata);
    EXPECT_EQ(meta.title, c.title);
  }
}

TEST_F(JarMetadataTest, AFileThatIsNoJarOrCannotBeOpenedIsStillDescribed) {
  fs::path text = home() / "notes.jar";
  test::write_file(text, "just text");
  EXPECT_EQ(identify_addon_jar(text), (JarIdentity{"notes", "notes", ""}));
  JarMetadata meta = read_jar_metadata(text, "mod");
  // A file that opens but is no archive is told apart from one that cannot be opened, the missing
  // file below.
  EXPECT_EQ(meta.metadata, "jar 형식이 아님");
  EXPECT_EQ(meta.title, "notes");
  EXPECT_FALSE(meta.icon);
  EXPECT_EQ(read_jar_metadata(home() / "gone.jar.disabled", "mod").metadata, "메타데이터를 읽을 수 없음");
  // Just the last extension is cut, so ".disabled" goes and ".jar" stays.
  EXPECT_EQ(read_jar_metadata(home() / "gone.jar.disabled", "mod").name, "gone.jar");
}

TEST_F(JarMetadataTest, TheIconIsTheFirstCandidateThatIsSmallEnoughRealAndNotEmpty) {
  // 600,000 bytes is more than the reader accepts for an icon.
  std::string big(600'000, 'x');
  // The candidates fail in turn: the icon named by the metadata is a link, icon.png is too big and
  // logo.png is empty. That leaves pack.png.
  fs::path file = jar("icons.jar", {
      {ZipItem::File, "fabric.mod.json", test::fabric_mod_json("i", "I", "1", R"(,"icon":"assets/i/icon.png","environment":"CLIENT")")},
      {ZipItem::Link, "assets/i/icon.png", "/etc/passwd"},
      {ZipItem::File, "icon.png", big},
      {ZipItem::File, "logo.png", ""},
      {ZipItem::File, "pack.png", test::kTinyPng},
  });
  JarMetadata meta = read_jar_metadata(file, "mod");
  ASSERT_TRUE(meta.icon);
  EXPECT_TRUE(meta.icon->starts_with("data:image/png;base64,"));
  EXPECT_EQ(*meta.icon, "data:image/png;base64,iVBORw0KGgpJSERSLWZpeHR1cmU=");
  // The environment was written "CLIENT", so its case does not matter.
  EXPECT_TRUE(meta.client_only);
  fs::path server = jar("server.jar", {{ZipItem::File, "fabric.mod.json",
                                        test::fabric_mod_json("s", "S", "1", R"(,"environment":"server")")}});
  EXPECT_FALSE(read_jar_metadata(server, "mod").client_only);
}

TEST_F(JarMetadataTest, AnOversizedMetadataEntryIsNotReadAtAll) {
  // a metadata file past the cap (a zip bomb unpacks to far more) reads as absent
  std::string padded = test::fabric_mod_json("bomb", "Bomb", "1") + std::string(2 * 1024 * 1024, ' ');
  // Trailing spaces are valid in JSON, so the size alone can make this entry unreadable.
  fs::path file = jar("bomb.jar", {{ZipItem::File, "fabric.mod.json", padded}});
  // The lower-case name and the empty version come from the file name; the metadata would have
  // given "Bomb" and "1".
  EXPECT_EQ(identify_addon_jar(file), (JarIdentity{"bomb", "bomb", ""}));
  EXPECT_EQ(read_jar_metadata(file, "mod").metadata, "메타데이터 없음");
}

TEST_F(JarMetadataTest, TheScanTakesJarsOfBothFoldersHashedAndSortedByName) {
  fs::path server = home() / "srv";
  test::write_fabric_jar(server / "mods" / "b.jar", "beta", "beta", "1");
  test::write_fabric_jar(server / "mods" / "a.jar", "alpha", "Alpha", "2");
  test::write_file(server / "mods" / "foo.jar.disabled", "not a zip");
  test::write_file(server / "mods" / "x.JAR", "");
  test::write_file(server / "mods" / "notes.txt", "");
  test::write_file(server / "mods" / "a.jar.disabled.bak", "");
  test::write_jar(server / "plugins" / "p.jar", {{ZipItem::File, "plugin.yml", "name: Gamma\nversion: 3\n"}});
  std::vector<InstalledAddon> rows = scan_addon_jars(server);
  // x.JAR is left out because the extension is matched in its exact case, and a.jar.disabled.bak
  // because of its ending.
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.fileName);
  // The order is not by the bytes of the shown names, which are Alpha, beta, foo.jar and Gamma:
  // that would put Gamma second.
  EXPECT_EQ(names, (std::vector<std::string>{"a.jar", "b.jar", "foo.jar.disabled", "p.jar"}));
  EXPECT_EQ(rows[2].modId, "foo.jar");
  EXPECT_EQ(rows[2].displayName, "foo.jar");
  EXPECT_FALSE(rows[2].enabled);
  EXPECT_EQ(rows[3].modId, "Gamma");
  // 512 bits at four bits a digit make 128. The digits must be lower case, as hashes are compared
  // as text.
  EXPECT_EQ(rows[0].sha512.size(), 128u);
  EXPECT_EQ(rows[0].sha512.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A missing server folder gives an empty list and no error.
  EXPECT_TRUE(scan_addon_jars(home() / "nothing").empty());
}

}  // namespace
}  // namespace ov::addons
