// Swapping a server's core for another version and undoing it: the kept
// file, the record, the history, the audit, and what a failure leaves.
#include "cores/upgrade.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "cores/core_swap.hpp"
#include "cores/publisher_fakes.hpp"
#include "cores/upgrade_history.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/archives.hpp"
#include "ssh/server_fixture.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;

// Sets up srv-1, a local Paper 1.21.1 server whose core is paper-1.21.1.jar, with test::Publishers
// in place of the download service. The tests then compare the places an upgrade touches: the
// server folder, the stored record, the archive folder and the history file. The jar's name
// matters: a new core is stored as server.jar, so old and new can be told apart by name as well as
// by content.
class ServerUpgrade : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    old_jar = test::paperclip_jar("1.21.1");
    test::add_server_with_jar("srv-1", folder, "Paper", "1.21.1", "paper-1.21.1.jar", old_jar);
  }
  // The backup is skipped by default; the tests that need one pass false.
  UpgradeInput to(const std::string& version, bool skip_backup = true) {
    return UpgradeInput{"srv-1", version, std::nullopt, skip_backup};
  }
  ServerInstance stored() { return *find_instance("srv-1"); }
  fs::path archive() { return *cores::upgrade_archive_dir("srv-1"); }
  std::vector<std::string> archive_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(archive())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Its paths() lists the requests made, so an empty list shows that a refusal came before
  // anything was asked for.
  test::Publishers publishers;
  std::string old_jar;
};

TEST_F(ServerUpgrade, PaperMovesUpAndBackOnce) {
  std::string new_jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", new_jar);
  // The spaces around the version are trimmed: the entry below holds 1.21.4.
  auto entry = cores::upgrade_instance(app, to(" 1.21.4 "));
  ASSERT_TRUE(entry) << entry.error();

  Json written = json::to_value(*entry);
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "fromVersion", "previousJar", "serverId", "toVersion"}));
  EXPECT_EQ(entry->fromVersion, "1.21.1");
  EXPECT_EQ(entry->toVersion, "1.21.4");
  // The kept file is named from the entry's own time and the old jar's name, so entry and file can
  // be matched: a createdAt of 5 would give previous-5-paper-1.21.1.jar.
  EXPECT_EQ(fs::path(entry->previousJar),
            archive() / ("previous-" + std::to_string(entry->createdAt) + "-paper-1.21.1.jar"));
  EXPECT_EQ(test::read_file(entry->previousJar), old_jar);
  EXPECT_EQ(test::read_file(folder / "server.jar"), new_jar);
  // The old core is moved out and not just copied; left here, it would be a second core beside
  // server.jar.
  EXPECT_FALSE(fs::exists(folder / "paper-1.21.1.jar"));
  EXPECT_EQ(archive_names().size(), 1u) << "the work folder is gone";
  ServerInstance upgraded = stored();
  EXPECT_EQ(upgraded.version, "1.21.4");
  EXPECT_EQ(upgraded.coreBuild, "");
  EXPECT_EQ(upgraded.serverJar, (fs::canonical(folder) / "server.jar").string());
  auto audit = test::last_audit(app, "srv-1");
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->category, "업그레이드");
  EXPECT_EQ(audit->action, "서버 업그레이드");
  EXPECT_EQ(audit->detail, "1.21.1 → 1.21.4");
  EXPECT_EQ(cores::list_upgrade_history("srv-1").value(), std::vector<UpgradeHistoryEntry>{*entry});

  auto undone = cores::rollback_last_upgrade(app, "srv-1");
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(*undone, *entry);
  EXPECT_EQ(stored().version, "1.21.1");
  // The old content comes back under server.jar, the name the server now runs, and not as
  // paper-1.21.1.jar.
  EXPECT_EQ(test::read_file(folder / "server.jar"), old_jar);
  audit = test::last_audit(app, "srv-1");
  EXPECT_EQ(audit->action, "업그레이드 복원");
  EXPECT_EQ(audit->detail, "1.21.1 버전으로 복원");
  // the undone upgrade stays the newest, and the file as it was
  EXPECT_EQ(cores::list_upgrade_history("srv-1").value(), std::vector<UpgradeHistoryEntry>{*entry});
  Json file = Json::parse(test::read_file(*cores::upgrade_history_path()));
  EXPECT_EQ(file, Json::array({json::to_value(*entry)}));
  // The second rollback picks the same entry, whose kept file the first one has moved back into
  // the folder, so it stops before touching server.jar.
  EXPECT_EQ(cores::rollback_last_upgrade(app, "srv-1").error(), "이전 jar 파일을 찾을 수 없어요.");
  EXPECT_EQ(test::read_file(folder / "server.jar"), old_jar);
}

