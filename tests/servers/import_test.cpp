// Importing a server folder (in place or copied) and a server archive.
#include <gtest/gtest.h>

#include <mutex>

#include "core/paths.hpp"
#include "servers/import_archive.hpp"
#include "servers/import_folder.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Imports folders and zip archives into a temporary home and checks the record, the files and the
// progress events that result. A folder is registered where it lies, or copied into the servers
// root when a copy is asked for; an archive is unpacked into a new folder. Both the folder copy
// and the unpacking report as "archive-import" events, which the listener made in SetUp gathers as
// raw JSON in their order. An empty event list therefore shows that no copying was begun. Tests
// read the events only after the import has returned.
class ServerImport : public test::TempHomeTest {
 protected:
  App app;
  // Held by the listener while it adds to events, so that reports from different threads do not
  // collide.
  std::mutex lock;
  std::vector<std::string> events;
  size_t listener = 0;
  void SetUp() override {
    TempHomeTest::SetUp();
    // Other events of the App are left out, so the tests can compare the whole list exactly.
    listener = app.events().subscribe([this](std::string_view name, std::string_view payload) {
      std::lock_guard held(lock);
      if (name == "archive-import") events.emplace_back(payload);
    });
  }
  void TearDown() override {
    // The callback holds a pointer to this fixture, so it is taken off while the fixture still
    // stands.
    app.events().unsubscribe(listener);
    TempHomeTest::TearDown();
  }
  // Makes the world folder even for zero files, and names the files r0, r1 and so on, each holding
  // "x". The count matters to the progress test.
  fs::path server_folder(const std::string& name, int files) {
    fs::path folder = home() / name;
    fs::create_directories(folder / "world");
    for (int i = 0; i < files; ++i) test::write_file(folder / "world" / ("r" + std::to_string(i)), "x");
    return folder;
  }
};

TEST_F(ServerImport, InPlaceKeepsTheFolderAndRefusesItTwice) {
  fs::path folder = server_folder("Survival", 1);
  test::write_file(folder / "server.properties", "server-port=25570\n");
  test::write_server_jar(folder / "server.jar", "io.papermc.paperclip.Main", "1.20.4");
  // Spaces and trailing slashes are removed before the name is taken from the last component;
  // otherwise "Survival//" would end in an empty name. With no choice given, the folder stays in
  // place.
  auto view = import_instance(app, "  " + folder.string() + "//  ", std::nullopt);
  ASSERT_TRUE(view) << view.error();
  const ServerInstance& s = view->instance;
  EXPECT_EQ(s.name, "Survival");
  EXPECT_EQ(s.path, fs::canonical(folder).string());
  EXPECT_EQ(s.core, "Paper");
  EXPECT_EQ(s.version, "1.20.4");
  // Read from server.properties, which goes before the core's default port.
  EXPECT_EQ(s.port, 25570);
  EXPECT_EQ(*s.serverJar, (fs::canonical(folder) / "server.jar").string());
  // outside the servers root: registered in place, in the answer as in the list
  EXPECT_TRUE(s.linked);
  EXPECT_TRUE(test::stored_instances().front().linked);
  EXPECT_TRUE(events.empty());

  // The same folder with and without a trailing slash and with a "." in it: the check compares
  // folders, not the text that was typed.
  for (std::string spelling : {folder.string(), folder.string() + "/", (folder / "." / "").string()}) {
    auto again = import_instance(app, spelling, false);
    ASSERT_FALSE(again) << spelling;
    EXPECT_EQ(again.error(), "이 폴더는 이미 등록되어 있어요.");
  }
  EXPECT_EQ(import_instance(app, (home() / "missing").string(), std::nullopt).error(),
            "서버 폴더를 찾을 수 없어요. 폴더 경로를 다시 확인해주세요.");
}

