// The file trash of a server of this computer: moving in, listing, putting
// back, deleting and emptying, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <thread>

#include "backups/backup_fixtures.hpp"
#include "core/helpers.hpp"
#include "files/archives.hpp"
#include "files/browse.hpp"
#include "files/file_trash.hpp"
#include "files/names.hpp"
#include "servers/server_fixtures.hpp"
#include "files/outcome.hpp"
#include "power/power_actions.hpp"
#include "power/local_servers.hpp"
#include "servers/trash.hpp"
#include "support/fuse_disk.hpp"
#include "support/noise.hpp"
#include "support/odd_files.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov::files {
namespace {

using test::audit_of;
using test::outcome;
using test::read_file;
using test::write_file;

// Gives each test a server "s1" with its folder, its trash, and a folder outside both. The file
// keep.txt out there is the witness: tests put links to it within reach of a command and then
// check that it is unchanged.
class FileTrash : public test::LocalServerTest {
 protected:
  fs::path folder, trash, outside;
  void SetUp() override {
    // The base has to run first, since adding the server and asking for its trash folder rely on
    // what it sets up.
    LocalServerTest::SetUp();
    folder = fs::path(add_server("s1", "").path);
    trash = *server_trash_dir("s1");
    outside = home() / "outside";
    fs::create_directories(outside);
    write_file(outside / "keep.txt", "keep");
  }
  std::string index_text() { return read_file(trash / "목록.json"); }
};

TEST_F(FileTrash, MovesAnItemInListsWhereItCameFromAndAudits) {
  write_file(folder / "world" / "level.dat", "level-bytes");
  // Read before the move, so the recorded time can be equal or later but never earlier.
  uint64_t before = unix_time_secs();
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world\\level.dat")), "ok");
  EXPECT_FALSE(fs::exists(folder / "world" / "level.dat"));

  auto rows = list_server_trash(app, "s1");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  const TrashFile& row = rows->front();
  EXPECT_GE(row.at, before);
  // The stored name is the time of the move in seconds, a dash and the item's own name, so a move
  // at 1700000000 gives "1700000000-level.dat".
  EXPECT_EQ(row.stored, std::to_string(row.at) + "-level.dat");
  EXPECT_EQ(row.name, "level.dat");
  EXPECT_EQ(row.cameFrom, "world/level.dat") << "backslashes are recorded as /";
  EXPECT_EQ(row.sizeBytes, 11u);
  EXPECT_FALSE(row.directory);
  EXPECT_EQ(read_file(trash / row.stored), "level-bytes");
  // The index maps each stored name to the place the item came from, one indented member to a
  // line.
  EXPECT_NE(index_text().find("\n  \"" + row.stored + "\": \"world/level.dat\"\n"), std::string::npos)
      << index_text();
  // The audit keeps the path as the caller typed it, backslash included, unlike the row and the
  // index.
  EXPECT_EQ(audit_of("s1").back(), "휴지통으로 이동|world\\level.dat");

  EXPECT_EQ(outcome(trash_server_path(app, "s1", "nothing")), "파일을 찾을 수 없어요.");
  // The link lies inside the server folder but the file named through it does not, so the refusal
  // has to look at where the path really leads.
  fs::create_directory_symlink(outside, folder / "escape");
  EXPECT_EQ(outcome(trash_server_path(app, "s1", "escape/keep.txt")), "서버 폴더 밖은 만질 수 없어요.");
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

// A trashed folder's row gives the bytes of the files it holds, at any
// depth; a link in it counts as nothing, and what it leads to is never read.
TEST_F(FileTrash, AFolderRowGivesTheSizeOfWhatItHolds) {
  write_file(folder / "world" / "level.dat", "level-bytes");
  write_file(folder / "world" / "region" / "r.0.0.mca", std::string(1200 * 1024, 'r'));
  fs::create_directories(folder / "world" / "data");
  // Were this link followed, the four bytes of keep.txt would be added to the sum below.
  fs::create_directory_symlink(outside, folder / "world" / "elsewhere");
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world")), "ok");
  auto rows = list_server_trash(app, "s1");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_TRUE(rows->front().directory);
  // level.dat has 11 bytes and the region file 1,228,800, so the row must say 1,228,811; the empty
  // data folder adds nothing.
  EXPECT_EQ(rows->front().sizeBytes, 11u + 1200 * 1024);
}

TEST_F(FileTrash, TwoItemsOfOneNameInOneSecondKeepTheirOwnStoredNames) {
  // entries of this second and the next already hold the name
  uint64_t now = unix_time_secs();
  // Both seconds are filled because the clock may tick between reading it and the move; either way
  // the plain stored name is already taken.
  write_file(trash / (std::to_string(now) + "-a.txt"), "first");
  write_file(trash / (std::to_string(now + 1) + "-a.txt"), "second");
  write_file(folder / "a.txt", "third");
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "a.txt")), "ok");
  write_file(folder / "a.txt", "fourth");
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "a.txt")), "ok");

  auto rows = list_server_trash(app, "s1");
  ASSERT_TRUE(rows);
  std::set<std::string> contents, stored;
  for (const TrashFile& row : *rows) {
    stored.insert(row.stored);
    contents.insert(read_file(trash / row.stored));
    EXPECT_EQ(row.name, "a.txt");
  }
  // Four distinct names with four distinct contents show that neither move wrote over an earlier
  // entry or over the other.
  EXPECT_EQ(stored.size(), 4u);
  EXPECT_EQ(contents, (std::set<std::string>{"first", "second", "third", "fourth"}));
  // Equal times are allowed, as several of these entries can carry the same second.
  for (size_t i = 1; i < rows->size(); ++i) EXPECT_GE((*rows)[i - 1].at, (*rows)[i].at) << "newest first";
}