// Two clicks never open a world made by the newest version with one two
// versions older: a rollback undoes the newest upgrade once, then stops.
TEST_F(ServerUpgrade, ASecondRollbackAfterTwoUpgradesFindsTheKeptFileGone) {
  std::string middle_jar = test::paperclip_jar("1.21.3");
  publishers.paper("1.21.3", middle_jar);
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  auto first = cores::upgrade_instance(app, to("1.21.3"));
  ASSERT_TRUE(first) << first.error();
  auto second = cores::upgrade_instance(app, to("1.21.4"));
  ASSERT_TRUE(second) << second.error();
  // Equal times would be listed in stored order, with the older upgrade first, and a rollback
  // would then undo the wrong one. So the later time must be strictly greater.
  EXPECT_GT(second->createdAt, first->createdAt) << "within one second too, the later upgrade is the newest";
  ASSERT_EQ(cores::list_upgrade_history("srv-1").value(), (std::vector<UpgradeHistoryEntry>{*second, *first}));

  auto undone = cores::rollback_last_upgrade(app, "srv-1");
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(undone->toVersion, "1.21.4");
  EXPECT_EQ(stored().version, "1.21.3");
  // The search stays with the newest entry, though the 1.21.1 core is still kept; falling through
  // to it would turn 1.21.3 into 1.21.1.
  EXPECT_EQ(cores::rollback_last_upgrade(app, "srv-1").error(), "이전 jar 파일을 찾을 수 없어요.");
  EXPECT_EQ(stored().version, "1.21.3");
  EXPECT_EQ(test::read_file(folder / "server.jar"), middle_jar);
  EXPECT_EQ(cores::list_upgrade_history("srv-1").value(), (std::vector<UpgradeHistoryEntry>{*second, *first}));
  EXPECT_EQ(test::read_file(first->previousJar), old_jar) << "the older kept core waits where it was";
}

// A history an earlier version wrote, with undone upgrades marked, still
// reads: the mark is ignored, the newest upgrade is the one undone.
TEST_F(ServerUpgrade, AHistoryWithUndoneUpgradesMarkedStillReads) {
  // Lies in the archive folder, as a rollback refuses a kept file from elsewhere; the 5 in its
  // name is the entry's createdAt.
  fs::path kept = archive() / "previous-5-paper-1.20.6.jar";
  test::write_file(kept, "the 1.20.6 core");
  Json stored_history = Json::array({{{"serverId", "srv-1"}, {"fromVersion", "1.20.6"}, {"toVersion", "1.21.1"},
                                      {"previousJar", kept.string()}, {"createdAt", 5}, {"rolledBackAt", 9}}});
  test::write_file(*cores::upgrade_history_path(), stored_history.dump(2));
  ASSERT_EQ(cores::list_upgrade_history("srv-1").value().size(), 1u);
  auto undone = cores::rollback_last_upgrade(app, "srv-1");
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(undone->fromVersion, "1.20.6");
  EXPECT_EQ(test::read_file(folder / "server.jar"), "the 1.20.6 core");
}