// Folders that hold far more than one server are never registered, as they
// are or as a copy, however they are spelt.
TEST_F(ServerImport, TheRootTheHomeTheServersRootAndTheDataFolderAreRefused) {
  auto root = servers_root();
  ASSERT_TRUE(root);
  // The data folder must exist, so that it is refused for what it is and not as a folder that
  // cannot be found.
  ASSERT_TRUE(make_app_data_dir());
  fs::create_directories(home());
  // A link to the home has another spelling altogether, so it is only caught once links are
  // resolved.
  fs::create_directory_symlink(home(), data_home() / "home-link");
  const std::string refused = "이 폴더는 서버 폴더로 등록할 수 없어요. 서버 파일이 들어 있는 폴더를 골라주세요.";
  for (const std::string& folder : {std::string("/"), std::string("//"), home().string() + "/",
                                    (data_home() / "home-link").string(), root->string(), app_dir().string()})
    for (bool copy : {false, true}) {
      SCOPED_TRACE(folder + (copy ? " (copy)" : ""));
      EXPECT_EQ(import_instance(app, folder, copy).error(), refused);
    }
  EXPECT_TRUE(test::stored_instances().empty());
  EXPECT_TRUE(events.empty()) << "no copy was begun";
}

TEST_F(ServerImport, AFolderWithoutServerPropertiesTakesTheDefaults) {
  fs::path folder = server_folder("proxy", 0);
  test::write_file(folder / "velocity.toml", "motd = \"x\"\n");
  // The jar gives a core but no version, and there is no server.properties, so the version is
  // marked for checking and the port is Velocity's default, 25577.
  test::write_server_jar(folder / "velocity-3.3.0.jar", "com.velocitypowered.proxy.Velocity", "");
  auto view = import_instance(app, folder.string(), false);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.core, "Velocity");
  EXPECT_EQ(view->instance.version, "확인 필요");
  EXPECT_EQ(view->instance.port, 25577);

  // With no jar there is nothing to detect: the core becomes "직접 등록", the port falls back to 25565
  // and serverJar stays unset.
  fs::path plain = server_folder("plain", 0);
  auto unknown = import_instance(app, plain.string(), false);
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ(unknown->instance.core, "직접 등록");
  EXPECT_EQ(unknown->instance.port, 25565);
  EXPECT_FALSE(unknown->instance.serverJar);
}

TEST_F(ServerImport, CopyReportsProgressAndLeavesTheSourceAlone) {
  fs::path folder = server_folder("Big World", 120);
  fs::create_directories(folder / ".ostrivelkane-backups");
  test::write_file(folder / ".ostrivelkane-backups" / "b.zip", "old");
  fs::create_directories(home() / "outside");
  test::write_file(home() / "outside" / "secret", "s");
  // A link to a folder is left out of the copy, while the link to a file below is copied as a
  // plain file with the target's content.
  fs::create_directory_symlink(home() / "outside", folder / "linked-folder");
  fs::create_symlink(folder / "world" / "r0", folder / "linked-file");

  auto view = import_instance(app, folder.string(), true);
  ASSERT_TRUE(view) << view.error();
  fs::path copy = view->instance.path;
  EXPECT_EQ(copy, fs::canonical(*servers_root() / "big_world"));
  EXPECT_FALSE(view->instance.linked);  // a copy lies in the servers root
  EXPECT_FALSE(test::stored_instances().front().linked);
  EXPECT_FALSE(fs::exists(copy / ".ostrivelkane-backups"));
  EXPECT_FALSE(fs::exists(copy / "linked-folder"));
  EXPECT_EQ(test::read_file(copy / "linked-file"), "x");
  EXPECT_FALSE(fs::is_symlink(copy / "linked-file"));
  EXPECT_TRUE(fs::exists(folder / ".ostrivelkane-backups" / "b.zip"));
  // The total is the 120 world files plus linked-file, so the backups and the linked folder are
  // not counted. Reports come at 0, after every 50 files and at the end: 0, 50, 100, 121.
  std::vector<std::string> want = {
      R"({"stage":"copying","done":0,"total":121})", R"({"stage":"copying","done":50,"total":121})",
      R"({"stage":"copying","done":100,"total":121})", R"({"stage":"copying","done":121,"total":121})",
      R"({"stage":"complete"})"};
  EXPECT_EQ(events, want);
}

