// The mark an open tab asks for to learn that what it shows changed
// elsewhere, on real files of a server of this computer: a folder's entries,
// the settings file, the backups, and the changes of the app's own commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/registry.hpp"
#include "files/change_stamp.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

class ChangeStamp : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    ASSERT_TRUE(test::add_local_server("s1", folder));
    test::write_file(folder / "server.properties", "motd=a\n");
  }
  std::string stamp(const std::string& what, std::optional<std::string> path = std::nullopt) {
    auto got = server_change_stamp(app, "s1", what, std::move(path));
    return got ? *got : "error " + got.error();
  }
};

TEST_F(ChangeStamp, ChangesWhenWhatItWatchesChangesAndOnlyThen) {
  struct Case {
    std::string name, what;
    std::optional<std::string> path;
    std::function<void()> change;  // null: a change elsewhere that it must not see
  };
  fs::create_directories(folder / "plugins");
  const std::vector<Case> cases = {
      {"a folder made by hand in the server folder", "files", std::nullopt, [&] { fs::create_directory(folder / "by-hand"); }},
      {"a file removed from plugins", "files", "plugins",
       [&] {
         test::write_file(folder / "plugins" / "a.jar", "x");
         fs::remove(folder / "plugins" / "a.jar");
       }},
      {"the settings file edited, same size", "properties", std::nullopt, [&] { test::write_file(folder / "server.properties", "motd=b\n"); }},
      {"the settings file gone", "properties", std::nullopt, [&] { fs::remove(folder / "server.properties"); }},
      {"a file of the server folder rewritten is no change of plugins", "files", "plugins",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = stamp(c.what, c.path);
    ASSERT_FALSE(before.starts_with("error")) << before;
    EXPECT_EQ(stamp(c.what, c.path), before) << "asked again with nothing changed";
    if (c.change) {
      c.change();
      EXPECT_NE(stamp(c.what, c.path), before);
    } else {
      test::write_file(folder / "eula.txt", "eula=true\n");
      EXPECT_EQ(stamp(c.what, c.path), before);
    }
  }
  EXPECT_EQ(stamp("files", "nowhere"), "0 absent");
  EXPECT_EQ(stamp("files", "../outside"), "error 서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_EQ(stamp("everything"), "error 살필 것은 files, properties, backups 중 하나예요.");
  EXPECT_EQ(server_change_stamp(app, "nobody", "files", std::nullopt).error(), "서버를 찾을 수 없어요.");
}

// A link out of the server folder is refused, never followed; a FIFO in the
// settings file's place is looked at, never opened (it would hang a reader).
TEST_F(ChangeStamp, LooksAtNoLinkOutOfTheFolderAndOpensNoFifo) {
  fs::create_directories(home() / "elsewhere");
  fs::create_directory_symlink(home() / "elsewhere", folder / "plugins");
  EXPECT_EQ(stamp("files", "plugins"), "error 서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_EQ(stamp("files", "plugins/x"), "error 서버 폴더 밖의 파일에는 접근할 수 없어요.");
  fs::remove(folder / "server.properties");
  ASSERT_EQ(::mkfifo((folder / "server.properties").c_str(), 0600), 0);
  const std::string fifo = stamp("properties");
  EXPECT_FALSE(fifo.starts_with("error")) << fifo;
  EXPECT_NE(fifo, "0 absent");
}

// A settings file linked in place (to config/, or to a file servers share
// beside the folder) is read by the server and the tab through the link: an
// edit made there is a change of it.
TEST_F(ChangeStamp, FollowsTheSettingsFileWhereItsLinkLeads) {
  fs::create_directories(folder / "config");
  test::write_file(folder / "config" / "server.properties", "motd=a\n");
  test::write_file(home() / "shared.properties", "motd=a\n");
  for (const fs::path& target : {fs::path("config/server.properties"), home() / "shared.properties"}) {
    SCOPED_TRACE(target.string());
    fs::remove(folder / "server.properties");
    fs::create_symlink(target, folder / "server.properties");
    const std::string before = stamp("properties");
    ASSERT_FALSE(before.starts_with("error")) << before;
    EXPECT_NE(before, "0 absent");
    test::write_file(target.is_absolute() ? target : folder / target, "motd=b\n");
    EXPECT_NE(stamp("properties"), before);
  }
  fs::remove(folder / "server.properties");
  fs::create_symlink("config/gone.properties", folder / "server.properties");
  EXPECT_EQ(stamp("properties"), "0 absent") << "a link leading nowhere is no file, as the reader says";
}

// The app's own commands count for the server they changed on every road,
// and the backups' folder of the app changes with a backup.
TEST_F(ChangeStamp, TheAppsCommandsAndItsBackupsCount) {
  const std::string files = stamp("files"), backups = stamp("backups");
  auto made = web_invoke(app, "create_server_folder", json::Value{{"id", "s1"}, {"path", ""}, {"name", "agent"}});
  ASSERT_TRUE(made) << made.error();
  EXPECT_NE(stamp("files"), files);
  EXPECT_NE(stamp("properties").substr(0, 2), std::string("0 ")) << "the server's count moved for every watch of it";
  auto backup = web_invoke(app, "create_backup", json::Value{{"id", "s1"}, {"note", "agent"}});
  ASSERT_TRUE(backup) << backup.error();
  std::string after = stamp("backups");
  EXPECT_NE(after.substr(after.find(' ')), backups.substr(backups.find(' '))) << "the backups' own folder changed";
  // a failed command counts for nothing
  const std::string now = stamp("files");
  EXPECT_FALSE(web_invoke(app, "create_server_folder", json::Value{{"id", "s1"}, {"path", ""}, {"name", "agent"}}));
  EXPECT_EQ(stamp("files"), now);
}

}  // namespace
}  // namespace ov::files