TEST_F(ServerUpgrade, RefusalsChangeNothing) {
  ServerInstance panel;
  panel.id = "panel-1";
  panel.path = "panel:abc";
  panel.core = "Paper";
  panel.panelHost = "host-1";
  // Copied from the panel server, then given a real folder and no panel host, so that it is
  // refused for its core and not for being a panel server.
  ServerInstance forge = panel;
  forge.id = "forge-1";
  forge.path = folder.string();
  forge.core = "Forge";
  forge.panelHost = "";
  ASSERT_TRUE(test::add_instances({panel, forge}));
  struct Case {
    UpgradeInput input;
    std::string error;
  } cases[] = {
      {to("  "), "업그레이드할 Minecraft 버전을 선택해주세요."},
      {{"nobody", "1.21.4", std::nullopt, true}, "서버를 찾을 수 없어요."},
      {{"panel-1", "1.21.4", std::nullopt, true}, "패널 서버의 코어는 여기서 바꿀 수 없어요. 패널에서 버전을 바꿔주세요."},
      {{"forge-1", "1.21.4", std::nullopt, true},
       "Forge·NeoForge는 설치 스크립트 구조가 달라 자동 업그레이드를 아직 지원하지 않아요. 백업 후 새 서버를 생성한 "
       "뒤 설정을 옮겨주세요."},
  };
  for (const Case& c : cases) EXPECT_EQ(cores::upgrade_instance(app, c.input).error(), c.error) << c.input.id;
  // No upgrade of panel-1 was recorded, yet the reply is about the panel: that check comes before
  // the search for an upgrade to undo.
  EXPECT_EQ(cores::rollback_last_upgrade(app, "panel-1").error(),
            "패널 서버의 코어는 여기서 바꿀 수 없어요. 패널에서 버전을 바꿔주세요.");
  EXPECT_TRUE(publishers.paths().empty());
  EXPECT_EQ(stored().version, "1.21.1");
  EXPECT_EQ(test::read_file(folder / "paper-1.21.1.jar"), old_jar);
}

// The new core is named server.jar: where that name holds something other
// than the core the server runs (paper-1.21.1.jar here), the upgrade is
// refused naming it before anything is made, and it stays as it was.
TEST_F(ServerUpgrade, AnotherFileWhereTheNewCoreGoesIsRefusedNamingIt) {
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  fs::path in_the_way = fs::canonical(folder) / "server.jar";
  // Three kinds of thing hold the name in turn. The link is the subtle one: exists() follows it
  // and answers false, so the check must look at the link itself.
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"the user's own server.jar", [&] { test::write_file(in_the_way, "the user's own jar"); }},
      {"a folder", [&] { fs::create_directories(in_the_way / "inside"); }},
      {"a link to nothing", [&] { fs::create_symlink("nowhere.jar", in_the_way); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    // Both ways, since with a backup wanted the refusal has to come before the backup is written.
    for (bool skip_backup : {true, false}) {
      EXPECT_EQ(cores::upgrade_instance(app, to("1.21.4", skip_backup)).error(),
                "새 코어가 들어갈 자리에 서버 코어가 아닌 다른 파일이 있어 업그레이드하지 않았어요. 그 파일을 옮기거나 "
                "지운 다음 다시 해주세요: " + in_the_way.string());
    }
    EXPECT_TRUE(publishers.paths().empty());
    EXPECT_FALSE(fs::exists(app_dir() / "server-data" / "srv-1" / "backups")) << "no backup either";
    EXPECT_EQ(test::read_file(folder / "paper-1.21.1.jar"), old_jar);
    EXPECT_EQ(stored().version, "1.21.1");
    // Clears a file, a folder with contents or a dangling link alike, so the next case can use the
    // name.
    fs::remove_all(in_the_way);
  }
  auto entry = cores::upgrade_instance(app, to("1.21.4"));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(test::read_file(entry->previousJar), old_jar) << "once it is gone, the upgrade goes on";
}

TEST_F(ServerUpgrade, UnlessSkippedTheWholeFolderIsBackedUpFirst) {
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  test::write_file(folder / "world" / "level.dat", "the world");
  auto entry = cores::upgrade_instance(app, to("1.21.4", false));
  ASSERT_TRUE(entry) << entry.error();
  auto backups = backups_dir(stored());
  ASSERT_TRUE(backups);
  std::vector<fs::path> made;
  for (const auto& e : fs::directory_iterator(*backups)) made.push_back(e.path());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0].filename().string().ends_with("-업그레이드_전.zip")) << made[0];
  auto view = test::python_zip_view(made[0], true);
  EXPECT_EQ(view.bad, "");
  // The upgrade takes paper-1.21.1.jar out of the folder, so finding that name in the zip shows
  // that the backup was made before the swap. level.dat stands for the rest of the folder.
  for (std::string name : {"paper-1.21.1.jar", "world/level.dat"})
    EXPECT_NE(std::find(view.names.begin(), view.names.end(), name), view.names.end()) << name << " is in the backup";
}

