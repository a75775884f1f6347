// A core upgrade on a server disk that is full (a small tmpfs out of bytes
// or out of inodes) or that fails the copy's write, its working folder or
// its rename (the FUSE stand-in), the data folder on another disk: the
// reply says what failed and never that the old core was put back, whose
// server.jar is byte for byte as before; nothing is left behind in either
// place, the history has nothing to undo, the server starts; and once the
// disk is mended the same upgrade goes through.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/working_folders.hpp"
#include "cores/publisher_fakes.hpp"
#include "cores/upgrade.hpp"
#include "cores/upgrade_history.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "support/fuse_disk.hpp"
#include "support/noise.hpp"
#include "support/small_disk.hpp"
#include "support/working_folder.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;

enum class Disk { Tmpfs, Fuse };

struct DiskWay {
  const char* name;
  Disk disk;
  std::string mount_size;             // the tmpfs's options
  std::function<void(test::SmallDisk&, test::FuseDisk&)> break_it;
  std::function<void(test::SmallDisk&, test::FuseDisk&)> mend_it;
  std::string reason;  // what the reply says after its sentence
};
void PrintTo(const DiskWay& way, std::ostream* out) { *out << way.name; }

const std::string kWorking(kWorkingPrefix);

const DiskWay kWays[] = {
    {"FullOfBytes", Disk::Tmpfs, "4m", [](auto& small, auto&) { ASSERT_TRUE(small.leave_only(0)); },
     [](auto& small, auto&) { fs::remove(small.path() / "filler"); }, "디스크 공간이 부족해요."},
    {"FullOfInodes", Disk::Tmpfs, "16m,nr_inodes=64", [](auto& small, auto&) { ASSERT_TRUE(small.use_all_inodes()); },
     [](auto& small, auto&) {
       for (const std::string& name : test::names_in(small.path()))
         if (name.starts_with("inode-")) fs::remove(small.path() / name);
     },
     "디스크 공간이 부족해요."},
    {"FailingWrites", Disk::Fuse, "", [](auto&, auto& fuse) { fuse.fail("fail-write", kWorking + "/", EIO); },
     [](auto&, auto& fuse) { fuse.lift("fail-write"); }, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"},
    {"FailingWorkingFolder", Disk::Fuse, "", [](auto&, auto& fuse) { fuse.fail("fail-mkdir", kWorking, EACCES); },
     [](auto&, auto& fuse) { fuse.lift("fail-mkdir"); }, "접근 권한이 없어요. (Permission denied)"},
    {"FailingRename", Disk::Fuse, "", [](auto&, auto& fuse) { fuse.fail("fail-rename", kWorking + "/", EROFS); },
     [](auto&, auto& fuse) { fuse.lift("fail-rename"); }, "읽기 전용 디스크라 쓸 수 없어요. (Read-only file system)"},
};

class UpgradeDisks : public test::LocalServerTest, public ::testing::WithParamInterface<DiskWay> {
 protected:
  test::SmallDisk small;
  test::FuseDisk fuse;
  test::Publishers publishers;
  const std::string old_jar = test::noise(600 * 1024, 7);
  const std::string new_jar = test::paperclip_jar("1.21.4");
  ServerInstance server;

  void SetUp() override {
    LocalServerTest::SetUp();
    fs::path root = home() / "disk";
    bool mounted = GetParam().disk == Disk::Tmpfs ? small.mount(root, GetParam().mount_size) : fuse.mount(root);
    if (!mounted) GTEST_SKIP() << "no such disk can be mounted here: " << std::strerror(errno);
    server = test::local_server(root, "s1", "boot\ndone\n");
    folders.push_back(server.path);
    test::register_servers({server});
    test::write_file(folder() / "server.jar", old_jar);
    publishers.paper("1.21.4", new_jar);
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    fuse.unmount();
  }
  fs::path folder() const { return server.path; }
  fs::path archive() const { return app_dir() / "server-data" / "s1" / "upgrade"; }
  Result<UpgradeHistoryEntry> upgrade() {
    return cores::upgrade_instance(app, UpgradeInput{"s1", "1.21.4", std::nullopt, true});
  }
  void starts_and_stops() {
    auto started = start_instance(app, Road::Window, "s1");
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(ready("s1"));
    ASSERT_TRUE(stop_instance(app, "s1"));
    ASSERT_TRUE(test::eventually([&] { return !running("s1"); }, 10s));
  }
};

TEST_P(UpgradeDisks, AFailedSwapSaysWhatFailedAndLeavesTheOldCoreInItsPlace) {
  const std::vector<std::string> before = test::names_in(folder());
  GetParam().break_it(small, fuse);
  auto upgraded = upgrade();
  ASSERT_FALSE(upgraded);
  EXPECT_EQ(upgraded.error(), "새 jar 파일을 넣지 못해 기존 파일을 그대로 두었어요: " + GetParam().reason);
  EXPECT_EQ(upgraded.error().find("복원했어요"), std::string::npos) << "nothing was moved, so nothing was put back";
  GetParam().mend_it(small, fuse);

  EXPECT_EQ(read_file(folder() / "server.jar"), old_jar) << "byte for byte as before";
  EXPECT_EQ(test::names_in(folder()), before) << "no working copy is left beside it";
  EXPECT_EQ(test::names_in(archive()), std::vector<std::string>{}) << "no kept copy nor download is left";
  EXPECT_EQ(test::names_in(app_dir() / "working-jobs"), std::vector<std::string>{});
  EXPECT_EQ(find_instance("s1")->version, "1.21.1");
  EXPECT_TRUE(cores::list_upgrade_history("s1")->empty());
  EXPECT_EQ(cores::rollback_last_upgrade(app, "s1").error(), "복원할 업그레이드 기록이 없어요.");
  starts_and_stops();

  auto again = upgrade();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read_file(folder() / "server.jar"), new_jar);
  EXPECT_EQ(read_file(again->previousJar), old_jar) << "kept where a rollback finds it";
  EXPECT_EQ(cores::list_upgrade_history("s1").value(), std::vector<UpgradeHistoryEntry>{*again});
  EXPECT_EQ(test::names_in(archive()), std::vector<std::string>{fs::path(again->previousJar).filename()});
}

// The way back on the same disk: the newer core stays in its place until
// the kept one takes its name, and the kept one stays where a second try
// finds it.
TEST_P(UpgradeDisks, AFailedRollbackLeavesTheNewerCoreAndTheKeptOne) {
  auto upgraded = upgrade();
  ASSERT_TRUE(upgraded) << upgraded.error();
  const std::vector<std::string> before = test::names_in(folder());
  GetParam().break_it(small, fuse);
  auto undone = cores::rollback_last_upgrade(app, "s1");
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error(), "이전 jar 파일을 복원할 수 없어요: " + GetParam().reason);
  GetParam().mend_it(small, fuse);
  EXPECT_EQ(read_file(folder() / "server.jar"), new_jar);
  EXPECT_EQ(test::names_in(folder()), before);
  EXPECT_EQ(test::names_in(archive()), std::vector<std::string>{fs::path(upgraded->previousJar).filename()})
      << "the kept core waits for the next try, and no copy of the newer one is left";
  EXPECT_EQ(find_instance("s1")->version, "1.21.4");

  ASSERT_TRUE(cores::rollback_last_upgrade(app, "s1"));
  EXPECT_EQ(read_file(folder() / "server.jar"), old_jar);
  EXPECT_EQ(find_instance("s1")->version, "1.21.1");
  starts_and_stops();
}

INSTANTIATE_TEST_SUITE_P(Disks, UpgradeDisks, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov
