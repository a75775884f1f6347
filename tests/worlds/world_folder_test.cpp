// The world folder a server opens: its level-name read as Java reads a
// properties file, and where that name leads from the server folder.
#include "worlds/world_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

TEST(LevelNameAsRead, IsTheValueJavaPropertiesGives) {
  struct Case {
    std::string what, text, level;
  } cases[] = {
      {"no file text", "", "world"},
      {"no such key", "motd=hi\nlevel-seed=1\n", "world"},
      {"an empty value", "level-name=\n", "world"},
      {"blanks only", "level-name=   \t\n", "world"},
      {"plain", "level-name=survival\n", "survival"},
      {"a world in a subfolder", "level-name=worlds/main\n", "worlds/main"},
      {"one leading out", "level-name=../A/world\n", "../A/world"},
      {"an absolute one", "level-name=/srv/A/world\n", "/srv/A/world"},
      {"blanks around the separator, trailing blanks kept", "  level-name \t=  my world  \n", "my world  "},
      {"a colon between", "level-name:survival\n", "survival"},
      {"a blank between", "level-name survival\n", "survival"},
      {"a blank, then =", "level-name   = survival\n", "survival"},
      {"a second separator is the value's", "level-name==x\n", "=x"},
      {"the last pair wins", "level-name=first\nlevel-name=second\n", "second"},
      {"comments", "#level-name=hash\n  !level-name=bang\nlevel-name=real\n", "real"},
      {"a comment's backslash joins nothing", "# note \\\nlevel-name=real\n", "real"},
      {"a line joined to the next", "level-name=wor\\\n     ld\n", "world"},
      {"two backslashes join nothing", "level-name=a\\\\\nb=c\n", "a\\"},
      {"CR and CRLF lines", "motd=x\rlevel-name=cr\r\nmotd=y\r\n", "cr"},
      {"a joined CRLF line", "level-name=wor\\\r\n  ld\r\n", "world"},
      {"escapes", "level-name=a\\tb\\u0041\\:\\=\\ c\n", "a\tbA:= c"},
      {"an escaped key", "level\\-name=escaped\n", "escaped"},
      {"a key holding an escaped =", "level\\=name=x\n", "world"},
      {"a \\u pair", "level-name=\\uD83C\\uDF0D\n", "\xF0\x9F\x8C\x8D"},
      {"a lone surrogate, no UTF-8 any more", "level-name=a\\uD800\n", "a\xED\xA0\x80"},
      {"a bad \\u escape fails the whole load", "level-name=survival\nmotd=\\u12G4\n", "world"},
      {"a short \\u escape at the end", "level-name=survival\\u12", "world"},
      {"no line end, a trailing backslash dropped", "level-name=end\\", "end"},
      {"UTF-8", "level-name=월드\n", "월드"},
      {"not UTF-8: ISO-8859-1", "level-name=caf\xE9\n", "caf\xC3\xA9"},
      {"a NUL escape", "level-name=a\\u0000b\n", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(level_name_as_read(c.text), c.level);
  }
}

// The server folder is B, with A beside it. Beneath gives the real path relative to B, links and
// dots resolved: "alias" is "world". BehindLink gives the path up to the link that leaves B, so
// "linked/world" stops at "linked". Outside gives the name as written, and Nowhere an empty path.
TEST(WhereWorldLies, IsLookedAtFromTheFolderFollowingALinkOnlyToSeeWhetherItLeadsBackIn) {
  test::TempDir dir;
  fs::path a = dir.path() / "A", b = dir.path() / "B";
  fs::create_directories(a / "world");
  fs::create_directories(b / "world");
  fs::create_directories(b / "worlds" / "main");
  // A relative link target counts from the folder that holds the link, so "../A" inside B is the A
  // beside it.
  fs::create_directory_symlink("../A", b / "linked");
  fs::create_directory_symlink("../A/world", b / "shared");
  test::write_file(b / "a-file", "");
  // Opening a FIFO to read waits for a writer, and none comes here, so a lookup that opened one
  // plainly would hang the test instead of answering Nowhere.
  ASSERT_EQ(::mkfifo((b / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir.path() / "outside-pipe").c_str(), 0600), 0);
  // These two links stay inside B, so the answer names the folder they lead to and not the link.
  fs::create_directory_symlink("world", b / "alias");
  fs::create_directory_symlink("worlds", b / "inner");
  struct Case {
    // The name with a NUL is seven bytes long; cut at the NUL it would be "world", which exists,
    // so the whole string has to be judged. The bytes ED A0 80 are what level_name_as_read gives
    // for a lone surrogate.
    std::string name;
    WorldLies lies;
    std::string path;
  } cases[] = {
      {"world", WorldLies::Beneath, "world"},
      {"worlds/main", WorldLies::Beneath, "worlds/main"},
      {"./worlds//main/", WorldLies::Beneath, "worlds/main"},
      {"worlds/../world", WorldLies::Beneath, "world"},
      {"shared", WorldLies::BehindLink, "shared"},
      {"linked/world", WorldLies::BehindLink, "linked"},
      // leading back into the folder: the folder the walk takes
      {"alias", WorldLies::Beneath, "world"},
      {"inner/main", WorldLies::Beneath, "worlds/main"},
      {"../B/world", WorldLies::Beneath, "world"},
      {(b / "worlds" / "main").string(), WorldLies::Beneath, "worlds/main"},
      {b.string(), WorldLies::Nowhere, ""},
      {"../A/world", WorldLies::Outside, "../A/world"},
      {"worlds/../../A/world", WorldLies::Outside, "worlds/../../A/world"},
      {(a / "world").string(), WorldLies::Outside, (a / "world").string()},
      {"../A/nothing", WorldLies::Nowhere, ""},
      {"../outside-pipe", WorldLies::Nowhere, ""},
      {"missing", WorldLies::Nowhere, ""},
      {"a-file", WorldLies::Nowhere, ""},
      {"pipe", WorldLies::Nowhere, ""},
      {"pipe/world", WorldLies::Nowhere, ""},
      {".", WorldLies::Nowhere, ""},
      {"", WorldLies::Nowhere, ""},
      {std::string("world\0x", 7), WorldLies::Nowhere, ""},
      {"a\xED\xA0\x80", WorldLies::Nowhere, ""},
      {std::string(70000, 'w'), WorldLies::Nowhere, ""},
  };
  for (const Case& c : cases) {
    // Cut to 40 bytes, as one name is 70000 bytes long and would flood a failure message.
    SCOPED_TRACE(c.name.substr(0, 40));
    WorldPlace place = where_world_lies(b, c.name);
    EXPECT_EQ(place.lies, c.lies);
    EXPECT_EQ(place.path, c.path);
  }
}

// The player features read the world the server opens while its name
// keeps within the folder, and none where it leads out.
TEST(WorldFolderIn, IsTheOpenedWorldWhileItsNameKeepsWithinTheFolder) {
  test::TempDir dir;
  fs::path folder = dir.path() / "B";
  // No other world folder is made, so rows such as "worlds/main" show that the answer comes from
  // the name and does not need the folder to exist.
  fs::create_directories(folder / "world");
  ServerInstance server;
  server.path = folder.string();
  server.core = "Paper";
  struct Case {
    std::string properties;
    // nullopt stands for a name that leads out or cannot be a path. Paths compare part by part, so
    // "worlds/../survival" is expected with its dots kept; "worlds/../../A/world" goes one down
    // and two up, and so out of the folder.
    std::optional<fs::path> world;
  } cases[] = {
      {"", folder / "world"},
      {"level-name=worlds/main\n", folder / "worlds/main"},
      {"level-name=worlds/../survival\n", folder / "worlds/../survival"},
      {"level-name=../A/world\n", std::nullopt},
      {"level-name=" + (folder / "world").string() + "\n", folder / "world"},
      {"level-name=worlds/../../A/world\n", std::nullopt},
      {"level-name=/srv/A/world\n", std::nullopt},
      {"level-name=a\\u0000b\n", std::nullopt},
      {"level-name=" + std::string(70000, 'w') + "\n", std::nullopt},
  };
  // The same file is rewritten for each row, so a name remembered from an earlier call would show
  // up as the wrong world.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties.substr(0, 40));
    test::write_file(folder / "server.properties", c.properties);
    EXPECT_EQ(world_folder_in(server), c.world);
  }
  // The regular file has to go first, because mkfifo fails on a path that exists.
  fs::remove(folder / "server.properties");
  ASSERT_EQ(::mkfifo((folder / "server.properties").c_str(), 0600), 0);
  // The expected folder is the one that an empty file gives in the first row.
  EXPECT_EQ(world_folder_in(server), folder / "world") << "a FIFO is not read, nor waited on";
}

}  // namespace
}  // namespace ov