// The backup before an upgrade is the way back: a world it could not hold
// is said, as for any backup.
TEST_F(ServerUpgrade, TheBackupFirstSaysTheWorldBehindALinkWasLeftOut) {
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  test::write_file(home() / "shared" / "level.dat", "a world shared with another server");
  // The target is written relative to the server folder, and the alert is expected to repeat it in
  // that form, not resolved.
  fs::create_directory_symlink("../shared", folder / "world");
  std::vector<std::string> alerts;
  size_t listening = app.events().subscribe([&](std::string_view name, std::string_view payload) {
    if (name == "server-alert") alerts.push_back(Json::parse(payload)["message"]);
  });
  // The world left out is told by an alert, not an error: the upgrade still goes through.
  auto entry = cores::upgrade_instance(app, to("1.21.4", false));
  // Comes before the ASSERT, which returns early on failure and would leave a listener holding a
  // reference to a vector that is gone.
  app.events().unsubscribe(listening);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(alerts, std::vector<std::string>{
                        "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: world → ../shared"});
}

TEST_F(ServerUpgrade, ACoreReachedThroughALinkOutsideTheFolderIsRefused) {
  fs::path elsewhere = home() / "elsewhere.jar";
  test::write_file(elsewhere, old_jar);
  fs::remove(folder / "paper-1.21.1.jar");
  // The jar's path lies in the folder but its target does not, so a check of the name alone would
  // let it pass.
  fs::create_symlink(elsewhere, folder / "paper-1.21.1.jar");
  EXPECT_EQ(cores::upgrade_instance(app, to("1.21.4")).error(), "서버 폴더 밖의 jar 파일은 자동 업그레이드할 수 없어요.");
  EXPECT_TRUE(publishers.paths().empty());
}

TEST_F(ServerUpgrade, AFailedDownloadLeavesTheServerAsItWas) {
  // The publisher announces the hash of other bytes, so the download arrives whole and then fails
  // its check.
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"), test::sha256_of("not it"));
  EXPECT_EQ(cores::upgrade_instance(app, to("1.21.4")).error(),
            "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요.");
  EXPECT_EQ(test::read_file(folder / "paper-1.21.1.jar"), old_jar);
  EXPECT_FALSE(fs::exists(folder / "server.jar"));
  EXPECT_TRUE(archive_names().empty());
  EXPECT_EQ(stored().version, "1.21.1");
  EXPECT_FALSE(fs::exists(*cores::upgrade_history_path()));
}

TEST_F(ServerUpgrade, AListThatCannotTakeTheChangeGetsTheOldCoreBack) {
  std::string url = "https://fill-data.papermc.io/v1/objects/paper-1.21.4.jar";
  std::string new_jar = test::paperclip_jar("1.21.4");
  // The routes are set by hand, as the download itself has to run code. The hash is the right one,
  // so the download passes its check and the failure comes later, when the new version is to be
  // stored.
  publishers.json("/v3/projects/paper/versions/1.21.4/builds",
                  Json::array({test::paper_build(7, "STABLE", url, test::sha256_of(new_jar))}).dump());
  // the record goes away while the core downloads
  publishers.fake.route("/v1/objects/paper-1.21.4.jar", [new_jar](test::Exchange& ex) {
    (void)change_instances([](std::vector<ServerInstance>& list) -> Result<> {
      // Runs before the reply goes out, so the record is gone by the time the upgrade holds the
      // new core.
      list.clear();
      return {};
    });
    ex.respond(200, new_jar);
  });
  EXPECT_EQ(cores::upgrade_instance(app, to("1.21.4")).error(), "서버를 찾을 수 없어요.");
  // The old core is found under its own name, not as server.jar as after a rollback, because the
  // upgrade as a whole did not happen. Its history entry and kept copy must be gone too, or a
  // later rollback would find them.
  EXPECT_EQ(test::read_file(folder / "paper-1.21.1.jar"), old_jar);
  EXPECT_FALSE(fs::exists(folder / "server.jar"));
  EXPECT_TRUE(cores::list_upgrade_history("srv-1").value().empty());
  EXPECT_TRUE(test::names_in(*cores::upgrade_archive_dir("srv-1")).empty());
}