// An index that does not parse (cut short, forged, a link to something
// else) cannot record a new item: the item stays where it was, the index as
// it was, and what the trash held keeps coming back where the index says.
TEST_F(FileTrash, AnIndexThatDoesNotParseIsLeftAsItWasAndNothingMovesIn) {
  write_file(trash / "1-x.txt", "x");
  write_file(outside / "notes.txt", "a user's notes");
  struct Case {
    std::string what;
    std::function<void()> make;
  } cases[] = {
      {"cut short", [&] { write_file(trash / "목록.json", "{\"1-x.txt\": \"config/x.txt\""); }},
      {"a member that is no place", [&] { write_file(trash / "목록.json", "{\"1-x.txt\": 5}"); }},
      {"a list", [&] { write_file(trash / "목록.json", "[\"config/x.txt\"]"); }},
      {"a link to a file that is no index", [&] { fs::create_symlink(outside / "notes.txt", trash / "목록.json"); }},
  };
  // Written once for all cases: a refused move leaves it in place, so the next case can try the
  // same file.
  write_file(folder / "plugins" / "a.jar", "jar");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the index of the case before. In the first round there is none, which remove accepts,
    // and on a link it would take the link and not its target.
    fs::remove(trash / "목록.json");
    c.make();
    // For the link case this reads the user's notes through the link, so the later comparison also
    // covers that file.
    std::string before = index_text();
    EXPECT_EQ(outcome(trash_server_path(app, "s1", "plugins/a.jar")),
              "휴지통 목록에 적을 수 없어서 옮기지 않았어요: 휴지통 목록이 형식이 맞지 않아요.");
    EXPECT_EQ(read_file(folder / "plugins" / "a.jar"), "jar");
    EXPECT_EQ(index_text(), before);
    // Exactly the old item and the index: no stored jar and no temporary file may remain after the
    // refusal.
    EXPECT_EQ(test::names_in(trash), (std::vector<std::string>{"1-x.txt", "목록.json"}));
    EXPECT_EQ(read_file(outside / "notes.txt"), "a user's notes");
    auto rows = list_server_trash(app, "s1");
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->size(), 1u) << "the index is never an item";
  }
}

