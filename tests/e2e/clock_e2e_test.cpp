// Backups through a wall clock that jumps: the program runs under Debian's
// libfaketime, its wall clock moved by a file the test writes while its
// steady clock runs on untouched.
#include <gtest/gtest.h>

#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "core/helpers.hpp"
#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "servers/server_fixtures.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;
using test::window;
using test::write_file;

constexpr const char* kFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
constexpr uint64_t kDay = 86400;

class ClockJumps : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(fs::exists(kFaketime)) << "tools/debian-packages.txt installs faketime";
    set_clock("+0");
    server = test::local_server(home() / "servers", "s1", "");
    test::register_servers({server});
    write_file(fs::path(server.path) / "world" / "level.dat", "level");
    write_file(fs::path(server.path) / "world" / "region" / "r.0.0.mca", std::string(20000, 'r'));
  }
  // libfaketime's forms: "+1d" and "-1h" from the real clock, or a frozen
  // "YYYY-MM-DD hh:mm:ss"
  void set_clock(const std::string& text) { write_file(clock_file(), text + "\n"); }
  fs::path clock_file() const { return home() / "clock.txt"; }
  std::vector<std::pair<std::string, std::string>> faked() const {
    return {{"LD_PRELOAD", kFaketime},
            {"FAKETIME_TIMESTAMP_FILE", clock_file().string()},
            {"FAKETIME_NO_CACHE", "1"},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
  }
  void keep_days(uint32_t days) { write_file(app_dir() / "settings.json", Json{{"keepBackupDays", days}}.dump()); }
  fs::path backups() const { return app_dir() / "server-data" / "s1" / "backups"; }
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (const BackupFile& row : list_backup_files(backups())) names.push_back(row.fileName);
    return names;
  }
  static std::string made(const Json& reply) {
    EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    return reply.contains("ok") ? reply["ok"].value("fileName", std::string()) : std::string();
  }

  ServerInstance server;
};

// keepBackupDays 1: backups a second apart, then more with the clock a day
// ahead in the same run. The wall clock alone would find the first ones a
// day old; the steady clock vouches for a few seconds.
TEST_F(ClockJumps, BackupsMadeWithTheClockAheadPruneNoneARightClockKeeps) {
  keep_days(1);
  test::LiveCall backend({}, faked());
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(made(backend.run(window("create_backup", {{"id", "s1"}, {"note", ""}}))));
  set_clock("+" + std::to_string(kDay + 10));
  names.push_back(made(backend.run(window("create_backup", {{"id", "s1"}, {"note", ""}}))));
  auto ahead = backup_row(names.back(), 0);
  ASSERT_TRUE(ahead);
  EXPECT_GE(ahead->createdAt, unix_time_secs() + kDay) << "named by the clock as it reads";
  std::vector<std::string> sorted = listed();
  EXPECT_EQ(sorted.size(), 7u);
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(backups() / name)) << name;

  // the clock right again: the one named ahead counts from now
  set_clock("+0");
  names.push_back(made(backend.run(window("create_backup", {{"id", "s1"}, {"note", ""}}))));
  EXPECT_EQ(listed().size(), 8u);
}

// A start with the clock ahead prunes what the right clock prunes: ages count
// from the server's newest backup.
TEST_F(ClockJumps, AStartWithTheClockAheadPrunesWhatTheRightClockDoes) {
  struct Case {
    const char* clock;
    uint32_t days;
  };
  for (Case c : {Case{"+8d", 7}, Case{"+31d", 30}}) {
    SCOPED_TRACE(c.clock);
    keep_days(c.days);
    fs::remove_all(backups());
    uint64_t now = unix_time_secs();
    std::vector<std::string> fresh;
    for (uint64_t i = 0; i < 7; ++i) {
      fresh.push_back(backup_file_name(now - i * 3600, "자동"));
      write_file(backups() / fresh.back(), "z");
    }
    std::string stale = backup_file_name(now - (c.days + 1) * kDay, "자동");
    write_file(backups() / stale, "z");
    set_clock(c.clock);
    auto run = test::call(home() / "calls", {test::executor("list_instances")}, std::chrono::seconds(60), faked());
    ASSERT_EQ(run.replies().size(), 1u) << run.err;
    EXPECT_EQ(listed(), fresh) << "past its days by the right clock: " << stale;
  }
}

// Two backups whose names meet once the clock is set back an hour are both
// kept, whole: the later takes the next free second.
TEST_F(ClockJumps, AClockSetBackNamesNoBackupOverAnother) {
  keep_days(0);
  set_clock("2030-01-01 01:00:00");
  test::LiveCall backend({}, faked());
  std::string first = made(backend.run(window("create_backup", {{"id", "s1"}, {"note", "밤"}})));
  set_clock("2030-01-01 00:00:00");
  std::string earlier = made(backend.run(window("create_backup", {{"id", "s1"}, {"note", "밤"}})));
  write_file(fs::path(server.path) / "world" / "level.dat", "changed");
  set_clock("2030-01-01 01:00:00");
  std::string again = made(backend.run(window("create_backup", {{"id", "s1"}, {"note", "밤"}})));
  ASSERT_TRUE(backup_row(first, 0) && backup_row(earlier, 0) && backup_row(again, 0));
  EXPECT_EQ(backup_row(earlier, 0)->createdAt + 3600, backup_row(first, 0)->createdAt);
  EXPECT_EQ(backup_row(again, 0)->createdAt, backup_row(first, 0)->createdAt + 1);
  EXPECT_EQ(listed(), (std::vector<std::string>{again, first, earlier}));
  for (const std::string& name : {first, earlier, again}) {
    std::string said;
    EXPECT_TRUE(test::unzip_tests_clean(backups() / name, &said)) << name << ": " << said;
  }
  EXPECT_EQ(test::python_zip_view(backups() / first, true).bad, "");
}

}  // namespace
}  // namespace ov
