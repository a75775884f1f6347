// One holder per data folder, and the running window's door on which a
// second start knocks.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov::platform {
namespace {

TEST(FolderHold, OneHolderAtATimeAndFreeOnceLetGo) {
  test::TempDir dir;
  {
    auto first = FolderHold::take(dir.path());
    ASSERT_TRUE(first) << first.error();
    // a second open of the lock file is a second holder, in this process too
    auto second = FolderHold::take(dir.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), EWOULDBLOCK);
  }
  EXPECT_TRUE(FolderHold::take(dir.path()));
  EXPECT_FALSE(FolderHold::take(dir.path() / "missing")) << "the folder is not made here";
}

TEST(FolderHold, ALinkInPlaceOfTheLockFileIsRefused) {
  test::TempDir dir;
  test::write_file(dir.path() / "elsewhere", "kept");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "app.lock");
  auto hold = FolderHold::take(dir.path());
  ASSERT_FALSE(hold);
  EXPECT_EQ(hold.error(), ELOOP);
  EXPECT_EQ(test::read_file(dir.path() / "elsewhere"), "kept");
}

TEST(WindowDoor, AKnockReachesTheWindowUntilItsDoorCloses) {
  test::TempDir dir;
  // the second folder's socket path is longer than an address holds
  fs::path deep = dir.path() / std::string(120, 'd');
  fs::create_directories(deep);
  for (const fs::path& folder : {dir.path(), deep}) {
    SCOPED_TRACE(folder.native().size());
    EXPECT_FALSE(knock_on_window(folder)) << "no window yet";
    std::atomic<int> knocks{0};
    {
      auto door = WindowDoor::open(folder, [&] { ++knocks; });
      ASSERT_TRUE(door) << door.error();
      EXPECT_TRUE(knock_on_window(folder));
      EXPECT_TRUE(knock_on_window(folder));
      EXPECT_EQ(knocks.load(), 2);
    }
    EXPECT_FALSE(knock_on_window(folder)) << "the door went with its window";
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "window.sock")));
  }
}

TEST(WindowDoor, ASocketADeadRunLeftIsReplaced) {
  test::TempDir dir;
  std::atomic<int> knocks{0};
  // as a killed run leaves it: the socket file stays, nobody listens
  ASSERT_EQ(::mknod((dir.path() / "window.sock").c_str(), S_IFSOCK | 0600, 0), 0);
  EXPECT_FALSE(knock_on_window(dir.path()));
  auto door = WindowDoor::open(dir.path(), [&] { ++knocks; });
  ASSERT_TRUE(door) << door.error();
  EXPECT_TRUE(knock_on_window(dir.path()));
  EXPECT_EQ(knocks.load(), 1);
}

}  // namespace
}  // namespace ov::platform
