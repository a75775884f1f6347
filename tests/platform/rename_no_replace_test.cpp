// The rename that never replaces, on a plain disk and on FUSE disks that
// refuse RENAME_NOREPLACE (EINVAL), and hard links as well (EPERM): each kind
// of entry moves to a free name, a taken name is refused with everything
// left as it was, and a file or folder another writer puts at the name
// between the refusal and the other way is never replaced.
#include "platform/rename_no_replace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fuse_disk.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov::platform {
namespace {

using test::read_file;
using test::write_file;

enum class Disk { Plain, NoFlag, NoFlagNoLinks };

std::string disk_name(Disk disk) {
  switch (disk) {
    case Disk::Plain: return "Plain";
    case Disk::NoFlag: return "NoFlag";
    case Disk::NoFlagNoLinks: return "NoFlagNoLinks";
  }
  return "";
}

class RenameNoReplace : public ::testing::TestWithParam<Disk> {
 protected:
  test::TempDir dir;
  test::FuseDisk disk;
  fs::path at;

  void SetUp() override {
    at = dir.path() / "disk";
    if (GetParam() == Disk::Plain) {
      fs::create_directories(at);
      return;
    }
    if (!disk.mount(at)) GTEST_SKIP() << "no FUSE mount here";
    disk.rule("refuse-noreplace");
    if (GetParam() == Disk::NoFlagNoLinks) disk.rule("refuse-link");
  }
  void TearDown() override { disk.unmount(); }

  // Everything below `at`: each file with its bytes, each folder with "/".
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(at)) {
      std::string name = fs::relative(entry.path(), at).string();
      if (entry.is_symlink()) found[name] = "-> " + fs::read_symlink(entry.path()).string();
      else if (entry.is_directory()) found[name + "/"] = "";
      else found[name] = read_file(entry.path());
    }
    return found;
  }
};

TEST_P(RenameNoReplace, MovesEachKindToAFreeName) {
  write_file(at / "a.txt", "file");
  write_file(at / "folder" / "inner.txt", "inner");
  fs::create_symlink("a.txt", at / "link");
  fs::create_directories(at / "sub");
  for (auto [from, to] : {std::pair{"a.txt", "sub/b.txt"}, std::pair{"folder", "moved"}, std::pair{"link", "sub/link"}})
    EXPECT_TRUE(rename_no_replace(at / from, at / to)) << from;
  std::map<std::string, std::string> want{{"sub/", ""},          {"sub/b.txt", "file"}, {"moved/", ""},
                                          {"moved/inner.txt", "inner"}, {"sub/link", "-> a.txt"}};
  EXPECT_EQ(tree(), want);
  struct stat st {};
  ASSERT_EQ(::stat((at / "sub" / "b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u) << "no second name is left behind";
}

TEST_P(RenameNoReplace, ATakenNameIsRefusedAndBothStay) {
  struct Case {
    std::string name;
    std::function<void()> source, taken;
  };
  std::vector<Case> cases = {
      {"file over a file", [&] { write_file(at / "from", "mine"); }, [&] { write_file(at / "to", "theirs"); }},
      {"file over a folder", [&] { write_file(at / "from", "mine"); }, [&] { fs::create_directories(at / "to"); }},
      {"folder over an empty folder", [&] { write_file(at / "from" / "f", "mine"); },
       [&] { fs::create_directories(at / "to"); }},
      {"folder over a full folder", [&] { write_file(at / "from" / "f", "mine"); },
       [&] { write_file(at / "to" / "g", "theirs"); }},
      {"folder over a file", [&] { write_file(at / "from" / "f", "mine"); }, [&] { write_file(at / "to", "theirs"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.source();
    c.taken();
    auto before = tree();
    auto moved = rename_no_replace(at / "from", at / "to");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), EEXIST);
    EXPECT_EQ(tree(), before);
    fs::remove_all(at / "from");
    fs::remove_all(at / "to");
  }
}

// Another writer puts its own at the name in the moment between the refused
// flag and the other way (the FUSE disk plants it as it refuses).
TEST_P(RenameNoReplace, WhatTurnsUpMeanwhileIsNeverReplaced) {
  if (GetParam() == Disk::Plain) GTEST_SKIP() << "the flag is not refused here";
  write_file(at / "file", "mine");
  write_file(at / "folder" / "f", "mine");
  for (std::string from : {"file", "folder"}) {
    SCOPED_TRACE(from);
    disk.rule("plant");
    auto moved = rename_no_replace(at / from, at / (from + "-new"));
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), EEXIST);
    EXPECT_FALSE(disk.has_rule("plant")) << "the name was planted";
  }
  std::map<std::string, std::string> want{{"file", "mine"},          {"folder/", ""},
                                          {"folder/f", "mine"},      {"file-new", "planted"},
                                          {"folder-new/", ""},       {"folder-new/planted", ""}};
  EXPECT_EQ(tree(), want);
}

TEST_P(RenameNoReplace, AFolderIntoItselfIsRefusedAndLeavesNothing) {
  write_file(at / "folder" / "f", "mine");
  auto moved = rename_no_replace(at / "folder", at / "folder" / "inside");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), EINVAL);
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"folder/", ""}, {"folder/f", "mine"}}));
}

INSTANTIATE_TEST_SUITE_P(Disks, RenameNoReplace, ::testing::Values(Disk::Plain, Disk::NoFlag, Disk::NoFlagNoLinks),
                         [](const auto& info) { return disk_name(info.param); });

}  // namespace
}  // namespace ov::platform
