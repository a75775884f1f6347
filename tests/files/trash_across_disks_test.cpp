// The file trash of a server whose folder lies on another disk than the
// app's data, where the item is copied across and its source then removed:
// a disk that fails that removal part-way (a file, every file, a folder)
// gets the item back whole where it was and nothing in the trash; only
// where the put-back fails too do both stay, and the reply says which is
// where. A disk that would refuse the removal is found before anything is
// copied.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "backups/backup_fixtures.hpp"
#include "core/working_folders.hpp"
#include "files/file_trash.hpp"
#include "files/outcome.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/trash.hpp"
#include "support/fuse_disk.hpp"
#include "support/noise.hpp"
#include "support/temp_home.hpp"
#include "support/working_folder.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::outcome;
using test::read_file;
using test::write_file;

constexpr std::string_view kIoError = "디스크에서 읽거나 쓰지 못했어요. (Input/output error)";

class TrashAcrossDisks : public test::LocalServerTest {
 protected:
  test::FuseDisk disk;
  ServerInstance server;
  fs::path folder, world, trash;
  std::map<std::string, std::string> before;

  void SetUp() override {
    LocalServerTest::SetUp();
    if (!disk.mount(home() / "disk")) GTEST_SKIP() << "no FUSE mount here";
    server = test::local_server(disk.path(), "s1", "");
    test::register_servers({server});
    folder = server.path;
    world = folder / "world";
    trash = *server_trash_dir("s1");
    write_file(world / "level.dat", "level");
    for (int i = 0; i < 5; ++i)
      write_file(world / "region" / ("r." + std::to_string(i) + ".mca"), test::noise(64 * 1024, i));
    write_file(world / "data" / "deep" / "map_0.dat", "map");
    fs::create_symlink("region/r.0.mca", world / "latest");
    before = test::folder_files(world);
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    disk.unmount();
  }
  std::vector<std::string> working_names() { return test::entries_named(disk.path(), kWorkingPrefix); }
};

// The removal of the source stops at a file, at every file, at a folder of
// it or at the folder itself, or a trashed file cannot be removed: what had
// gone comes back from the copy, the copy goes, and "not moved" is true.
TEST_F(TrashAcrossDisks, ASourceThatCannotBeRemovedWholeIsPutBackWholeAndNothingIsInTheTrash) {
  struct Case {
    const char* rule;
    const char* prefix;
    int error;
    const char* path;
    std::string reason;
  } cases[] = {
      {"fail-unlink", "r.3", EIO, "world", std::string(kIoError)},
      {"fail-unlink", "*", EIO, "world", std::string(kIoError)},
      {"fail-rmdir", "region", EBUSY, "world", "다른 곳에서 쓰고 있어서 바꿀 수 없어요. (Device or resource busy)"},
      {"fail-rmdir", "deep", EIO, "world", std::string(kIoError)},
      {"fail-rmdir", "world", EACCES, "world", "접근 권한이 없어요. (Permission denied)"},
      {"fail-unlink", "level.dat", EIO, "world/level.dat", std::string(kIoError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.prefix);
    disk.fail(c.rule, c.prefix, c.error);
    EXPECT_EQ(outcome(trash_server_path(app, "s1", c.path)), "휴지통으로 이동할 수 없어요: " + c.reason);
    disk.lift(c.rule);
    EXPECT_EQ(test::folder_files(world), before) << "the item is whole where it was";
    EXPECT_EQ(fs::read_symlink(world / "latest"), "region/r.0.mca");
    EXPECT_TRUE(list_server_trash(app, "s1")->empty());
    EXPECT_EQ(test::names_in(trash), std::vector<std::string>{"목록.json"}) << "no copy is left";
    EXPECT_EQ(read_file(trash / "목록.json"), "{}");
    EXPECT_EQ(working_names(), std::vector<std::string>{});
  }
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world")), "ok") << "the same move, on a disk that removes";
  EXPECT_FALSE(fs::exists(world));
  auto rows = list_server_trash(app, "s1");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(test::folder_files(trash / rows->front().stored), before);
}

// The removal stops and the put-back cannot write either: the reply says
// that the whole copy is in the trash and part of the item where it was; the
// trash lists the copy with the place it came from, every file left in place
// is one of the item's own, whole, and no working file stays.
TEST_F(TrashAcrossDisks, WhereThePutBackFailsTooTheReplySaysWhatIsWhere) {
  disk.fail("fail-rmdir", "region", EIO);  // every region file goes before the folder's removal fails
  disk.fail("fail-write", "*", ENOSPC);
  EXPECT_EQ(outcome(trash_server_path(app, "s1", "world")),
            "휴지통에 온전한 사본이 있고 원래 자리에는 옮기다 남은 일부가 있어요: " + std::string(kIoError) +
                " 디스크 공간이 부족해요.");
  disk.lift("fail-write");
  disk.lift("fail-rmdir");
  auto rows = list_server_trash(app, "s1");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().cameFrom, "world");
  EXPECT_EQ(test::folder_files(trash / rows->front().stored), before) << "the copy is whole";
  EXPECT_FALSE(fs::exists(world / "region" / "r.0.mca"));
  const fs::path copy = trash / rows->front().stored;
  for (const auto& entry : fs::recursive_directory_iterator(world)) {
    fs::path relative = entry.path().lexically_relative(world);
    if (entry.is_symlink()) {
      EXPECT_TRUE(fs::is_symlink(copy / relative)) << relative;
    } else if (entry.is_regular_file()) {
      EXPECT_EQ(read_file(entry.path()), read_file(copy / relative)) << relative;
    }
  }
  EXPECT_EQ(working_names(), std::vector<std::string>{});
}

