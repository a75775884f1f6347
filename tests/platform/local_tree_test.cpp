// Copying and erasing whole trees from descriptors: what a copy takes and
// leaves, how it merges into a folder already there, and that neither needs a
// descriptor per level.
#include "platform/local_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string_view>

#include "support/odd_files.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov::platform {
namespace {

using test::read_file;
using test::write_file;

class LocalTree : public ::testing::Test {
 protected:
  // Declared first because the paths and the descriptor below are initialized from it, in this
  // order.
  test::TempDir dir;
  fs::path src = dir.path() / "src", out = dir.path() / "out", outside = dir.path() / "outside";
  UniqueFd top{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};

  // Leaves three regular files of one byte each, a link and a pipe in "src", and no "out"; the
  // counts in the tests start from these.
  void SetUp() override {
    write_file(src / "a.txt", "a");
    write_file(src / "sub" / "b.txt", "b");
    // Written before its folder is set to 0555, which would refuse a new file to an ordinary user.
    write_file(src / "ro" / "c.txt", "c");
    ::chmod((src / "ro" / "c.txt").c_str(), 0600);
    ::chmod((src / "ro").c_str(), 0555);
    fs::create_symlink("a.txt", src / "link");
    test::make_fifo(src / "pipe");
    write_file(outside / "keep.txt", "keep");
  }

  // Source and target are names below one and the same descriptor. The result is the number of
  // files copied, or the errno of what stopped it.
  std::expected<uint64_t, int> copy(const TreeCopy& how) { return copy_tree_at(top.get(), "src", top.get(), "out", how); }
};

// Looks at the entry itself, not at what a link leads to. The mask drops the file type: a regular
// file's 0100600 becomes 0600.
unsigned mode_of(const fs::path& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(LocalTree, CopiesFilesAndFoldersButNoSpecialFileAndLinksOnlyWhenKept) {
  struct Case {
    bool keep_links, keep_modes;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.keep_links);
    std::error_code ec;
    // Each round needs a target that is not there yet; entries left from the round before would
    // also blur the check for the link.
    fs::remove_all(out, ec);
    int files = 0;
    auto copied = copy({.keep_links = c.keep_links, .keep_modes = c.keep_modes, .on_file = [&] { ++files; }});
    ASSERT_TRUE(copied) << std::strerror(copied.error());
    // a.txt, sub/b.txt and ro/c.txt. The link is not counted even in the round that keeps it, and
    // the callback runs once for each counted file.
    EXPECT_EQ(*copied, 3u);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(read_file(out / "a.txt"), "a");
    EXPECT_EQ(read_file(out / "sub" / "b.txt"), "b");
    EXPECT_EQ(read_file(out / "ro" / "c.txt"), "c");
    // symlink_status looks at the name itself, so an entry of whatever kind called "pipe" would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "pipe")));
    EXPECT_EQ(fs::is_symlink(out / "link"), c.keep_links);
    // The link is made again with its own text, not with the path it resolves to.
    if (c.keep_links) { EXPECT_EQ(fs::read_symlink(out / "link"), "a.txt"); }
    if (c.keep_modes) {
      EXPECT_EQ(mode_of(out / "ro"), 0555u) << "a read-only folder is filled, then made read-only";
      EXPECT_EQ(mode_of(out / "ro" / "c.txt"), 0600u);
    }
    ::chmod((out / "ro").c_str(), 0755);
  }
}

TEST_F(LocalTree, MergesIntoAFolderThereWithoutWritingThroughWhatItHolds) {
  fs::create_directories(out);
  // Opening this name for writing would follow the link and overwrite keep.txt outside, which the
  // checks below would show.
  fs::create_symlink(outside / "keep.txt", out / "a.txt");
  struct Case {
    const char* name;
    TreeCopy how;
    bool folder_link;  // a link to a folder outside in place of "sub"
    int error;
  };
  // The order matters, as the cases share one "out". The first stops at the top folder, the second
  // gets past it and stops at a.txt, and the third may replace a.txt and stops at the link in
  // place of "sub".
  const Case cases[] = {
      {"the top must be new", {.exclusive = true}, false, EEXIST},
      {"a file there stays", {.exclusive = false}, false, EEXIST},
      {"a folder link there is never entered", {.exclusive = false, .replace_files = true}, true, ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder_link) {
      // An earlier case may have left a real folder of this name, and the link could not be made
      // over it.
      fs::remove_all(out / "sub");
      fs::create_directory_symlink(outside, out / "sub");
    }
    auto copied = copy(c.how);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), c.error);
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
    // b.txt is what "sub" holds in the source, so it would turn up here if the copy had gone
    // through the link.
    EXPECT_FALSE(fs::exists(outside / "b.txt"));
  }
  // Takes away the link alone; with nothing in the place of "sub", the same options now succeed.
  fs::remove(out / "sub");
  auto merged = copy({.exclusive = false, .replace_files = true});
  ASSERT_TRUE(merged) << std::strerror(merged.error());
  EXPECT_FALSE(fs::is_symlink(out / "a.txt")) << "replaced, not written through";
  EXPECT_EQ(read_file(out / "a.txt"), "a");
  EXPECT_EQ(read_file(out / "sub" / "b.txt"), "b");
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