TEST_F(ServerImport, CopyNeverCarriesAFileALinkReachesOutsideTheFolder) {
  fs::path folder = server_folder("Linked", 2);
  test::write_file(home() / "secret.txt", "the owner's secret");
  // Three kinds of link: an absolute one that leads out, a relative one that leads out and a
  // relative one that stays inside. From Linked/world, "../../secret.txt" climbs to the home, so
  // looking for a leading slash would not be enough to catch it.
  fs::create_symlink(home() / "secret.txt", folder / "server-icon.png");
  fs::create_symlink("../../secret.txt", folder / "world" / "relative-out");
  fs::create_symlink("r0", folder / "world" / "relative-in");

  auto view = import_instance(app, folder.string(), true);
  ASSERT_TRUE(view) << view.error();
  fs::path copy = view->instance.path;
  // Looks at the content of all regular files in the copy, so the secret would be found under
  // another name as well.
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    if (entry.is_regular_file()) {
      EXPECT_NE(test::read_file(entry.path()), "the owner's secret") << entry.path();
    }
  }
  // symlink_status does not follow the link, so a link left in the copy, even a dangling one,
  // would count as existing and fail the check.
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "server-icon.png")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "world" / "relative-out")));
  EXPECT_EQ(test::read_file(copy / "world" / "relative-in"), "x") << "a link inside the folder is copied as its file";
}

TEST_F(ServerImport, CopyOfAFolderThatHoldsTheServersRootNeverCopiesItself) {
  // The new folder is made inside the very tree that is being read, so a walk that met it would
  // copy its own output into itself.
  fs::path parent = data_home();  // holds Ostrivelkane/servers
  auto root = servers_root();
  ASSERT_TRUE(root);
  test::write_file(data_home() / "note.txt", "n");
  auto view = import_instance(app, parent.string(), true);
  ASSERT_TRUE(view) << view.error();
  fs::path copy = view->instance.path;
  EXPECT_EQ(test::read_file(copy / "note.txt"), "n");
  // The servers folder itself is still copied; only the copy's own folder in it is passed over.
  EXPECT_TRUE(fs::is_directory(copy / "Ostrivelkane" / "servers"));
  EXPECT_FALSE(fs::exists(copy / "Ostrivelkane" / "servers" / copy.filename()));
}

TEST_F(ServerImport, CopyOfAFolderUnderTheRootRegistersInPlace) {
  fs::path inside = *servers_root() / "already";
  fs::create_directories(inside);
  // A copy is asked for, but the folder is in the servers root already, so it is registered as it
  // is: the path is unchanged and no progress is reported.
  auto view = import_instance(app, inside.string(), true);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.path, fs::canonical(inside).string());
  EXPECT_TRUE(events.empty());
}

