// An add-on put over the installed one on a disk that fills up (a small
// tmpfs) or fails its writes or its renames (the FUSE stand-in): directly on
// a stopped server, and through the queue a running server fills, its
// folder on another disk than the data folder. Each says why in the app's
// words, the installed jar stays whole where it was with no rollback entry
// made of it, and the next start after a failed queued install says so and
// tries again.
#include <gtest/gtest.h>

#include <cstring>

#include "addons/addon_adding.hpp"
#include "addons/pending_queue.hpp"
#include "core/working_folders.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "support/fuse_disk.hpp"
#include "support/noise.hpp"
#include "support/small_disk.hpp"
#include "support/working_folder.hpp"

namespace ov::addons {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

enum class Disk { Full, FailingWrites, FailingRenames };

struct DiskWay {
  Disk disk;
  std::string reason;  // what the install says after its sentence
};
const char* name_of(Disk disk) {
  return disk == Disk::Full ? "FullTmpfs" : disk == Disk::FailingWrites ? "FailingFuse" : "FailingRenames";
}
void PrintTo(const DiskWay& way, std::ostream* out) { *out << name_of(way.disk); }

class AddonDisks : public test::LocalServerTest, public ::testing::WithParamInterface<DiskWay> {
 protected:
  test::SmallDisk small;
  test::FuseDisk fuse;
  fs::path root;  // the servers' folder, on the disk of the case
  const std::string v1 = test::noise(300 * 1024, 1), v2 = test::noise(2500 * 1024, 2);
  fs::path picked;

  void SetUp() override {
    LocalServerTest::SetUp();
    root = home() / "disk";
    bool mounted = GetParam().disk == Disk::Full ? small.mount(root, "2m") : fuse.mount(root);
    if (!mounted) GTEST_SKIP() << "no such disk can be mounted here: " << std::strerror(errno);
    picked = home() / "Downloads" / "Essentials.jar";
    write_file(picked, v2);
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    fuse.unmount();
  }
  // A server of its own for each case: an alert repeated within a minute
  // for one server id is dropped, and the cases share a process.
  std::string id() const { return name_of(GetParam().disk); }
  ServerInstance server() {
    ServerInstance s = test::local_server(root, id(), "boot\ndone\n");
    folders.push_back(s.path);
    test::register_servers({s});
    write_file(plugins(s) / "Essentials.jar", v1);
    return s;
  }
  static fs::path plugins(const ServerInstance& s) { return fs::path(s.path) / "plugins"; }
  // From now on the disk refuses what the copy needs.
  void break_disk() {
    if (GetParam().disk == Disk::FailingWrites) fuse.fail("fail-write", std::string(kWorkingPrefix) + "/", EIO);
    if (GetParam().disk == Disk::FailingRenames) fuse.fail("fail-rename", std::string(kWorkingPrefix) + "/", EIO);
  }
  void mend_disk() {
    if (GetParam().disk == Disk::Full) ASSERT_TRUE(small.grow("16m"));
    else fuse.lift(GetParam().disk == Disk::FailingWrites ? "fail-write" : "fail-rename");
  }
  fs::path restore() const { return app_dir() / "server-data" / id() / "restore" / "addons"; }
  Result<AddonAddResult> add() { return add_addon_files(app, Caller::window(), id(), {picked.string()}); }
  void expect_installed_as_it_was(const ServerInstance& s) {
    EXPECT_EQ(read_file(plugins(s) / "Essentials.jar"), v1) << "the installed jar is whole";
    EXPECT_EQ(test::names_in(plugins(s)), std::vector<std::string>{"Essentials.jar"}) << "no working copy is left";
    EXPECT_EQ(test::names_in(app_dir() / "working-jobs"), std::vector<std::string>{});
    EXPECT_EQ(test::names_in(restore()), std::vector<std::string>{}) << "no rollback entry of the jar in place";
  }
};

TEST_P(AddonDisks, AFailedInstallLeavesTheInstalledAddOnAsItWas) {
  ServerInstance s = server();
  break_disk();
  auto added = add();
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "Essentials.jar을(를) 설치할 수 없어요: " + GetParam().reason);
  expect_installed_as_it_was(s);

  mend_disk();
  added = add();
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->added, std::vector<std::string>{"Essentials.jar"});
  EXPECT_EQ(read_file(plugins(s) / "Essentials.jar"), v2);
}

TEST_P(AddonDisks, AQueuedInstallThatFailsAtStartSaysSoAndLeavesTheOldJar) {
  ServerInstance s = server();
  ASSERT_TRUE(start_instance(app, Road::Window, id()));
  ASSERT_TRUE(ready(id()));
  auto added = add();
  ASSERT_TRUE(added) << added.error();
  ASSERT_EQ(added->queued, std::vector<std::string>{"Essentials.jar"});
  ASSERT_TRUE(stop_instance(app, id()));
  ASSERT_TRUE(test::eventually([&] { return !running(id()); }, std::chrono::seconds(10)));

  break_disk();
  auto started = start_instance(app, Road::Window, id());
  ASSERT_TRUE(started) << started.error() << ": what waits never stops a start";
  EXPECT_TRUE(events.wait("server-alert", "대기하던 업데이트 1개를 적용하지 못했어요: Essentials (" + GetParam().reason + ")"))
      << "the owner is told";
  EXPECT_EQ(events.count("server-alert", "개를 적용했어요"), 0u);
  expect_installed_as_it_was(s);
  EXPECT_EQ(list_pending_addons(id())->size(), 1u) << "it waits for the next start";
  ASSERT_TRUE(ready(id()));
  ASSERT_TRUE(stop_instance(app, id()));
  ASSERT_TRUE(test::eventually([&] { return !running(id()); }, std::chrono::seconds(10)));

  mend_disk();
  ASSERT_TRUE(start_instance(app, Road::Window, id()));
  EXPECT_TRUE(events.wait("server-alert", "대기하던 업데이트 1개를 적용했어요: Essentials"));
  EXPECT_EQ(read_file(plugins(s) / "Essentials.jar"), v2);
  EXPECT_TRUE(list_pending_addons(id())->empty());
  std::vector<std::string> kept = test::names_in(restore());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(restore() / kept[0]), v1) << "kept for a rollback";
}

INSTANTIATE_TEST_SUITE_P(Disks, AddonDisks,
                         ::testing::Values(DiskWay{Disk::Full, "디스크 공간이 부족해요."},
                                           DiskWay{Disk::FailingWrites, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"},
                                           DiskWay{Disk::FailingRenames, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"}),
                         [](const auto& info) { return name_of(info.param.disk); });

}  // namespace
}  // namespace ov::addons