// The trash's own disk fails to remove part of an item coming back from it
// and the put-back cannot write there: the item is whole at its place, and
// the reply says that part of it stays in the trash too.
TEST_F(TrashAcrossDisks, ARestoreWhoseTrashCopyCannotGoSaysWhatIsWhere) {
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world")), "ok");
  std::string stored = list_server_trash(app, "s1")->front().stored;
  test::FuseDisk trash_disk;
  fs::path kept = home() / "kept-trash";
  fs::rename(trash, kept);
  ASSERT_TRUE(trash_disk.mount(trash));
  fs::copy(kept, trash, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  trash_disk.fail("fail-rmdir", "region", EIO);
  trash_disk.fail("fail-write", "*", ENOSPC);
  EXPECT_EQ(outcome(restore_server_trash(app, "s1", stored)),
            "원래 자리에 온전히 돌아왔지만 휴지통에도 옮기다 남은 일부가 있어요: " + std::string(kIoError) +
                " 디스크 공간이 부족해요.");
  EXPECT_EQ(test::folder_files(world), before);
  EXPECT_TRUE(fs::exists(trash / stored)) << "what stayed in the trash still lists";
  trash_disk.lift("fail-write");
  trash_disk.lift("fail-rmdir");
  trash_disk.unmount();
}

// A server folder on a read-only disk: the move is refused for that reason
// before anything is copied (the trash's disk, which would refuse the copy
// for want of room, is never written), and nothing changes.
TEST_F(TrashAcrossDisks, ADiskThatWouldRefuseTheRemovalIsFoundBeforeAnythingIsCopied) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
  test::FuseDisk trash_disk;
  ASSERT_TRUE(trash_disk.mount(trash));
  trash_disk.fail("fail-write", "r.", ENOSPC);
  fs::path read_only = home() / "read-only";
  fs::create_directories(read_only);
  ASSERT_EQ(::mount(folder.c_str(), read_only.c_str(), nullptr, MS_BIND, nullptr), 0);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{read_only};
  ASSERT_EQ(::mount(nullptr, read_only.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  ServerInstance seen_read_only = server;
  seen_read_only.path = read_only.string();
  test::register_servers({seen_read_only});
  EXPECT_EQ(outcome(trash_server_path(app, "s1", "world")),
            "휴지통으로 이동할 수 없어요: 읽기 전용 디스크라 쓸 수 없어요. (Read-only file system)");
  EXPECT_EQ(test::folder_files(world), before);
  EXPECT_TRUE(list_server_trash(app, "s1")->empty());
  trash_disk.lift("fail-write");
}

}  // namespace
}  // namespace ov::files