// What a put-back asks: the target gets only what it lacks, each file under
// a working name until whole; a file or link there stays as it is, a link
// in a folder's place is never entered, and no working name is left.
TEST_F(LocalTree, FillsInOnlyWhatTheTargetLacks) {
  write_file(out / "a.txt", "mine");
  fs::create_directories(out / "sub");
  write_file(out / "ro", "a file where the source has a folder");
  fs::create_directory_symlink(outside, out / "sub2");
  write_file(src / "sub2" / "d.txt", "d");
  auto filled = copy({.keep_links = true, .exclusive = false, .skip_existing = true, .working_prefix = ".w-",
                      .keep_modes = true, .sync = true});
  ASSERT_TRUE(filled) << std::strerror(filled.error());
  // Of the four source files, a.txt is there already, ro/c.txt has a file in its folder's place
  // and sub2/d.txt a link, which leaves one. The link "link" is created too but adds nothing to
  // the count.
  EXPECT_EQ(*filled, 1u) << "sub/b.txt alone came in";
  EXPECT_EQ(read_file(out / "a.txt"), "mine");
  EXPECT_EQ(read_file(out / "sub" / "b.txt"), "b");
  EXPECT_EQ(read_file(out / "ro"), "a file where the source has a folder");
  EXPECT_EQ(fs::read_symlink(out / "link"), "a.txt");
  EXPECT_TRUE(fs::is_symlink(out / "sub2"));
  EXPECT_FALSE(fs::exists(outside / "d.txt")) << "never through a link";
  // The iterator does not follow links to folders, so this covers what is in "out" itself and not
  // the folder outside.
  for (const auto& entry : fs::recursive_directory_iterator(out))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".w-")) << entry.path();
}

TEST_F(LocalTree, RemovesByPathAsRemoveAllDoesButNeverThroughTheLastLink) {
  fs::create_directory_symlink(outside, dir.path() / "to-outside");
  write_file(dir.path() / "one.txt", "1");
  // The order matters here as well: "sub", given with a trailing slash, goes before "src" that
  // contains it. "src" still has its folder "ro" at 0555, which must be emptied too.
  for (fs::path path : {dir.path() / "missing", dir.path() / "one.txt", dir.path() / "to-outside",
                        src / "sub" / "", src}) {
    SCOPED_TRACE(path);
    // The result is an error code, so false means no error, for the missing path as well.
    EXPECT_FALSE(remove_tree(path));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  }
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(remove_tree(dir.path() / "out" / "x"), std::error_code()) << "a missing parent is nothing to remove";
  write_file(dir.path() / "two.txt", "2");
  // Unlike a missing parent, a parent that is a regular file is reported.
  EXPECT_EQ(remove_tree(dir.path() / "two.txt" / "x").value(), ENOTDIR);
}

TEST_F(LocalTree, TalliesRegularFilesOnlyAndStopsAtItsBound) {
  write_file(src / "sub" / "big.bin", std::string(10, 'x'));
  write_file(src / ".ostrivelkane-backups" / "old.zip", "zip");
  write_file(src / "sub" / ".ostrivelkane-backups", "file");  // a file of that name is no folder
  fs::create_directory_symlink(outside, src / "away");
  test::make_socket(src / "sock");
  fs::create_directory_symlink(src, dir.path() / "src-link");
  // Asks for both the name and a folder, so the file of the same name inside "sub" stays in the
  // tally.
  auto old_backups = [](std::string_view name, bool folder) { return folder && name == ".ostrivelkane-backups"; };
  struct Case {
    const char* what;
    std::string top;
    std::function<bool(std::string_view, bool)> leave_out;
    uint64_t most_names;
    TreeTally want;
  } cases[] = {
      {"every regular file, no link followed, no pipe or socket opened", "src", nullptr, kMostTalliedNames,
       {6, 20, true}},
      {"a folder left out by name, and what is below it", "src", old_backups, kMostTalliedNames, {5, 17, true}},
      {"a top that is a link", "src-link", nullptr, kMostTalliedNames, {0, 0, true}},
      {"a walk past its bound", "src", nullptr, 2, {0, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeTally got = tally_tree_at(top.get(), c.top, c.leave_out, c.most_names);
    EXPECT_EQ(got.complete, c.want.complete);
    // Which names come first depends on the order the system lists them in, so a walk that was cut
    // short has only an upper limit to check.
    if (!c.want.complete) {
      EXPECT_LE(got.files, c.most_names);
      continue;
    }
    EXPECT_EQ(got.files, c.want.files);
    EXPECT_EQ(got.bytes, c.want.bytes);
  }
}

// Neither the copy nor the erasing holds a descriptor per level.
TEST_F(LocalTree, CopiesAndErasesTwoThousandLevelsWithinAThousandDescriptors) {
  for (const test::DeepTree& tree : test::kDeepTrees) {
    SCOPED_TRACE(tree.name);
    std::string deep = test::make_deep_tree(src / "deep", tree.levels, tree.name);
    // Set once the tree is made, so the limit bears on the copying and the erasing; a descriptor
    // held per level would run past it.
    test::DescriptorLimit limit(1024);
    for (bool keep_modes : {false, true}) {
      auto copied = copy({.keep_modes = keep_modes});
      ASSERT_TRUE(copied) << std::strerror(copied.error());
      // The fixture's three files and the one at the bottom of the deep tree.
      EXPECT_EQ(*copied, 4u);
      auto bottom = open_file_beneath(top.get(), "out/deep/" + deep);
      ASSERT_TRUE(bottom) << std::strerror(bottom.error());
      // Eight zeroed bytes for a text of six: the rest ends the string, and a read that returns 6
      // although 8 were asked for shows the file holds no more.
      char text[8] = {};
      EXPECT_EQ(::read(bottom->get(), text, sizeof text), 6);
      EXPECT_STREQ(text, "bottom");
      ::chmod((out / "ro").c_str(), 0755);
      EXPECT_FALSE(remove_tree(out));
      EXPECT_FALSE(fs::exists(out));
    }
    // The next tree is built at this same path, so this one has to be gone.
    EXPECT_FALSE(remove_tree(src / "deep"));
    EXPECT_FALSE(fs::exists(src / "deep"));
  }
}

}  // namespace
}  // namespace ov::platform
