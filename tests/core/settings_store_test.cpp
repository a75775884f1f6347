#include "core/settings_store.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "core/atomic_file.hpp"
#include "core/bookmark_store.hpp"
#include "core/paths.hpp"
#include "json/json.hpp"
#include "servers/instance_store.hpp"
#include "servers/trash.hpp"
#include "support/fuse_disk.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::read_file;
using test::write_file;

class SettingsStoreTest : public test::TempHomeTest {
 protected:
  fs::path file() const { return app_dir() / "settings.json"; }
};

TEST_F(SettingsStoreTest, DefaultsWhenMissing) {
  AppSettings s = get_app_settings().value();
  EXPECT_EQ(s, AppSettings{});
  EXPECT_TRUE(s.openConsoleOnStart);
  EXPECT_EQ(s.defaultMemoryMib, 4096u);
  EXPECT_EQ(s.keepBackupDays, 30u);
  EXPECT_EQ(s.consoleLineLimit, 2000u);
  EXPECT_EQ(s.webPanelPort, 25566);
}

TEST_F(SettingsStoreTest, DefaultsAreWrittenPrettyInKeyOrder) {
  ASSERT_TRUE(save_app_settings(AppSettings{}));
  EXPECT_EQ(read_file(file()), read_file(OV_TEST_FIXTURES "/golden/default-settings.json"));
}

TEST_F(SettingsStoreTest, LoadingKeepsWhatTheFileSays) {
  struct Case {
    std::string text;
    AppSettings expected;
  };
  AppSettings panel_on;
  panel_on.webPanel = true;
  AppSettings old_port;
  old_port.webPanelPort = 25566;
  AppSettings other_port;
  other_port.webPanelPort = 25581;
  AppSettings keep_all;
  keep_all.keepBackupDays = 0;
  keep_all.openConsoleOnStart = false;
  Case cases[] = {
      {R"({"webPanel": true})", panel_on},
      {R"({"webPanelPort": 25580})", old_port},
      {R"({"webPanelPort": 25581})", other_port},
      {R"({"keepBackupDays": 0, "openConsoleOnStart": false, "unknown": [1]})", keep_all},
      {R"({"webPanel": true,)", AppSettings{}},
      {R"({"webPanelPort": 70000})", AppSettings{}},
      {R"({"webAccounts": [{"name": "a"}]})", AppSettings{}},
  };
  for (const auto& c : cases) {
    write_file(file(), c.text);
    EXPECT_EQ(load_app_settings().value(), c.expected) << c.text;
  }
}

// The web panel's switches are the window's own commands: a record sent back
// whole, by a browser or from before a switch, leaves them as they stand.
TEST_F(SettingsStoreTest, SetLeavesTheWebPanelAsItStands) {
  AppSettings stored;
  stored.webPanel = true;
  stored.webPanelPort = 25590;
  stored.webTunnel = true;
  ASSERT_TRUE(save_app_settings(stored));
  AppSettings given;  // the panel off, another port, the direct door open
  given.webPanelPort = 8080;
  given.webDirect = true;
  given.consoleLineLimit = 500;
  auto result = set_app_settings(given);
  ASSERT_TRUE(result) << result.error();
  for (const AppSettings& s : {*result, load_app_settings().value()}) {
    EXPECT_TRUE(s.webPanel);
    EXPECT_EQ(s.webPanelPort, 25590);
    EXPECT_TRUE(s.webTunnel);
    EXPECT_FALSE(s.webDirect);
    EXPECT_EQ(s.consoleLineLimit, 500u) << "the rest is taken";
  }
}

TEST_F(SettingsStoreTest, SetClampsAndNeverTakesAccounts) {
  AppSettings stored;
  stored.webAccounts = {{"kim", "$argon2id$v=19$secret", "관리자", {}}};
  ASSERT_TRUE(save_app_settings(stored));

  struct Case {
    uint32_t memory, keep, lines;
    uint32_t memory_stored, keep_stored, lines_stored;
  } cases[] = {
      {100, 5000, 50, 512, 3650, 200},
      {100000, 0, 50000, 65536, 0, 20000},
      {2048, 7, 1000, 2048, 7, 1000},
  };
  for (const auto& c : cases) {
    AppSettings given;
    given.defaultMemoryMib = c.memory;
    given.keepBackupDays = c.keep;
    given.consoleLineLimit = c.lines;
    given.webAccounts = {{"intruder", "x", "관리자", {}}};
    auto result = set_app_settings(given);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->defaultMemoryMib, c.memory_stored);
    EXPECT_EQ(result->keepBackupDays, c.keep_stored);
    EXPECT_EQ(result->consoleLineLimit, c.lines_stored);
    ASSERT_EQ(result->webAccounts.size(), 1u);
    EXPECT_EQ(result->webAccounts[0].name, "kim");
    EXPECT_EQ(result->webAccounts[0].hash, "") << "no result carries a hash";
    EXPECT_EQ(load_app_settings().value().webAccounts[0].hash, "$argon2id$v=19$secret");
  }
  EXPECT_EQ(get_app_settings().value().webAccounts[0].hash, "");
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  const std::string damaged = R"({"webAccounts": [{"name": "kim", "hash": "h", "role": "관리자"}], "webPanel": tru})";
  write_file(file(), damaged);
  ASSERT_TRUE(set_app_settings(AppSettings{}));
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(app_dir())) {
    if (entry.path().filename().string().starts_with("settings.json.bad-")) {
      ++copies;
      EXPECT_EQ(read_file(entry.path()), damaged);
    }
  }
  EXPECT_EQ(copies, 1);
  ASSERT_TRUE(set_app_settings(AppSettings{}));
  EXPECT_EQ(std::distance(fs::directory_iterator(app_dir()), fs::directory_iterator()), 2)
      << "a readable file is replaced without a copy";
}

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }

