// Resolving paths inside a local server folder on a real file system, and
// opening beneath it when a link is swapped in after the check.
#include "files/local_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/odd_files.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

// Builds a small server folder in a temp dir, with links leading elsewhere inside, to places
// outside and to nothing, and checks what resolving and opening do with them. A path text first
// goes through LocalFolder, which yields an item holding the path inside the folder; opening it,
// or calling the platform functions with the folder's descriptor, is a second step that must
// refuse links by itself. gtest makes a new fixture and runs SetUp for each test, so a test may
// rename or replace parts of the tree.
class LocalFolderTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so dir has to stay above the two paths
  // built from it.
  test::TempDir dir;
  fs::path server = dir.path() / "srv";
  fs::path outside = dir.path() / "outside";
  void SetUp() override {
    fs::create_directories(server / "world" / "region");
    fs::create_directories(server / "logs");
    fs::create_directories(outside);
    test::write_file(outside / "secret.txt", "secret");
    test::write_file(server / "logs" / "2026-01-01.log", "log");
    test::write_file(server / "server.properties", "motd=x\n");
    fs::create_directory_symlink(outside, server / "escape");
    fs::create_symlink("logs/2026-01-01.log", server / "current.log");
    fs::create_symlink("missing-target", server / "dangling");
    // a sibling whose name starts with the server folder's
    fs::create_directories(dir.path() / "srv2");
    // The target's full path begins with the same characters as the server folder's, "srv2"
    // against "srv", so a check by plain text prefix would take it for inside.
    fs::create_directory_symlink("../srv2", server / "sibling");
  }
  std::string resolved(bool fresh, std::string_view text) {
    auto folder = LocalFolder::open(server);
    EXPECT_TRUE(folder) << folder.error();
    auto item = fresh ? folder->fresh(text) : folder->existing(text);
    if (!item) return item.error() == PathError::Outside ? "Outside" : item.error() == PathError::BadForm ? "BadForm" : "NotFound";
    // The suffix lets a table row tell a fresh name that is free, "world/new.txt (new)", from one
    // already taken, "logs".
    return item->inside + (item->exists ? "" : " (new)");
  }
};

TEST_F(LocalFolderTest, ExistingAndNewItemsResolveInsideTheFolderOnly) {
  struct Case {
    bool fresh;
    std::string text, want;
  } cases[] = {
      {false, "server.properties", "server.properties"},
      {false, "\\world\\region\\", "world/region"},
      {false, "current.log", "logs/2026-01-01.log"},
      {false, "escape", "Outside"},
      {false, "escape/secret.txt", "Outside"},
      {false, "sibling", "Outside"},
      {false, "../outside/secret.txt", "Outside"},
      {false, "dangling", "NotFound"},
      {false, "nothing.txt", "NotFound"},
      {false, "server.properties/x", "NotFound"},
      {false, "", "BadForm"},
      {true, "world/new.txt", "world/new.txt (new)"},
      {true, "newdir/file.txt", "NotFound"},
      {true, "dangling", "NotFound"},
      {true, "escape/new.txt", "Outside"},
      {true, "logs", "logs"},
      {true, "..", "Outside"},
  };
  // A new item needs a parent folder that exists, so "newdir/file.txt" is NotFound. A link to
  // nothing does not count as a free name either: "dangling" is NotFound with fresh too.
  for (const Case& c : cases) EXPECT_EQ(resolved(c.fresh, c.text), c.want) << c.text;
}

TEST_F(LocalFolderTest, TheEntryOfALinkIsTheLinkItself) {
  auto folder = LocalFolder::open(server);
  ASSERT_TRUE(folder);
  // The last part is left unfollowed here, while existing() gives "logs/2026-01-01.log" for the
  // same text.
  EXPECT_EQ(folder->entry("current.log")->inside, "current.log");
  EXPECT_EQ(folder->entry("sibling/x").error(), PathError::NotFound);
}

TEST_F(LocalFolderTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  auto folder = LocalFolder::open(server);
  ASSERT_TRUE(folder);
  auto item = folder->existing("world/region");
  ASSERT_TRUE(item);
  // between the check and the open, "world" becomes a link to outside
  fs::rename(server / "world", server / "world-old");
  fs::create_directory_symlink(outside, server / "world");
  // With region made behind the link, "world/region" would open if the link were followed, so the
  // failure below comes from a refusal and not from an absent folder.
  fs::create_directories(outside / "region");
  auto fd = folder->open_item(*item, O_RDONLY | O_DIRECTORY);
  ASSERT_FALSE(fd);
  EXPECT_TRUE(left_the_folder(fd.error())) << fd.error();

  // The walk is called directly, so its errors can be pinned exactly: ELOOP for a link on the way,
  // EXDEV for a path that climbs out.
  auto walked = platform::open_beneath_walk(folder->fd(), "world/region", O_RDONLY | O_DIRECTORY);
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error(), ELOOP);
  EXPECT_EQ(platform::open_beneath_walk(folder->fd(), "../outside", O_RDONLY).error(), EXDEV);
  auto direct = platform::open_beneath(folder->fd(), "world-old/region", O_RDONLY | O_DIRECTORY);
  EXPECT_TRUE(direct);
  auto file = platform::open_beneath_walk(folder->fd(), "server.properties", O_RDONLY);
  ASSERT_TRUE(file);
  char buffer[4];
  EXPECT_EQ(::read(file->get(), buffer, 4), 4);
}