TEST_F(FileTrash, RestoresOnlyOntoAFreePlace) {
  write_file(folder / "world" / "level.dat", "old");
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world/level.dat")), "ok");
  std::string stored = list_server_trash(app, "s1")->front().stored;
  // A newer file now holds the place, and the restore must neither replace it nor lose the trashed
  // one.
  write_file(folder / "world" / "level.dat", "new");

  EXPECT_EQ(outcome(restore_server_trash(app, "s1", stored)),
            "world/level.dat 자리에 이미 뭔가 있어요. 그것부터 치워주세요.");
  EXPECT_EQ(read_file(folder / "world" / "level.dat"), "new");
  EXPECT_TRUE(fs::exists(trash / stored));

  fs::remove(folder / "world" / "level.dat");
  EXPECT_EQ(outcome(restore_server_trash(app, "s1", stored)), "ok world/level.dat");
  EXPECT_EQ(read_file(folder / "world" / "level.dat"), "old");
  // Restoring removed the only member, and the index stays as an empty object.
  EXPECT_EQ(index_text(), "{}");
  EXPECT_EQ(audit_of("s1").back(), "휴지통에서 복원|world/level.dat");

  // an item without a member goes back to the top under its own name
  write_file(trash / "42-example.jar", "jar");
  EXPECT_EQ(outcome(restore_server_trash(app, "s1", "42-example.jar")), "ok example.jar");
  EXPECT_TRUE(fs::exists(folder / "example.jar"));

  struct Case {
    std::string stored, error;
  } refusals[] = {{"../x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {"", "파일 경로가 형식이 맞지 않아요."},
                  {"목록.json", "파일 경로가 형식이 맞지 않아요."},
                  {"12-", "파일 경로가 형식이 맞지 않아요."},
                  {"9-gone.txt", "되돌릴 수 없어요: 그 파일이나 폴더가 없어요. (No such file or directory)"}};
  // The file really exists, so "12-" is refused for its form, having no name after the dash, and
  // not for being absent. "9-gone.txt" is the opposite case, well formed but not there.
  write_file(trash / "12-", "");
  for (const Case& c : refusals) EXPECT_EQ(outcome(restore_server_trash(app, "s1", c.stored)), c.error) << c.stored;
}

TEST_F(FileTrash, RestoringIsRefusedWhileTheServerRuns) {
  write_file(trash / "42-a.txt", "a");
  ASSERT_TRUE(start_instance(app, Road::Window, "s1"));
  // Makes sure the server is up, so that the refusal below can be put down to its running.
  ASSERT_TRUE(running("s1"));
  EXPECT_EQ(outcome(restore_server_trash(app, "s1", "42-a.txt")), "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");
  EXPECT_TRUE(fs::exists(trash / "42-a.txt"));
  write_file(folder / "b.txt", "b");
  EXPECT_EQ(outcome(trash_server_path(app, "s1", "b.txt")), "ok") << "moving in works while it runs";
}

TEST_F(FileTrash, DeletingNeverLeavesTheTrashNorFollowsALink) {
  // The inner folder is made read-only for its owner further down. Removing f.txt needs write
  // permission on that folder, so erasing the tree has to cope with a mode of 0500.
  fs::create_directories(trash / "42-dir" / "inner");
  write_file(trash / "42-dir" / "inner" / "f.txt", "f");
  fs::create_directory_symlink(outside, trash / "42-dir" / "link");
  ::chmod((trash / "42-dir" / "inner").c_str(), 0500);
  // Two members, so that deleting 42-dir can be seen to drop its own record and leave the one of
  // 7-b.
  write_file(trash / "목록.json", "{\"42-dir\": \"plugins/dir\", \"7-b\": \"b\"}");

  struct Case {
    std::string stored, error;
  } refusals[] = {{"../x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {"/", "파일 경로가 형식이 맞지 않아요."},
                  {"목록.json", "파일 경로가 형식이 맞지 않아요."},
                  {"42-dir/link/keep.txt", "지울 수 없어요: 폴더여야 할 자리에 폴더가 아닌 것이 있어요. (Not a directory)"}};
  for (const Case& c : refusals) EXPECT_EQ(outcome(delete_server_trash(app, "s1", c.stored)), c.error) << c.stored;
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

  // A path inside a trashed item can be deleted too. As the last part of the path the link is
  // removed itself, whereas a path going on through it was refused above.
  EXPECT_EQ(outcome(delete_server_trash(app, "s1", "42-dir/link")), "ok");
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the link goes, not what it leads to";
  // Put back so that deleting the whole folder meets a link out of the trash on its way down.
  fs::create_directory_symlink(outside, trash / "42-dir" / "link");
  // A leading slash is accepted and means the same item, while "/" alone names nothing and was
  // refused.
  EXPECT_EQ(outcome(delete_server_trash(app, "s1", "/42-dir")), "ok");
  EXPECT_FALSE(fs::exists(trash / "42-dir"));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(index_text(), "{\n  \"7-b\": \"b\"\n}");
  // The audit gives the item's name without its number: "42-dir" is recorded as "dir".
  EXPECT_EQ(audit_of("s1").back(), "휴지통에서 삭제|dir");
}

TEST_F(FileTrash, EmptyingCountsItemsNotTheIndex) {
  EXPECT_EQ(empty_server_trash(app, "s1").value(), 0u);
  EXPECT_EQ(audit_of("s1").back(), "휴지통 비움|0개");
  write_file(folder / "a.txt", "a");
  fs::create_directories(folder / "world" / "region");
  write_file(folder / "world" / "region" / "r.0.0.mca", "r");
  ASSERT_TRUE(trash_server_path(app, "s1", "a.txt"));
  ASSERT_TRUE(trash_server_path(app, "s1", "world"));
  // With the index known to be there, a count of 2 shows it was left out; otherwise three entries
  // would have been counted.
  ASSERT_TRUE(fs::exists(trash / "목록.json"));
  // Items are counted at the top of the trash: "world" is one, whatever lies inside it.
  EXPECT_EQ(empty_server_trash(app, "s1").value(), 2u);
  EXPECT_EQ(audit_of("s1").back(), "휴지통 비움|2개");
  // The index is gone as well, not just the items it described.
  EXPECT_TRUE(fs::is_empty(trash));
}

// How many folders named "d" lie one inside the other below `top`.
size_t depth_below(const fs::path& top) {
  // Each folder is opened relative to the one above, so neither the path length nor the descriptor
  // limit gets in the way of the count.
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t depth = 0;
  while (at >= 0) {
    int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(at);
    at = next;
    // Counted only once the next folder is open. For top/d/d two opens succeed and the third
    // fails, giving 2; a top that cannot be opened gives 0.
    if (at >= 0) ++depth;
  }
  return depth;
}

TEST_F(FileTrash, ALinkGoesToTheTrashAsTheLinkAndComesBackWhereverItPoints) {
  write_file(folder / "real.txt", "real");
  // One link is relative and stays within the server folder, the other is absolute and leads out
  // of it; both have to be handled as links.
  fs::create_symlink("real.txt", folder / "alias.txt");
  fs::create_symlink(outside / "keep.txt", folder / "out.txt");
  EXPECT_EQ(outcome(rename_server_path(app, "s1", "out.txt", "away.txt")), "ok away.txt");
  EXPECT_EQ(fs::read_symlink(folder / "away.txt"), outside / "keep.txt") << "a link out is renamed as the link";

  for (std::string link : {"alias.txt", "away.txt"}) {
    SCOPED_TRACE(link);
    ASSERT_EQ(outcome(trash_server_path(app, "s1", link)), "ok");
    // Looks at the link itself, since a plain exists would follow it and miss one that stayed
    // behind with a broken target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / link)));
  }
  EXPECT_EQ(read_file(folder / "real.txt"), "real") << "the file a link led to stays where it is";
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

  auto rows = list_server_trash(app, "s1");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  for (const TrashFile& row : *rows) {
    EXPECT_TRUE(fs::is_symlink(trash / row.stored)) << row.stored;
    EXPECT_EQ(outcome(restore_server_trash(app, "s1", row.stored)), "ok " + row.cameFrom);
  }
  // The target must come back as the same text: a relative link turned into an absolute one would
  // still read correctly but fail here.
  EXPECT_EQ(fs::read_symlink(folder / "alias.txt"), "real.txt");
  EXPECT_EQ(fs::read_symlink(folder / "away.txt"), outside / "keep.txt");
  EXPECT_EQ(read_file(folder / "alias.txt"), "real");
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

// A tree deeper than the descriptors a process may hold is erased all the
// same, by one item and by emptying the whole trash.
TEST_F(FileTrash, ATwoThousandLevelTreeIsUnzippedTrashedAndErasedWithinAThousandDescriptors) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "d/";
  // The archive has a single entry, so unzipping has to make all 2,000 folders from that entry's
  // path.
  test::write_zip(folder / "deep.zip", {{test::ZipItem::File, deep + "bottom.txt", "bottom"}});
  test::DescriptorLimit limit(1024);
  // The second round can unzip to "deep" again because the first moved that folder into the trash
  // and erased it there.
  for (bool one_by_one : {true, false}) {
    SCOPED_TRACE(one_by_one ? "delete" : "empty");
    ASSERT_EQ(outcome(unzip_server_path(app, "s1", "deep.zip")), "ok deep");
    EXPECT_EQ(depth_below(folder / "deep"), 2000u);
    ASSERT_EQ(outcome(trash_server_path(app, "s1", "deep")), "ok");
    auto rows = list_server_trash(app, "s1");
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    if (one_by_one) {
      EXPECT_EQ(outcome(delete_server_trash(app, "s1", rows->front().stored)), "ok");
    } else {
      auto erased = empty_server_trash(app, "s1");
      ASSERT_TRUE(erased) << erased.error();
      EXPECT_EQ(*erased, 1u);
    }
    EXPECT_TRUE(list_server_trash(app, "s1")->empty());
    EXPECT_FALSE(fs::exists(trash / rows->front().stored));
  }
}

// What cannot be erased stays, and the emptying says so instead of
// counting it: here a folder cannot be listed for want of a descriptor.
TEST_F(FileTrash, EmptyingThatLeavesAnItemSaysWhichOneAndCountsOnlyWhatWent) {
  write_file(trash / "1-a.txt", "a");
  write_file(trash / "2-dir" / "x.txt", "x");
  // Declared outside the block so that the limit has ended before the checks, which need
  // descriptors of their own.
  Result<uint32_t> erased = 0u;
  {
    // the trash folder and one more descriptor are all it gets
    int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    // The limit is one above the highest number allowed. If the lowest free descriptor is 5, a
    // limit of 7 leaves just 5 and 6: enough to erase the plain file, but not to go into 2-dir.
    test::DescriptorLimit limit(static_cast<rlim_t>(lowest) + 2);
    erased = empty_server_trash(app, "s1");
  }
  ASSERT_FALSE(erased);
  EXPECT_EQ(erased.error(), "휴지통을 다 비우지 못했어요. 1개는 지웠지만 1개는 남았어요: 2-dir (열린 파일이 너무 많아요. (Too many open files))");
  EXPECT_EQ(audit_of("s1").back(), "휴지통 비움|1개") << "what went is recorded";
  EXPECT_TRUE(fs::exists(trash / "2-dir" / "x.txt"));
  // With the limit lifted the same call erases what was left, and counts only that one item.
  EXPECT_EQ(empty_server_trash(app, "s1").value(), 1u);
  EXPECT_TRUE(fs::is_empty(trash));
}

// A hidden zip an older run left half written is a file like any other:
// what the files tab lists, the user can trash.
TEST_F(FileTrash, AHalfWrittenZipOfAnOlderRunIsListedAndTrashedLikeAnyFile) {
  write_file(folder / ".a.zip.making-1-2", "half");
  auto page = browse_server_files(app, "s1", "", std::nullopt, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  bool listed = false;
  // Any matching entry is enough; its place in the listing does not matter.
  for (const BrowseEntry& entry : page->entries) listed = listed || entry.path == ".a.zip.making-1-2";
  EXPECT_TRUE(listed);
  EXPECT_EQ(outcome(trash_server_path(app, "s1", ".a.zip.making-1-2")), "ok");
  EXPECT_FALSE(fs::exists(folder / ".a.zip.making-1-2"));
}

// A folder trashed from another disk is copied whole first, every file of
// it on the disk before the copy takes its name: one whose sync fails keeps
// the folder where it was and the trash as it was.
TEST_F(FileTrash, AFolderFromAnotherDiskTakesItsNameOnlyOnceEveryFileIsOnTheDisk) {
  test::FuseDisk disk;
  // Mounting over the trash puts it on a file system of its own, so moving the folder in needs a
  // copy instead of a rename.
  if (!disk.mount(trash)) GTEST_SKIP() << "no FUSE mount here";
  write_file(folder / "world" / "level.dat", "level");
  write_file(folder / "world" / "region" / "r.0.0.mca", test::noise(256 * 1024, 3));
  write_file(folder / "world" / "region" / "r.0.1.mca", test::noise(128 * 1024, 4));
  const auto before = test::folder_files(folder / "world");
  // Only the file r.0.1 fails to sync, which shows that one file among several is enough to stop
  // the move.
  disk.fail("fail-fsync", "r.0.1", EIO);
  EXPECT_EQ(outcome(trash_server_path(app, "s1", "world")),
            "휴지통으로 이동할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)");
  EXPECT_EQ(test::folder_files(folder / "world"), before) << "the folder is whole where it was";
  EXPECT_TRUE(list_server_trash(app, "s1")->empty());
  // The index file may exist by now, but nothing of the half-made copy does.
  EXPECT_EQ(test::names_in(trash), std::vector<std::string>{"목록.json"}) << "no copy is left";
  disk.lift("fail-fsync");
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world")), "ok");
  EXPECT_FALSE(fs::exists(folder / "world"));
  auto rows = list_server_trash(app, "s1");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(test::folder_files(trash / rows->front().stored), before);
  // 5 bytes of level.dat plus 256 KiB and 128 KiB make 393,221.
  EXPECT_EQ(rows->front().sizeBytes, 5u + 384 * 1024);
}

// The index cannot be written (a full disk, a failed rename of its new
// copy): the item stays where it was and the trash is as it was; once the
// disk takes the index again the same move is recorded.
TEST_F(FileTrash, AnItemWhoseRecordCannotBeWrittenStaysWhereItWas) {
  test::FuseDisk disk;
  if (!disk.mount(trash)) GTEST_SKIP() << "no FUSE mount here";
  write_file(folder / "config" / "deep" / "opts.txt", "opts");
  write_file(folder / "first.txt", "first");
  // An earlier item gives the index a member, so the failures below have something they could
  // damage.
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "first.txt")), "ok");
  std::string index_before = index_text();
  struct Case {
    std::string rule;
    int error;
    std::string reason;
  };
  // The two rules strike at different moments: writing the new text, and renaming the finished
  // copy into place. The refusal must leave the same state after both.
  for (const Case& c : {Case{"fail-write", ENOSPC, "디스크 공간이 부족해요."},
                        Case{"fail-rename", EIO, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"}}) {
    SCOPED_TRACE(c.rule);
    disk.fail(c.rule, "목록.json", c.error);
    EXPECT_EQ(outcome(trash_server_path(app, "s1", "config/deep/opts.txt")),
              "휴지통 목록에 적을 수 없어서 옮기지 않았어요: " + c.reason);
    // Lifted before the checks and the next case, so that each case meets only its own fault.
    disk.lift(c.rule);
    EXPECT_EQ(read_file(folder / "config" / "deep" / "opts.txt"), "opts");
    EXPECT_EQ(list_server_trash(app, "s1")->size(), 1u);
    EXPECT_EQ(index_text(), index_before);
    // The two names are the earlier item and the index.
    EXPECT_EQ(test::names_in(trash).size(), 2u) << "no temporary copy of the index is left";
  }
  ASSERT_EQ(outcome(trash_server_path(app, "s1", "config/deep/opts.txt")), "ok");
  auto rows = list_server_trash(app, "s1");
  ASSERT_EQ(rows->size(), 2u);
  std::string stored;
  for (const TrashFile& row : *rows)
    if (row.name == "opts.txt") {
      EXPECT_EQ(row.cameFrom, "config/deep/opts.txt");
      stored = row.stored;
    }
  // Restoring to the nested place shows that the record written after the failures is complete and
  // usable.
  EXPECT_EQ(outcome(restore_server_trash(app, "s1", stored)), "ok config/deep/opts.txt");
}

// Emptying while an item is on its way in from a slow disk, its member
// written but the item not yet there: the emptying waits and takes it too,
// and never leaves it in the trash without the place it came from.
TEST_F(FileTrash, EmptyingWaitsForAnItemOnItsWayIn) {
  test::FuseDisk disk;
  // Here the server folder is on the slow disk and the trash is not, so moving in means opening
  // and copying opts.txt, which is where it can be held.
  if (!disk.mount(home() / "slow")) GTEST_SKIP() << "no FUSE mount here";
  ServerInstance server = test::stored_instances_of("s1");
  server.path = (disk.path() / "srv").string();
  test::register_servers({server});
  write_file(disk.path() / "srv" / "config" / "opts.txt", "opts");
  disk.rule("hold-open", "opts.txt");
  Result<> trashed;
  std::thread trashing([&] { trashed = trash_server_path(app, "s1", "config/opts.txt"); });
  // Emptying may start only when the move is known to be stuck at the file; started earlier, it
  // could find the trash still empty and return 0.
  ASSERT_TRUE(test::eventually([&] { return disk.has_rule("holding"); }, 10s));
  Result<uint32_t> emptied = 0u;
  std::thread emptying([&] { emptied = empty_server_trash(app, "s1"); });
  // Gives the emptying time to run into the move in progress. The file is released only
  // afterwards, as the move cannot finish before that.
  std::this_thread::sleep_for(300ms);
  disk.lift("hold-open");
  // Both threads are joined before their results are read, because they write into local variables
  // of this test.
  trashing.join();
  emptying.join();
  EXPECT_EQ(outcome(trashed), "ok");
  ASSERT_TRUE(emptied) << emptied.error();
  EXPECT_EQ(*emptied, 1u);
  // An empty trash means the index went too, so no record of the item outlives it.
  EXPECT_EQ(test::names_in(trash), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(disk.path() / "srv" / "config" / "opts.txt"));
}

// The trash lies on another file system than the server folder: moves in
// and out copy the tree and remove the source.
TEST_F(FileTrash, MovesAcrossFileSystemsKeepTheWholeTree) {
  test::TempDir shm_base;  // only for a unique name
  fs::path shm = fs::path("/dev/shm") / ("ov-trash-" + shm_base.path().filename().string());
  if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
  fs::create_directories(shm / "srv" / "world" / "region");
  write_file(shm / "srv" / "world" / "region" / "r.0.0.mca", std::string(100000, 'r'));
  // A relative link inside the tree; a copy that followed it would leave a second full file in its
  // place.
  fs::create_symlink("region/r.0.0.mca", shm / "srv" / "world" / "latest");
  ::chmod((shm / "srv" / "world" / "region" / "r.0.0.mca").c_str(), 0640);
  ServerInstance server = test::stored_instances_of("s1");
  server.path = (shm / "srv").string();
  test::register_servers({server});

  ASSERT_EQ(outcome(trash_server_path(app, "s1", "world")), "ok");
  EXPECT_FALSE(fs::exists(shm / "srv" / "world"));
  // Found through the list, since the stored name begins with the time of the move.
  std::string stored = list_server_trash(app, "s1")->front().stored;
  EXPECT_TRUE(fs::is_symlink(trash / stored / "latest"));
  EXPECT_EQ(outcome(restore_server_trash(app, "s1", stored)), "ok world");
  EXPECT_EQ(read_file(shm / "srv" / "world" / "region" / "r.0.0.mca"), std::string(100000, 'r'));
  EXPECT_EQ(fs::read_symlink(shm / "srv" / "world" / "latest"), "region/r.0.0.mca");
  // The file was set to 0640 before the trip, so the mode has to survive being copied twice, into
  // the trash and back out.
  EXPECT_EQ(fs::status(shm / "srv" / "world" / "region" / "r.0.0.mca").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(trash / stored));
  // This folder lies outside the test's home, so the test takes it away itself.
  fs::remove_all(shm);
}

}  // namespace
}  // namespace ov::files