TEST_F(ServerUpgrade, AnUnreadableHistoryIsSetAsideNotOverwritten) {
  fs::path history = *cores::upgrade_history_path();
  // The entry lacks all the other keys, so the file as a whole counts as unreadable and gives an
  // empty list.
  test::write_file(history, "[{\"serverId\": \"x\"}]");
  EXPECT_TRUE(cores::list_upgrade_history("x").value().empty());
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  ASSERT_TRUE(cores::upgrade_instance(app, to("1.21.4")));
  // Writing the new entry could destroy what was not readable. The old bytes are expected
  // unchanged in a file of their own, in the same folder as the history.
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(history.parent_path()))
    if (e.path().filename().string().starts_with("upgrade-history.json.bad-"))
      kept.push_back(test::read_file(e.path()));
  EXPECT_EQ(kept, std::vector<std::string>{"[{\"serverId\": \"x\"}]"});
  EXPECT_EQ(cores::list_upgrade_history("srv-1").value().size(), 1u);
}

TEST_F(ServerUpgrade, RollbackRefusesAKeptFileOutsideItsPlaces) {
  fs::path stray = home() / "stray.jar";
  test::write_file(stray, "x");
  // The file exists, so the refusal is about where it lies: a path from the history is not
  // followed to a place outside the expected ones.
  cores::change_upgrade_history([&](cores::UpgradeHistory& h) {
    h.entries.push_back({{"srv-1", "1.20.6", "1.21.1", stray.string(), 5}});
  });
  EXPECT_EQ(cores::rollback_last_upgrade(app, "srv-1").error(), "이전 jar 파일의 경로가 형식이 맞지 않아요.");
  // The time 6 makes this the newest entry, ahead of the 5 above. Its path lies outside too, but
  // the file is missing, and that is what gets reported.
  cores::change_upgrade_history([&](cores::UpgradeHistory& h) {
    h.entries.push_back({{"srv-1", "1.20.6", "1.21.1", (home() / "gone.jar").string(), 6}});
  });
  EXPECT_EQ(cores::rollback_last_upgrade(app, "srv-1").error(), "이전 jar 파일을 찾을 수 없어요.");
  EXPECT_EQ(test::read_file(folder / "paper-1.21.1.jar"), old_jar);
  EXPECT_EQ(stored().version, "1.21.1");
}

// Puts a Paper 1.21.1 server on the host h1 with its folder at srv, a path the tests can also open
// directly, so they look at the host's files without going through the app. A server.jar in that
// folder is removed first, which leaves paper-1.21.1.jar as the core to swap.
class SshServerUpgrade : public test::RemoteServerTest {
 protected:
  void SetUp() override {
    RemoteServerTest::SetUp();
    fs::remove(srv / "server.jar");
    old_jar = test::paperclip_jar("1.21.1");
    test::write_file(srv / "paper-1.21.1.jar", old_jar);
    ServerInstance ssh;
    // The stored path ends in a slash while backups() is worked out from srv without one, so both
    // forms must lead to the same folder.
    ssh.id = id, ssh.name = "There", ssh.path = srv.string() + "/", ssh.remoteHost = "h1";
    ssh.core = "Paper", ssh.version = "1.21.1", ssh.serverJar = "paper-1.21.1.jar";
    ASSERT_TRUE(test::add_instances({ssh}));
  }
  ServerInstance stored() { return *find_instance(id); }
  fs::path backups() const { return remote_backup_folder(srv.string()); }

  test::Publishers publishers;
  std::string old_jar;
};

