// Working folders in one process: named once whole or taken away with their
// record, a replacement refused before anything moves, and the names the
// file commands must leave alone.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "backups/backup_store.hpp"
#include "base/text.hpp"
#include "core/working_folders.hpp"
#include "files/relative_path.hpp"
#include "servers/folder_copy.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/zip_entries.hpp"
#include "support/working_folder.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Gives each test an empty folder to work in, both as a path and as an open descriptor, since
// WorkingFolder::make takes the two together. The fixture owns the descriptor and lends it out
// through get().
class WorkingFolders : public test::TempHomeTest {
 protected:
  fs::path root;
  platform::UniqueFd root_fd;
  void SetUp() override {
    TempHomeTest::SetUp();
    root = home() / "srv";
    fs::create_directories(root);
    // The folder has to exist before this line, because O_DIRECTORY opens nothing but an existing
    // directory.
    root_fd = platform::UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  // Counts the job records on disk. If the records folder cannot be opened, for instance because
  // no job has made it yet, the count is 0.
  size_t records() const {
    std::error_code ec;
    auto it = fs::directory_iterator(app_dir() / "working-jobs", ec);
    return ec ? 0 : static_cast<size_t>(std::distance(it, fs::directory_iterator()));
  }
};

TEST_F(WorkingFolders, AFolderIsNamedOnceWholeOrTakenAwayWithItsRecord) {
  {
    auto working = WorkingFolder::make("test", root, "", root_fd.get());
    ASSERT_TRUE(working) << working.error();
    EXPECT_TRUE(working->name().starts_with(kWorkingPrefix));
    EXPECT_EQ(records(), 1u) << "recorded before the folder is made";
    write_file(root / working->name() / "a.txt", "a");
    // Naming the folder removes the record at once, while the object is still alive.
    ASSERT_TRUE(working->name_as("done"));
    EXPECT_EQ(records(), 0u);
  }
  // Read after the block on purpose: the destructor must leave a folder alone once it has its
  // final name.
  EXPECT_EQ(read_file(root / "done" / "a.txt"), "a");
  {
    auto working = WorkingFolder::make("test", root, "", root_fd.get());
    ASSERT_TRUE(working);
    write_file(root / working->name() / "deep" / "b.txt", "b");
    // "done" exists from the first half, so the naming fails and the folder keeps its working
    // name. The end of the block then has to remove it, nested content included, together with its
    // record.
    EXPECT_EQ(working->name_as("done").error(), EEXIST) << "never over what is there";
  }
  EXPECT_EQ(test::entries_named(root, kWorkingPrefix), std::vector<std::string>{});
  EXPECT_EQ(records(), 0u);
}

TEST_F(WorkingFolders, AReplacementIsRefusedBeforeAnythingMoves) {
  write_file(root / "config", "a file where the pack has a folder");
  write_file(root / "keep.txt", "mine");
  auto working = WorkingFolder::make("test", root, "", root_fd.get());
  ASSERT_TRUE(working);
  write_file(root / working->name() / "new" / "keep.txt", "theirs");
  write_file(root / working->name() / "new" / "config" / "x.toml", "x");
  auto put = working->replace_into("new", "");
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error(), "config: 폴더여야 할 자리에 폴더가 아닌 것이 있어요. (Not a directory)");
  // keep.txt could have been replaced without trouble, yet it is untouched: the whole tree is
  // checked for conflicts before the first file moves.
  EXPECT_EQ(read_file(root / "keep.txt"), "mine");

  // With the obstacle gone the same working folder is used again, which works only because the
  // refused call left "new" complete.
  fs::remove(root / "config");
  put = working->replace_into("new", "");
  ASSERT_TRUE(put) << put.error();
  // The count is of files, keep.txt and config/x.toml, without the folder.
  EXPECT_EQ(*put, 2u);
  EXPECT_EQ(read_file(root / "keep.txt"), "theirs");
  EXPECT_EQ(read_file(root / "config" / "x.toml"), "x");
  EXPECT_EQ(read_file(root / working->name() / "old" / "keep.txt"), "mine") << "kept until the job ends";
}

TEST_F(WorkingFolders, AHalfBuiltResultGoesIntoNoBackupAndNoCopy) {
  write_file(root / "world" / "level.dat", "level");
  auto working = WorkingFolder::make("test", root, "", root_fd.get());
  ASSERT_TRUE(working);
  write_file(root / working->name() / "half.txt", "half");
  auto made = create_backup_zip(root, "while a job runs", home() / "backups", false);
  ASSERT_TRUE(made) << made.error();
  std::vector<std::string> names;
  // Returning an empty success lets the walk go on to the next entry.
  ASSERT_TRUE(walk_zip(home() / "backups" / made->fileName, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    names.push_back(entry.name);
    return {};
  }));
  // The working folder still exists at this point, so its absence here means the backup skipped it
  // by name.
  EXPECT_EQ(names, (std::vector<std::string>{"world/", "world/level.dat"}));
  ASSERT_TRUE(copy_server_folder(root, home() / "copy"));
  EXPECT_EQ(test::entries_named(home() / "copy", kWorkingPrefix), std::vector<std::string>{});
}

TEST(WorkingNames, TheNamesTheFileCommandsMustLeaveAlone) {
  // The near misses mark the limits of the rule: "-parts" lacks the dash that follows "-part", and
  // ending in ".making" is not enough, with or without a leading dot.
  struct Case {
    std::string name;
    bool working;
  } cases[] = {
      {".ostrivelkane-part-1a2b-3-4", true}, {".ostrivelkane-restoring", true}, {".1-a.zip.making", true},
      {".ostrivelkane-parts", false},        {"world", false},                  {"a.making", false},
      {".ostrivelkane-trash", true},         {".x.making", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files::is_app_working_name(c.name), c.working) << c.name;
  // nor are they reached with their bytes carried
  std::string carried;
  // The dot is 0x2E, so this appends U+F72E, a private-use character standing for that byte. A
  // check that looked only for a plain leading dot would let the name through.
  utf8_append(carried, 0xF700 + '.');
  EXPECT_FALSE(files::check_relative_path("world/" + carried + "ostrivelkane-part-x"));
}

}  // namespace
}  // namespace ov