TEST_F(SettingsStoreTest, StoresAndTheirFolderAreTheOwnersAlone) {
  constexpr fs::perms kFile = fs::perms::owner_read | fs::perms::owner_write;
  ASSERT_TRUE(set_app_settings(AppSettings{}));
  EXPECT_EQ(mode_of(app_dir()), fs::perms::owner_all);
  EXPECT_EQ(mode_of(file()), kFile);
  ASSERT_TRUE(save_instances({}));
  ASSERT_TRUE(save_bookmarks({}));
  ASSERT_TRUE(save_instance_trash({}));
  ASSERT_TRUE(set_servers_root(home().string()));
  for (const char* store : {"instances.json", "bookmarks.json", "instance-trash.json", "servers-root.txt"})
    EXPECT_EQ(mode_of(app_dir() / store), kFile) << store;

  // What an older version left open is closed at the next save, and a copy
  // of an unreadable file (it may hold hashes) is closed too.
  fs::permissions(app_dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  write_file(file(), "{\"webPanel\": tru");
  fs::permissions(file(), kFile | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(set_app_settings(AppSettings{}));
  EXPECT_EQ(mode_of(app_dir()), fs::perms::owner_all);
  EXPECT_EQ(mode_of(file()), kFile);
  for (const auto& entry : fs::directory_iterator(app_dir()))
    EXPECT_EQ(mode_of(entry.path()), entry.is_directory() ? fs::perms::owner_all : kFile) << entry.path();

  // A file elsewhere keeps its own mode.
  fs::path elsewhere = home() / "shared.txt";
  write_file(elsewhere, "old");
  fs::permissions(elsewhere, kFile | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(elsewhere, "new"));
  EXPECT_EQ(mode_of(elsewhere), kFile | fs::perms::group_read);
}

TEST_F(SettingsStoreTest, AWriterKilledMidSaveLeavesAWholeFile) {
  AppSettings a, b;
  b.backupRoot = std::string(200000, 'x');  // a large file takes several writes
  b.webPanel = true;
  ASSERT_TRUE(save_app_settings(a));
  std::mt19937 random(42);
  for (int round = 0; round < 25; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)save_app_settings(i % 2 ? a : b);
    }
    usleep(1000 + random() % 20000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto text = read_file(file());
    auto read = json::parse_json<AppSettings>(text);
    ASSERT_TRUE(read) << "round " << round << ": " << read.error();
    EXPECT_TRUE(*read == a || *read == b);
  }
}

// A write that fails (a full disk, a rename the disk refuses) takes its
// temporary file away at once: it holds the new account's password hash.
TEST_F(SettingsStoreTest, AFailedWriteLeavesNoTemporaryFile) {
  test::FuseDisk disk;
  if (!disk.mount(data_home())) GTEST_SKIP() << "no FUSE mount here";
  ASSERT_TRUE(save_app_settings(AppSettings{}));
  std::string before = read_file(file());
  struct Case {
    std::string rule;
    int error;
    std::string said;
  };
  for (const Case& c : {Case{"fail-write", ENOSPC, "설정을 저장할 수 없어요: 디스크 공간이 부족해요."},
                        Case{"fail-rename", EIO, "설정을 저장할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)"}}) {
    SCOPED_TRACE(c.rule);
    disk.fail(c.rule, "settings.json", c.error);
    auto saved = update_app_settings([](AppSettings& s) -> Result<> {
      s.webAccounts = {{"kim", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", "관리자", {}}};
      return {};
    });
    disk.lift(c.rule);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.said);
    EXPECT_EQ(read_file(file()), before);
    for (const std::string& name : test::names_in(app_dir()))
      EXPECT_FALSE(name.starts_with("settings.json.tmp-")) << name;
  }
}

}  // namespace
}  // namespace ov