TEST_F(SshServerUpgrade, TheHostsCoreIsSwappedKeptBesideTheBackupsAndPutBack) {
  std::string new_jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", new_jar);
  auto entry = cores::upgrade_instance(app, UpgradeInput{id, "1.21.4", std::nullopt, false});
  ASSERT_TRUE(entry) << entry.error();
  // Unlike a local upgrade, which moves to server.jar, this one puts the new core under the name
  // in use, so serverJar in the record can stay as it is.
  EXPECT_EQ(test::read_file(srv / "paper-1.21.1.jar"), new_jar) << "the new core keeps the old name";
  EXPECT_EQ(fs::path(entry->previousJar),
            backups() / ("previous-" + std::to_string(entry->createdAt) + "-paper-1.21.1.jar"));
  EXPECT_EQ(test::read_file(entry->previousJar), old_jar);
  bool backed_up = false;
  for (const auto& e : fs::directory_iterator(backups()))
    backed_up |= e.path().filename().string().ends_with("-before-upgrade.tar.gz");
  EXPECT_TRUE(backed_up);
  EXPECT_EQ(stored().version, "1.21.4");
  EXPECT_EQ(stored().serverJar, "paper-1.21.1.jar");
  EXPECT_EQ(test::last_audit(app, id)->action, "서버 업그레이드 (SSH)");

  auto undone = cores::rollback_last_upgrade(app, id);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(test::read_file(srv / "paper-1.21.1.jar"), old_jar);
  // The kept file is used up by the rollback. That is why a second one fails, with the file's name
  // in the message, instead of swapping cores again.
  EXPECT_FALSE(fs::exists(entry->previousJar));
  EXPECT_EQ(stored().version, "1.21.1");
  EXPECT_EQ(test::last_audit(app, id)->action, "업그레이드 복원 (SSH)");
  EXPECT_EQ(cores::rollback_last_upgrade(app, id).error(),
            "이전 jar 파일(" + fs::path(entry->previousJar).filename().string() + ")을 찾을 수 없어요.");
  EXPECT_EQ(test::read_file(srv / "paper-1.21.1.jar"), old_jar);
}

// An upload the host refuses (its server folder takes no new file): the
// core stays in its place byte for byte, the copy kept for a rollback goes
// again, and the reply says the new one was not put in, never that the old
// one was put back.
TEST_F(SshServerUpgrade, AFailedUploadLeavesTheHostsCoreInItsPlace) {
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  // The immutable flag stops new names in the folder even for root, while reading stays possible.
  // Setting it needs rights and a file system that supports it, so the test is skipped where it
  // fails.
  if (!test::run_program({"chattr", "+i", srv.string()}).status.success()) GTEST_SKIP() << "no chattr here";
  auto upgraded = cores::upgrade_instance(app, UpgradeInput{id, "1.21.4", std::nullopt, true});
  // Cleared before the result is checked: an early return would leave behind a folder that cannot
  // be deleted.
  ASSERT_TRUE(test::run_program({"chattr", "-i", srv.string()}).status.success());
  ASSERT_FALSE(upgraded);
  EXPECT_TRUE(upgraded.error().starts_with("새 jar 파일을 넣지 못해 기존 파일을 그대로 두었어요: ")) << upgraded.error();
  EXPECT_EQ(test::read_file(srv / "paper-1.21.1.jar"), old_jar);
  EXPECT_EQ(test::names_in(backups()), std::vector<std::string>{}) << "no kept copy is left";
  EXPECT_EQ(stored().version, "1.21.1");
  EXPECT_TRUE(cores::list_upgrade_history(id)->empty());
}

// An upgrade whose upload never landed, left journaled by a connection that
// could not be asked again: the next upgrade of the server settles it first
// (taken out of the history, its kept copy gone), so that only the upgrade
// that happened is listed.
TEST_F(SshServerUpgrade, AnEarlierUnsettledSwapIsSettledBeforeTheNextOne) {
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  const std::string core = srv.string() + "/paper-1.21.1.jar";
  const fs::path kept = backups() / "previous-7-paper-1.21.1.jar";
  test::write_file(kept, old_jar);
  // Claims a move to 1.21.4 while the core on the host is still the old one.
  UpgradeHistoryEntry never{id, "1.21.1", "1.21.4", kept.string(), 7};
  ASSERT_TRUE(cores::record_upgrade(never));
  ASSERT_TRUE(cores::write_core_swap(
      {cores::CoreSwap::Kind::Upgrade, id, "h1", core, {}, kept, {}, "1.21.4", "", never}));

  auto upgraded = cores::upgrade_instance(app, UpgradeInput{id, "1.21.4", std::nullopt, true});
  ASSERT_TRUE(upgraded) << upgraded.error();
  auto listed = cores::list_upgrade_history(id).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].createdAt, upgraded->createdAt);
  EXPECT_FALSE(fs::exists(kept)) << "the copy of the upgrade that never happened goes";
  // The new upgrade keeps its own copy of the old core, so removing the earlier copy must not
  // touch this one.
  EXPECT_EQ(test::read_file(upgraded->previousJar), old_jar);
  EXPECT_EQ(stored().version, "1.21.4");
}