// A file opened to be read is a regular file, found without waiting on
// anything else and without a link on the way; reads then block as usual.
TEST_F(LocalFolderTest, AFileIsOpenedToReadOnlyWhenItIsOneAndNeverWaitedOn) {
  // Opening a pipe to read without O_NONBLOCK waits for a writer, and none comes here, so a
  // blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((server / "pipe.log").c_str(), 0644), 0);
  ASSERT_EQ(::mknod((server / "socket").c_str(), S_IFSOCK | 0644, 0), 0);
  fs::create_symlink(server / "pipe.log", server / "pipe-link.log");
  auto folder = LocalFolder::open(server);
  ASSERT_TRUE(folder) << folder.error();
  struct Case {
    std::string rel;
    int error;  // 0: opened
  } cases[] = {{"server.properties", 0},  {"logs/2026-01-01.log", 0}, {"logs", EISDIR},
               {"pipe.log", ENXIO},       {"socket", ENXIO},          {"current.log", ELOOP},
               {"pipe-link.log", ELOOP},  {"missing.txt", ENOENT}};
  for (bool beneath : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rel + (beneath ? " beneath" : " at"));
      struct stat st {};
      auto fd = beneath ? platform::open_file_beneath(folder->fd(), c.rel, &st)
                        : platform::open_file_at(folder->fd(), c.rel.c_str(), false, &st);
      if (c.error) {
        ASSERT_FALSE(fd);
        EXPECT_EQ(fd.error(), c.error);
        continue;
      }
      ASSERT_TRUE(fd) << fd.error();
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << "reads block again";
    }
  }
  EXPECT_EQ(platform::open_file_beneath(folder->fd(), "escape/secret.txt").error(), ELOOP) << "a link on the way";
  EXPECT_TRUE(platform::open_file_at(folder->fd(), "current.log", true)) << "a picked file may be a link";
  // Allowing a link covers only the link: what it leads to must still be a regular file, so a pipe
  // behind it gives ENXIO.
  EXPECT_EQ(platform::open_file_at(folder->fd(), "pipe-link.log", true).error(), ENXIO);
  EXPECT_EQ(platform::open_file_at(AT_FDCWD, "/dev/null", true).error(), ENXIO) << "a device is no file";
}

TEST_F(LocalFolderTest, APathLongerThanOneCallTakesOpensInPiecesAndStillRefusesALink) {
  // 300 levels of 21 bytes: past PATH_MAX, so the kernel refuses it whole
  std::string deep = test::make_deep_tree(server / "tree", 300, "a-folder-name-of-20c");
  auto folder = LocalFolder::open(server);
  ASSERT_TRUE(folder);
  auto file = platform::open_beneath(folder->fd(), "tree/" + deep, O_RDONLY);
  ASSERT_TRUE(file) << file.error();
  char buffer[6];
  EXPECT_EQ(::read(file->get(), buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "bottom");
  // a link in place of a folder far down the way
  fs::path middle = server / "tree";
  for (int i = 0; i < 150; ++i) middle /= "a-folder-name-of-20c";  // in the second piece
  fs::rename(middle, server / "moved");
  // The link leads to the very folder it replaces, still inside the server folder, so it is
  // refused for being a link and not for where it goes.
  fs::create_directory_symlink(server / "moved", middle);
  auto linked = platform::open_beneath(folder->fd(), "tree/" + deep, O_RDONLY);
  ASSERT_FALSE(linked);
  EXPECT_TRUE(left_the_folder(linked.error())) << linked.error();
  // fs::remove takes away the link and not its target. Only then is the name free for the folder
  // to move back, which leaves one unbroken chain for remove_deep_tree.
  fs::remove(middle);
  fs::rename(server / "moved", middle);
  test::remove_deep_tree(server / "tree", "a-folder-name-of-20c");
}

TEST_F(LocalFolderTest, AFolderThatIsMissingCannotBeOpened) {
  auto folder = LocalFolder::open(dir.path() / "gone");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "그 파일이나 폴더가 없어요. (No such file or directory)");
}

}  // namespace
}  // namespace ov::files
