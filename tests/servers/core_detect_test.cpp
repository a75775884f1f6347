// Recognising the server software of a folder and its Minecraft version.
#include <gtest/gtest.h>

#include "servers/core_detect.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/version_text.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Builds small server folders in temporary directories and checks which core and game version are
// read from them. A Layout row lists what to put on disk and the answer to expect; the loop writes
// it out and calls detect_core once. The evidence comes from the jar's name, from inside the jar,
// and from marker folders and files. The last two tests need no disk: they cover turning NeoForge
// versions into Minecraft ones and telling a version from other text.
struct Layout {
  std::string label;
  std::string jar_name;  // empty: no jar
  std::vector<test::ZipItem> jar;
  std::vector<std::string> folders, files;
  std::string core;
  std::optional<std::string> version;
};

TEST(CoreDetect, JarNameThenManifestThenFolderMarkers) {
  using Z = test::ZipItem;
  // The lines end in CR LF, so the class name must be read without a trailing CR.
  auto manifest = [](const std::string& main) {
    return Z{Z::File, "META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: " + main + "\r\n"};
  };
  // Names overlap, so the order of the checks matters: "neoforge" contains "forge", and
  // purpur-paper.jar names two cores. A version.json id that is not a string is passed over in
  // favour of version.properties. Among library folders the newest counts by number: by bytes 1.9
  // would beat 1.20.1. The NeoForge jar's own name yields no version, and plugins beside mods is
  // too ambiguous to call Paper.
  Layout cases[] = {
      {"name wins over the folder", "Paper-1.20.4.jar", {{Z::File, "version.json", R"({"id":"1.20.4"})"}}, {},
       {"pumpkin.toml"}, "Paper", "1.20.4"},
      {"neoforge before forge", "neoforge-21.1.77-server.jar", {{Z::File, "x", ""}}, {}, {}, "NeoForge", std::nullopt},
      {"purpur before paper", "purpur-paper.jar", {{Z::File, "x", ""}}, {}, {}, "Purpur", std::nullopt},
      {"paperclip of folia", "server.jar",
       {manifest("io.papermc.paperclip.Main"), {Z::File, "META-INF/versions.list", "abc\tfolia-1.21.jar"}}, {}, {},
       "Folia", std::nullopt},
      {"fabric installer", "server.jar",
       {manifest("net.fabricmc.installer.ServerLauncher"), {Z::File, "install.properties", " game-version=1.21.1 \n"}},
       {}, {}, "Fabric", "1.21.1"},
      {"bundler with a non-string id", "server.jar",
       {manifest("net.minecraft.bundler.Main"), {Z::File, "version.json", R"({"id":5,"name":"1.21"})"},
        {Z::File, "version.properties", "  minecraft.version=1.20.1  \n"}},
       {}, {}, "Vanilla", "1.20.1"},
      {"neoforge libraries", "", {}, {"libraries/net/neoforged/neoforge/21.1.77", "libraries/net/neoforged/neoforge/21.1.9"},
       {}, "NeoForge", "1.21.1"},
      {"forge libraries", "", {}, {"libraries/net/minecraftforge/forge/1.20.1-47.2.0"}, {}, "Forge", "1.20.1"},
      {"the newest forge by version order, not by bytes", "", {},
       {"libraries/net/minecraftforge/forge/1.9-12.16.1", "libraries/net/minecraftforge/forge/1.20.1-47.2.0"}, {},
       "Forge", "1.20.1"},
      {"the newest neoforge by version order", "", {},
       {"libraries/net/neoforged/neoforge/21.1.9", "libraries/net/neoforged/neoforge/21.10.2"}, {}, "NeoForge",
       "1.21.10"},
      {"plugins only", "server.jar", {}, {"plugins"}, {}, "Paper", std::nullopt},
      {"plugins and mods", "", {}, {"plugins", "mods"}, {}, "직접 등록", std::nullopt},
      {"fabric marker", "", {}, {".fabric"}, {}, "Fabric", std::nullopt},
  };
  for (const Layout& c : cases) {
    // A new folder for each row, so markers of one case cannot leak into the next.
    test::TempDir dir;
    std::optional<fs::path> jar;
    if (!c.jar_name.empty()) {
      jar = dir.path() / c.jar_name;
      // A jar name without items gives a file that is no zip; detection must carry on to the
      // folder markers and not fail.
      if (c.jar.empty()) test::write_file(*jar, "not a zip");
      else test::write_zip(*jar, c.jar);
    }
    for (const std::string& f : c.folders) fs::create_directories(dir.path() / f);
    for (const std::string& f : c.files) test::write_file(dir.path() / f, "");
    DetectedCore found = detect_core(dir.path(), jar);
    EXPECT_EQ(found.core, c.core) << c.label;
    EXPECT_EQ(found.version, c.version) << c.label;
  }
}

TEST(CoreDetect, NeoForgeVersionsAsMinecraftVersions) {
  EXPECT_EQ(neoforge_game_version("21.1.77"), "1.21.1");
  // Up to this scheme "1." goes in front and the build number is dropped; a zero in second place
  // disappears, so 21.0 becomes 1.21.
  EXPECT_EQ(neoforge_game_version("21.0.167"), "1.21");
  // From 26 the number is already the game version: no "1." in front, and a zero in third place is
  // dropped.
  EXPECT_EQ(neoforge_game_version("26.1.0.3-beta"), "26.1");
  EXPECT_EQ(neoforge_game_version("26.1.1.2"), "26.1.1");
  // Two parts are too few to tell the version from the build, so there is no answer.
  EXPECT_EQ(neoforge_game_version("21.1"), std::nullopt);
}

TEST(VersionText, OnlyConcreteVersions) {
  struct Case {
    std::string text;
    bool version;
  } cases[] = {{" 1.21.4 ", true}, {"24w14a", true},   {"1.20.5-rc1", true}, {"", false},
               {"   ", false},      {"v1.21", false},   {"확인 필요", false}, {"직접 등록", false},
               {"1.21 beta", false}, {"1.21가", false}};
  // Outer blanks are trimmed, but the text must start with a digit and hold no inner blank or
  // non-ASCII letter. That keeps out labels such as "직접 등록", which detection can return as a core
  // name.
  for (const Case& c : cases) EXPECT_EQ(is_version_text(c.text), c.version) << c.text;
}

}  // namespace
}  // namespace ov