TEST_F(SshServerUpgrade, RefusalsOnTheHostChangeNothing) {
  // One core that is refused although its jar is there, then two jar names that lead to nothing: a
  // blank one and one with no file on the host.
  struct Case {
    std::string core, jar, error;
  } cases[] = {
      {"Pumpkin", "paper-1.21.1.jar", "SSH 서버의 Pumpkin은 자동 업그레이드를 아직 지원하지 않아요."},
      {"Paper", " ", "교체할 서버 jar 파일을 찾을 수 없어요."},
      {"Paper", "missing.jar", "교체할 서버 jar 파일을 찾을 수 없어요."},
  };
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  for (const Case& c : cases) {
    ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
      find_in(list, id)->core = c.core;
      find_in(list, id)->serverJar = c.jar;
      return {};
    }));
    EXPECT_EQ(cores::upgrade_instance(app, UpgradeInput{id, "1.21.4", std::nullopt, true}).error(), c.error) << c.jar;
  }
  EXPECT_EQ(test::read_file(srv / "paper-1.21.1.jar"), old_jar);
  EXPECT_EQ(stored().version, "1.21.1");
  // Here the path alone is enough to refuse: it lies outside the backup folder, and the test puts
  // no file there. A local rollback reports a missing file first.
  cores::change_upgrade_history([&](cores::UpgradeHistory& h) {
    h.entries.push_back({{id, "1.20.6", "1.21.1", "/tmp/elsewhere.jar", 5}});
  });
  EXPECT_EQ(cores::rollback_last_upgrade(app, id).error(), "이전 jar 파일의 경로가 형식이 맞지 않아요.");
}

class UpgradeHistoryList : public test::TempHomeTest {};

TEST_F(UpgradeHistoryList, EachServerSeesItsOwnNewestFirstAndTheFileKeepsTheLast100) {
  cores::change_upgrade_history([](cores::UpgradeHistory& h) {
    // 101 entries, one more than are kept. Server a gets the 50 odd numbers and 100, which makes
    // 51; b gets the 50 even ones from 0 to 98 and loses entry 0, the oldest, to the limit, which
    // leaves 49.
    for (uint64_t i = 0; i < 101; ++i) {
      bool a = i % 2 == 1 || i == 100;
      // Entry 100 takes the time 99, the same as entry 99, to set up a tie.
      h.entries.push_back({{a ? "a" : "b", "1", "2", "/p" + std::to_string(i), i == 100 ? 99 : i}});
    }
  });
  auto a = cores::list_upgrade_history("a").value();
  ASSERT_EQ(a.size(), 51u);
  EXPECT_EQ(a[0].previousJar, "/p99") << "same time: stored order";
  EXPECT_EQ(a[1].previousJar, "/p100");
  auto b = cores::list_upgrade_history("b").value();
  ASSERT_EQ(b.size(), 49u) << "the oldest entry is gone";
  EXPECT_EQ(b.front().previousJar, "/p98");
  EXPECT_EQ(b.back().previousJar, "/p2");
  // Server ids are compared with their letter case.
  EXPECT_TRUE(cores::list_upgrade_history("A").value().empty());
}

TEST_F(UpgradeHistoryList, AnEntryWithoutAKeyOrWithABadTimeMakesTheFileEmpty) {
  fs::path file = *cores::upgrade_history_path();
  // A missing previousJar, a negative time and a time with a fraction. One bad entry is enough to
  // make the list empty.
  for (std::string bad : {R"([{"serverId":"a","fromVersion":"1","toVersion":"2","createdAt":1}])",
                          R"([{"serverId":"a","fromVersion":"1","toVersion":"2","previousJar":"/p","createdAt":-1}])",
                          R"([{"serverId":"a","fromVersion":"1","toVersion":"2","previousJar":"/p","createdAt":1.5}])"}) {
    test::write_file(file, bad);
    EXPECT_TRUE(cores::list_upgrade_history("a").value().empty()) << bad;
  }
  test::write_file(file, R"([{"serverId":"a","fromVersion":"1","toVersion":"2","previousJar":"/p","createdAt":1,"x":0}])");
  EXPECT_EQ(cores::list_upgrade_history("a").value().size(), 1u) << "unknown keys are ignored";
}

}  // namespace
}  // namespace ov