TEST_F(ServerImport, ArchiveLosesItsTopFolderAndNeverLeavesTheNewFolder) {
  fs::path zip = home() / "Survival.zip";
  fs::create_directories(home());
  // Nine entries, and the MyServer level is stripped from those that are kept. The rest try to
  // climb out with "..", to bring in a link, or lie outside the top folder.
  test::write_zip(zip, {
                           {test::ZipItem::Folder, "MyServer/", ""},
                           {test::ZipItem::File, "MyServer/SERVER.JAR", "not really a jar"},
                           {test::ZipItem::File, "MyServer/server.properties", "server-port=25590\n"},
                           {test::ZipItem::Folder, "MyServer/world/", ""},
                           {test::ZipItem::File, "MyServer/world/level.dat", "level"},
                           {test::ZipItem::File, "MyServer/../escaped.txt", "climb"},
                           {test::ZipItem::File, "../../outside.txt", "climb"},
                           {test::ZipItem::Link, "MyServer/shadow", "/etc/passwd"},
                           {test::ZipItem::File, "Other/readme.txt", "outside the top folder"},
                       });
  auto view = import_instance_archive(app, zip.string(), std::nullopt);
  ASSERT_TRUE(view) << view.error();
  fs::path folder = view->instance.path;
  EXPECT_EQ(folder.filename(), "survival");
  // The name comes from the new folder's slug, so it is in lower case, unlike a folder import,
  // which keeps "Survival" as written.
  EXPECT_EQ(view->instance.name, "survival");
  EXPECT_EQ(view->instance.port, 25590);
  EXPECT_EQ(test::read_file(folder / "SERVER.JAR"), "not really a jar");
  EXPECT_EQ(test::read_file(folder / "world" / "level.dat"), "level");
  EXPECT_FALSE(fs::exists(folder / "shadow"));
  EXPECT_FALSE(fs::exists(folder / "readme.txt"));
  EXPECT_FALSE(fs::exists(folder / "Other"));
  EXPECT_FALSE(fs::exists(folder.parent_path() / "outside.txt"));
  EXPECT_FALSE(fs::exists(home() / "outside.txt"));
  // The done number is the entry's place in the archive, reported when a file is written: the jar
  // is 2, the properties 3 and level.dat 5. Folders give no report, and neither do the last four
  // entries, though they count in the total of 9.
  std::vector<std::string> want = {R"({"stage":"extracting","done":2,"total":9})",
                                   R"({"stage":"extracting","done":3,"total":9})",
                                   R"({"stage":"extracting","done":5,"total":9})",
                                   R"({"stage":"complete"})"};
  EXPECT_EQ(events, want);
}

TEST_F(ServerImport, ArchiveWithoutOneTopFolderIsUnpackedWhole) {
  fs::path zip = home() / "mixed.zip";
  fs::create_directories(home());
  // eula.txt lies at the top beside A, so there is no single folder to strip, and A/B keeps its
  // full path.
  test::write_zip(zip, {{test::ZipItem::File, "eula.txt", "eula=true\n"},
                        {test::ZipItem::File, "A/server.jar", "x"},
                        {test::ZipItem::File, "A/B/server.properties", "y"}});
  fs::path into = home() / "into";
  fs::create_directories(into);
  auto view = import_instance_archive(app, zip.string(), "  " + into.string() + " ");
  ASSERT_TRUE(view) << view.error();
  fs::path folder = view->instance.path;
  // The given folder is the parent, not the target: the archive still gets a new folder of its own
  // inside it.
  EXPECT_EQ(folder.parent_path(), fs::canonical(into));
  EXPECT_TRUE(fs::exists(folder / "eula.txt"));
  EXPECT_TRUE(fs::exists(folder / "A" / "B" / "server.properties"));
}

TEST_F(ServerImport, ArchiveRefusals) {
  fs::create_directories(home());
  test::write_file(home() / "text.zip", "not a zip at all");
  test::write_zip(home() / "empty.zip", {});
  struct Case {
    std::string path;
    std::optional<std::string> into;
    std::string error;
  } cases[] = {
      {(home() / "missing.zip").string(), std::nullopt, "선택한 압축 파일을 찾을 수 없어요."},
      {(home() / "text.zip").string(), std::nullopt, "zip 형식의 압축 파일만 가져올 수 있어요."},
      {(home() / "empty.zip").string(), std::nullopt, "압축 파일이 비어 있어요."},
      {(home() / "text.zip").string(), (home() / "nowhere").string(), "zip 형식의 압축 파일만 가져올 수 있어요."},
  };
  for (const Case& c : cases) EXPECT_EQ(import_instance_archive(app, c.path, c.into).error(), c.error) << c.path;
  // A valid archive is needed to reach the check of the target folder.
  test::write_zip(home() / "ok.zip", {{test::ZipItem::File, "server.properties", ""}});
  EXPECT_EQ(import_instance_archive(app, (home() / "ok.zip").string(), (home() / "nowhere").string()).error(),
            "압축을 풀어 둘 폴더를 찾을 수 없어요.");
  // None of the refusals leaves a claimed folder or a record behind.
  EXPECT_TRUE(fs::is_empty(*servers_root()));
  EXPECT_TRUE(test::stored_instances().empty());
}

}  // namespace
}  // namespace ov
