// The file browser's commands on a server of this computer, called as the
// roads call them, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "files/browse.hpp"
#include "files/browser_download.hpp"
#include "files/names.hpp"
#include "files/outcome.hpp"
#include "files/pictures.hpp"
#include "files/text_files.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::outcome;

// Calls the file commands directly, on a server registered as "s1" whose folder is a real one on
// disk. The tests check each command's result or exact message, and then the files and the audit
// log where a command changes something. The link "escape" leads to a folder outside the server,
// which the commands must neither read nor change.
class LocalFiles : public test::ServerFolderTest {
 protected:
  fs::path outside;
  void SetUp() override {
    ServerFolderTest::SetUp();
    // Registered before the tests run, because the commands find the folder through the id "s1".
    ASSERT_TRUE(test::add_local_server("s1", folder));
    outside = home() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "secret.txt", "secret");
    fs::create_directory_symlink(outside, folder / "escape");
  }
  // Keeps the order of the page, so comparing the result also checks the sorting.
  std::vector<std::string> names(const BrowsePage& page) {
    std::vector<std::string> out;
    for (const auto& e : page.entries) out.push_back(e.name);
    return out;
  }
};

TEST_F(LocalFiles, BrowsingListsOneLevelFoldersFirstWithoutTheAppsOwnFolders) {
  fs::create_directories(folder / "Plugins" / "c");
  test::write_file(folder / "Plugins" / "b", "bb");
  test::write_file(folder / "Plugins" / "A", "a");
  test::write_file(folder / "Plugins" / "server.jar", "PK");
  fs::create_directories(folder / "Plugins" / ".ostrivelkane-backups");
  fs::create_directories(folder / "Plugins" / "c" / ".ostrivelkane-trash");
  test::write_file(folder / "Plugins" / "c" / "x", "");
  fs::create_directory_symlink(folder / "Plugins" / "c", folder / "Plugins" / "d-link");

  // A ".." is refused even where the path, read as text, would lead back into the server's folder.
  auto page = browse_server_files(app, "s1", " /plugins/../Plugins ", std::nullopt, std::nullopt);
  EXPECT_EQ(page.error(), "서버 폴더 밖은 볼 수 없어요.");
  // Backslashes count as separators, and those at the ends are dropped. Entry paths come back with
  // forward slashes, as in "Plugins/c".
  page = browse_server_files(app, "s1", "\\Plugins\\", std::nullopt, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(names(*page), (std::vector<std::string>{"c", "A", "b", "d-link", "server.jar"}));
  // Six items lie in the folder, but .ostrivelkane-backups is left out of both the list and the
  // total.
  EXPECT_EQ(page->total, 5u);
  EXPECT_EQ(page->entries[0].path, "Plugins/c");
  EXPECT_EQ(page->entries[0].itemCount, 2u) << "the hidden folder counts inside its parent";
  EXPECT_TRUE(page->entries[0].isDir);
  EXPECT_FALSE(page->entries[3].isDir) << "a link to a folder is listed as a file";
  EXPECT_EQ(page->entries[2].sizeBytes, 2u);
  EXPECT_TRUE(page->entries[2].editable);
  EXPECT_FALSE(page->entries[4].editable);
  EXPECT_GT(page->entries[2].modifiedAt, 1700000000u);

  // A limit of 0 still gives one entry.
  EXPECT_EQ(browse_server_files(app, "s1", "Plugins", 0, 0)->entries.size(), 1u);
  // Offset 4 of 5 entries leaves one, however large the limit.
  EXPECT_EQ(browse_server_files(app, "s1", "Plugins", 4, 10000)->entries.size(), 1u);
  auto top = browse_server_files(app, "s1", " / ", std::nullopt, std::nullopt);
  ASSERT_TRUE(top);
  // The link out of the folder is listed by name, while opening it is refused in the cases below.
  EXPECT_EQ(names(*top), (std::vector<std::string>{"Plugins", "escape"}));
  struct Case {
    std::string path, error;
  } refusals[] = {{"Plugins/b", "폴더가 아니에요."},     {"escape", "서버 폴더 밖은 볼 수 없어요."},
                  {"..", "서버 폴더 밖은 볼 수 없어요."}, {"C:/Windows", "서버 폴더 밖은 볼 수 없어요."},
                  {"CON.txt", "파일 경로가 형식이 맞지 않아요."}, {"nothing", "그 자리를 찾을 수 없어요."}};
  // The expected messages tell the refusals apart: leaving the folder, a malformed name such as
  // "CON.txt", a file where a folder is needed, and a path that leads nowhere.
  for (const Case& c : refusals)
    EXPECT_EQ(browse_server_files(app, "s1", c.path, std::nullopt, std::nullopt).error(), c.error) << c.path;
  EXPECT_EQ(browse_server_files(app, "nobody", "", std::nullopt, std::nullopt).error(), "서버를 찾을 수 없어요.");
}

TEST_F(LocalFiles, TextIsReadWholeAndSavedByReplacingTheFile) {
  test::write_file(folder / "server.properties", std::string(1'000'000, 'a'));
  test::write_file(folder / "big.txt", std::string(1'500'000, 'a'));
  test::write_file(folder / "bad.txt", "\xff\xfe");
  test::write_file(folder / "level.dat", "x");
  ASSERT_EQ(::chmod((folder / "server.properties").c_str(), 0640), 0);
  // Exactly 1,000,000 bytes is still allowed.
  EXPECT_EQ(read_editable_file(app, "s1", "server.properties")->size(), 1'000'000u);
  struct Case {
    std::string path, error;
  } refusals[] = {{"big.txt", "1MB보다 큰 파일은 편집기로 열 수 없어요."},
                  {"bad.txt", "텍스트 파일을 읽을 수 없어요: stream did not contain valid UTF-8"},
                  {"level.dat", "글자로 된 파일만 열 수 있어요."},
                  {"escape", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {"escape/secret.txt", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {"missing.txt", "파일을 찾을 수 없어요."}};
  // "escape" has no text ending, yet it gets the message about leaving the folder, so the place is
  // checked before the kind of file.
  for (const Case& c : refusals) EXPECT_EQ(read_editable_file(app, "s1", c.path).error(), c.error) << c.path;
  fs::create_directories(folder / "world");
  // A folder gets the same answer as a file that is not text.
  EXPECT_EQ(read_editable_file(app, "s1", "world").error(), "글자로 된 파일만 열 수 있어요.");

  // The size message comes back though the server is unknown, so length is checked first.
  // outcome() flattens a result for comparison: "ok", with the value if there is one, or the error
  // text.
  EXPECT_EQ(outcome(save_editable_file(app, "nobody", "x", std::string(1'000'001, 'b'))),
            "1MB보다 큰 내용은 저장할 수 없어요.");
  // The file already on disk must also be within the limit, however small the new content is.
  EXPECT_EQ(outcome(save_editable_file(app, "s1", "big.txt", "small")), "1MB보다 큰 파일은 편집기로 열 수 없어요.");
  // Saving changes existing files only; create_server_file makes new ones.
  EXPECT_EQ(outcome(save_editable_file(app, "s1", "new.txt", "x")), "파일을 찾을 수 없어요.");
  EXPECT_EQ(outcome(save_editable_file(app, "s1", "escape/secret.txt", "x")), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_EQ(test::read_file(outside / "secret.txt"), "secret");

  struct stat before {};
  ASSERT_EQ(::stat((folder / "server.properties").c_str(), &before), 0);
  // The Windows line ending and the Korean text must reach the disk byte for byte.
  EXPECT_EQ(outcome(save_editable_file(app, "s1", "server.properties", "motd=새 서버\r\n")), "ok");
  struct stat after {};
  ASSERT_EQ(::stat((folder / "server.properties").c_str(), &after), 0);
  EXPECT_EQ(test::read_file(folder / "server.properties"), "motd=새 서버\r\n");
  // The new file must take over the permissions of the one it replaces.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced whole, not cut and rewritten";
  auto entry = test::last_audit(app, "s1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->category, "파일");
  EXPECT_EQ(entry->action, "텍스트 파일 저장");
  EXPECT_EQ(entry->detail, "파일을 저장했어요!");
  size_t files = 0;
  // Each match adds true, that is 1, to the count.
  for (const auto& e : fs::directory_iterator(folder)) files += e.path().filename().string().starts_with(".ostrivelkane");
  EXPECT_EQ(files, 0u) << "no temporary file stays behind";
}

TEST_F(LocalFiles, RenamingKeepsTheItemInItsFolderAndNeverReplaces) {
  fs::create_directories(folder / "plugins" / "Foo");
  test::write_file(folder / "plugins" / "Old.jar", "jar");
  test::write_file(folder / "plugins" / "Foo" / "config.yml", "a: 1");
  test::write_file(folder / "plugins" / "Foo" / "taken.yml", "b: 2");
  test::write_file(folder / "logs-a.txt", "a");
  // The target is relative to the link's own folder. A rename keeps the link in that folder, so it
  // still leads to the same file.
  fs::create_symlink("plugins/Foo/config.yml", folder / "config-link.yml");
  // "want" is the text from outcome(): "ok " and the new path from the server's folder, or the
  // error.
  struct Case {
    std::string path, name, want;
  } cases[] = {
      {"plugins/Old.jar", "  New.jar ", "ok plugins/New.jar"},
      {"plugins\\Foo\\config.yml", "taken.yml", "taken.yml이(가) 이미 있어요."},
      {"plugins/Foo/config.yml", "a/b", "이름에는 빗금을 넣을 수 없어요."},
      {"plugins/Foo/config.yml", "   ", "이름을 입력해주세요."},
      {"plugins/Foo/config.yml", "..", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"plugins/Foo/config.yml", "CON", "파일 경로가 형식이 맞지 않아요."},
      {"", "x", "파일 경로가 형식이 맞지 않아요."},
      {"escape/secret.txt", "x", "서버 폴더 밖은 만질 수 없어요."},
      {"missing.txt", "x", "파일을 찾을 수 없어요."},
      {"logs-a.txt", "LOGS-A.TXT", "ok LOGS-A.TXT"},
      {"config-link.yml", "link.yml", "ok link.yml"},
  };
  // The cases run in order on the same files. Spaces around a new name are cut, so "  New.jar "
  // becomes New.jar and a name of spaces counts as empty. Changing only the case of letters,
  // logs-a.txt to LOGS-A.TXT, is a rename and not a clash.
  for (const Case& c : cases) EXPECT_EQ(outcome(rename_server_path(app, "s1", c.path, c.name)), c.want) << c.path;
  EXPECT_EQ(test::read_file(folder / "plugins" / "New.jar"), "jar");
  // The refused rename onto this name must have left its content alone.
  EXPECT_EQ(test::read_file(folder / "plugins" / "Foo" / "taken.yml"), "b: 2");
  EXPECT_TRUE(fs::is_symlink(folder / "link.yml")) << "the link moved, not the file it leads to";
  EXPECT_TRUE(fs::exists(folder / "plugins" / "Foo" / "config.yml"));
  // The link was the last case to run, so its entry is the newest.
  EXPECT_EQ(test::last_audit(app, "s1")->detail, "config-link.yml → link.yml");
  EXPECT_EQ(test::last_audit(app, "s1")->action, "이름 변경");
}

TEST_F(LocalFiles, NewFilesAndFoldersAreMadeOnceInAnExistingFolder) {
  fs::create_directories(folder / "plugins" / "MyPlugin");
  fs::create_directories(folder / "world" / "datapacks");
  // Picks the command for the case, a folder or a text file. Inside the struct it hides nothing
  // the loop needs, as the fixture's path of the same name is used outside it.
  struct Case {
    bool folder;
    // Names without an ending, "Makefile" and ".env", pass as text, while "data.jar" does not. The
    // paths "", "/" and "\\" all stand for the top folder.
    std::string path, name, want;
  } cases[] = {
      {false, "plugins/MyPlugin", "config.yml", "ok plugins/MyPlugin/config.yml"},
      {false, "plugins/MyPlugin", "config.yml", "config.yml이(가) 이미 있어요."},
      {false, "\\world\\datapacks\\", "a.json", "ok world/datapacks/a.json"},
      {false, "/", "Makefile", "ok Makefile"},
      {false, "", ".env", "ok .env"},
      {false, "", "data.jar",
       "data.jar은(는) 글자로 된 파일이 아니라 여기서 만들 수 없어요. .yml·.json·.txt·.properties 같은 이름으로 해주세요."},
      {false, "nowhere", "a.txt", "그 자리를 찾을 수 없어요."},
      {false, "escape", "a.txt", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {false, "", "a/b", "이름에는 빗금을 넣을 수 없어요."},
      {true, "plugins", "  data  ", "ok plugins/data"},
      {true, "plugins", "data", "data이(가) 이미 있어요."},
      {true, "\\", "logs2", "ok logs2"},
      {true, "world\\datapacks\\", "pack", "ok world/datapacks/pack"},
      {true, "nowhere", "x", "그 자리를 찾을 수 없어요."},
      {true, "../other", "x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {true, "", "nul.txt", "파일 경로가 형식이 맞지 않아요."},
      {true, "", "x:y", "파일 경로가 형식이 맞지 않아요."},
      {true, "", "   ", "이름을 입력해주세요."},
  };
  // Order matters: config.yml and data each come twice, and the second request must find what the
  // first one made.
  for (const Case& c : cases) {
    auto made = c.folder ? create_server_folder(app, "s1", c.path, c.name) : create_server_file(app, "s1", c.path, c.name);
    EXPECT_EQ(outcome(made), c.want) << c.path << " " << c.name;
  }
  // A new file starts empty, and the refused second request did not change that.
  EXPECT_EQ(test::read_file(folder / "plugins" / "MyPlugin" / "config.yml"), "");
  EXPECT_TRUE(fs::is_directory(folder / "world" / "datapacks" / "pack"));
  // The case through "escape" must leave nothing in the folder the link leads to.
  EXPECT_FALSE(fs::exists(outside / "a.txt"));
  // The five cases after "pack" are refused, so the newest entry is still the one for that folder.
  auto entry = test::last_audit(app, "s1");
  EXPECT_EQ(entry->action, "폴더 생성");
  EXPECT_EQ(entry->detail, "world/datapacks/pack");
}

TEST_F(LocalFiles, PicturesAndTheirAnimations) {
  // A folder named like a picture passes the check of the ending, so the failure comes from
  // reading it.
  fs::create_directories(folder / "shots.png");
  test::write_file(folder / "empty.png", "");
  test::write_file(folder / "max.png", std::string(4 * 1024 * 1024, 'p'));
  test::write_file(folder / "over.png", std::string(4 * 1024 * 1024 + 1, 'p'));
  test::write_file(folder / "pack" / "water.png", "\x89PNG");
  test::write_file(folder / "pack" / "water.png.mcmeta", R"({"animation":{"frametime":2,"frames":[1,0]}})");
  // There is an animation to find behind the link. Without this file, the empty answer for
  // "escape/x.png" below would prove nothing.
  test::write_file(outside / "x.png.mcmeta", R"({"animation":{}})");
  // The ending is checked before the server is looked up: with an unknown server, notes.txt gets
  // the picture message and a.png the server message.
  EXPECT_EQ(outcome(read_server_image(app, "nobody", "notes.txt")), "그림 파일이 아니에요.");
  EXPECT_EQ(outcome(read_server_image(app, "nobody", "a.png")), "서버를 찾을 수 없어요.");
  // An empty picture is no error; the reply is the prefix with no data after it.
  EXPECT_EQ(outcome(read_server_image(app, "s1", "empty.png")), "ok data:image/png;base64,");
  EXPECT_EQ(outcome(read_server_image(app, "s1", "pack\\water.png")), "ok data:image/png;base64,iVBORw==");
  // The prefix has 22 characters. 4,194,304 bytes make 1,398,101 full groups of three, each 4
  // characters, and the one byte left over makes a last padded group of 4: 5,592,430 in all.
  EXPECT_EQ(read_server_image(app, "s1", "max.png")->size(), 22 + 4 * 1024 * 1024 / 3 * 4 + 4);
  EXPECT_EQ(outcome(read_server_image(app, "s1", "over.png")), "이 그림은 너무 커서 앱에서 열 수 없어요(4MB 넘음).");
  EXPECT_EQ(outcome(read_server_image(app, "s1", "shots.png")), "그림을 읽을 수 없어요: 파일이어야 할 자리에 폴더가 있어요. (Is a directory)");
  EXPECT_EQ(outcome(read_server_image(app, "s1", "x.png")), "파일을 찾을 수 없어요.");
  EXPECT_EQ(outcome(read_server_image(app, "s1", "../x.png")), "서버 폴더 밖의 파일에는 접근할 수 없어요.");

  auto animation = read_texture_animation(app, "s1", "pack/water.png");
  ASSERT_TRUE(animation && *animation);
  EXPECT_EQ((*animation)->frametime, 2u);
  EXPECT_EQ((*animation)->frames.size(), 2u);
  // No animation file, a link out of the folder and a ".." all give success without a value, where
  // read_server_image answers "../x.png" with an error.
  for (const char* none : {"empty.png", "escape/x.png", "../x.png"}) {
    auto read = read_texture_animation(app, "s1", none);
    ASSERT_TRUE(read) << none;
    EXPECT_FALSE(read->has_value()) << none;
  }
  // An unknown server is still an error here, not a missing animation.
  EXPECT_EQ(read_texture_animation(app, "nobody", "a.png").error(), "서버를 찾을 수 없어요.");
}

TEST_F(LocalFiles, DownloadsHandOneFileByItsOwnName) {
  test::write_file(folder / "logs" / "2026-01-01.log", "line\n");
  test::write_file(folder / "empty.txt", "");
  fs::create_symlink("logs/2026-01-01.log", folder / "current.log");
  {
    // The inner block closes the stream, so the empty file exists on disk before it is resized.
    std::ofstream at_limit(folder / "at-limit.bin");
  }
  // Exactly the limit, which must still be handed over.
  fs::resize_file(folder / "at-limit.bin", 64 * 1024 * 1024);
  auto handed = read_server_file_download(app, "s1", "current.log");
  ASSERT_TRUE(handed) << handed.error();
  // The name is that of the file the link leads to, not "current.log". This link stays inside the
  // server's folder and is followed.
  EXPECT_EQ(handed->name, "2026-01-01.log");
  EXPECT_EQ(handed->data, "bGluZQo=");
  EXPECT_EQ(read_server_file_download(app, "s1", "empty.txt")->data, "");
  auto big = read_server_file_download(app, "s1", "at-limit.bin");
  ASSERT_TRUE(big) << big.error();
  // Base64 gives 4 characters for each group of three bytes, rounded up: (67,108,864 + 2) / 3 * 4
  // = 89,478,488.
  EXPECT_EQ(big->data.size(), (64u * 1024 * 1024 + 2) / 3 * 4);
  struct Case {
    std::string path, error;
  } refusals[] = {{"logs", "파일이 아니에요."},
                  {"missing", "그 자리를 찾을 수 없어요."},
                  {"", "파일 경로가 형식이 맞지 않아요."},
                  {"../x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {"escape/secret.txt", "서버 폴더 밖의 파일에는 접근할 수 없어요."}};
  // An empty path is malformed here, because a download needs a file, while browsing takes " / "
  // as the top folder.
  for (const Case& c : refusals) EXPECT_EQ(read_server_file_download(app, "s1", c.path).error(), c.error) << c.path;
}

}  // namespace
}  // namespace ov::files
