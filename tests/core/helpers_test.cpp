/*
 * Pins down the small text, time and file helpers by tables of inputs with their exact results,
 * and the file and folder moves by real files in temporary folders. The move tests check both ends
 * after each call, since a failed move must leave the source in place and a finished one must not
 * leave a second copy. Moves between file systems need a second device or a small mounted disk,
 * and those tests skip themselves where the machine offers none.
 */
#include "core/helpers.hpp"

#include <sys/stat.h>

#include <set>
#include <thread>

#include "support/noise.hpp"
#include "support/small_disk.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// The UNC test is exact: only an upper-case UNC followed by a backslash keeps its prefix.
// Lower-case unc, or UNC with nothing after it, is stripped like any other path. In the last case
// the rebuilt path turns the invalid byte ff into the three bytes of U+FFFD.
TEST(HelpersStripVerbatimPrefix, KeepsDrivePathsAndLeavesTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"(\\?\C:\Servers\a)", R"(C:\Servers\a)"},
      {R"(\\?\UNC\host\share)", R"(\\?\UNC\host\share)"},
      {R"(C:\x)", R"(C:\x)"},
      {R"(\\?\)", ""},
      {R"(\\?\unc\host\share)", R"(unc\host\share)"},
      {R"(\\?\UNC)", "UNC"},
      // Unchanged paths keep their bytes; a stripped one is rebuilt from text.
      {"/srv/\xff", "/srv/\xff"},
      {"\\\\?\\C:\\\xff", "C:\\\xEF\xBF\xBD"},
  };
  // Compares the raw bytes through native(), because path equality goes by components and would
  // overlook a doubled separator.
  for (const auto& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.in).native(), c.out) << c.in;
}

// ASCII letters are lowered and digits kept, each run of anything else becomes one underscore, and
// underscores at the ends go. "  Survival -- 1.20  " thus gives survival_1_20. A name with nothing
// left falls back to "server", and 1.20.4 gets "server_" in front. Accented letters count as
// separators, so only the t of "Été" is left.
TEST(HelpersFolderSlug, MakesSafeFolderNames) {
  struct Case {
    std::string name, slug;
  } cases[] = {
      {"My Server", "my_server"},
      {"  Survival -- 1.20  ", "survival_1_20"},
      {"__a__", "a"},
      {"마인크래프트", "server"},
      {"1.20.4", "server_1_20_4"},
      {"Été", "t"},
      {"!!!", "server"},
      {"", "server"},
      {"\u3000Paper\u00a0Lobby\t", "paper_lobby"},
      {"a\xff" "b", "a_b"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_slug(c.name), c.slug) << c.name;
}

// The search begins at the given stamp and counts up to the first free one. In the last case 41
// and 42 are taken, so 43 is the answer and the taken 44 is not reached. Lower stamps and ids with
// another prefix do not matter.
TEST(HelpersFreeStampedId, StepsPastTakenStampsOnly) {
  struct Case {
    std::set<std::string> taken;
    std::string id;
  } cases[] = {
      {{}, "mark-41"},
      {{"mark-40", "other-41"}, "mark-41"},
      {{"mark-41", "mark-42", "mark-44"}, "mark-43"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(free_stamped_id("mark-", 41, [&](const std::string& id) { return c.taken.contains(id); }), c.id);
}

TEST(HelpersUnixTimeSecs, CountsWholeSecondsAndNeverGoesBelowZero) {
  using namespace std::chrono;
  system_clock::time_point epoch{};
  // A negative count would wrap to a huge number in an unsigned type, so times before the epoch
  // must read 0.
  EXPECT_EQ(unix_time_secs(epoch - seconds(5)), 0u);
  EXPECT_EQ(unix_time_secs(epoch - milliseconds(300)), 0u);
  EXPECT_EQ(unix_time_secs(epoch + milliseconds(1999)), 1u);
  EXPECT_EQ(unix_time_secs(epoch + seconds(1700000000)), 1700000000u);
  // time() is read first, so the helper may not be behind it; the extra second in the upper bound
  // allows for the clock ticking over between the readings.
  auto now = static_cast<std::uint64_t>(::time(nullptr));
  EXPECT_LE(now, unix_time_secs());
  EXPECT_LE(unix_time_secs(), now + 1);
}

// A clock left alone: the vouched reading is the wall clock itself, at
// every fraction of a second, never a second behind it (which would spare
// a backup one second past keeping).
TEST(HelpersUnixTimeSecsVouched, IsTheWallClockWhileNoOneSetsIt) {
  // 1300 ms is longer than a second, so the samples, some 7 ms apart, cross at least one change of
  // second. The loop is timed by the steady clock, which setting the wall clock does not affect.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
  int samples = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::uint64_t before = unix_time_secs();
    std::uint64_t vouched = unix_time_secs_vouched();
    std::uint64_t after = unix_time_secs();
    // Whenever the two plain readings agree, these bounds leave the vouched one a single possible
    // value.
    ASSERT_LE(before, vouched) << "after " << samples << " samples";
    ASSERT_LE(vouched, after);
    ++samples;
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
}

// Parts are compared as numbers, so 9 is below 10. When all shared parts are equal the longer
// version is the greater: 1.20 is below 1.20.0. A part that is not a plain number counts as 0, and
// so does one beyond 32 bits: 20-pre1 is 0, which makes 1.20-pre1 equal to 1.0, and 4294967296 is
// 0 while 4294967295 still counts. An empty text is one part of value 0.
TEST(HelpersCompareVersions, OrdersDottedNumbers) {
  using std::strong_ordering;
  struct Case {
    std::string a, b;
    strong_ordering order;
  } cases[] = {
      {"1.9", "1.10", strong_ordering::less},
      {"1.20", "1.20.0", strong_ordering::less},
      {"1.20.1", "1.20.1", strong_ordering::equal},
      {"1.20-pre1", "1.0", strong_ordering::equal},
      {"abc", "", strong_ordering::equal},
      {"", "0", strong_ordering::equal},
      {"+3", "3", strong_ordering::equal},
      {"+", "0", strong_ordering::equal},
      {"4294967296", "0", strong_ordering::equal},
      {"4294967295", "4294967294", strong_ordering::greater},
      {"1..2", "1.0.2", strong_ordering::equal},
      {" 1", "0", strong_ordering::equal},
      {"1.21", "1.20.6", strong_ordering::greater},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // 0 <=> order turns less into greater and back and leaves equal alone, so each row also checks
    // the swapped call.
    EXPECT_EQ(compare_versions(c.b, c.a), 0 <=> c.order) << c.b << " vs " << c.a;
  }
}

// The telling words may stand anywhere in the text and in any letter case, even after Korean. An
// empty text is not taken as absence.
TEST(HelpersIsNotFoundError, ReadsAbsenceFromErrorTexts) {
  struct Case {
    std::string text;
    bool not_found;
  } cases[] = {
      {"No such file (2)", true},
      {"HTTP 404", true},
      {"permission denied", false},
      {"File Not Found", true},
      {"NO SUCH FILE OR DIRECTORY", true},
      {"파일 없음: not found", true},
      {"", false},
      {"connection reset", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_not_found_error(c.text), c.not_found) << c.text;
}

// strip_ansi drops all sequences; strip_ansi_but_csi keeps those that begin with ESC [, even an
// unfinished one such as ESC[12. An ESC directly before another ESC is dropped alone, and the
// second starts afresh. Before a newline or a non-ASCII letter only the ESC goes, so the text
// after it is kept whole.
TEST(HelpersStripAnsi, DropsEveryEscapeSequenceAndKeepsColoursOnRequest) {
  // Some literals below are split in two because a \x escape takes in every hex digit that
  // follows: "\x07Done" would read the D as part of the number.
  struct Case {
    std::string line, plain, drawn;  // drawn: strip_ansi_but_csi
  } cases[] = {
      {"\x1b[31mred\x1b[0m", "red", "\x1b[31mred\x1b[0m"},
      {"\x1b[1;32mok", "ok", "\x1b[1;32mok"},
      {"plain [line] 한글", "plain [line] 한글", "plain [line] 한글"},
      {"keep\x1b[12", "keep", "keep\x1b[12"},
      {"\x1b[38;5;208m주황\x1b[m!", "주황!", "\x1b[38;5;208m주황\x1b[m!"},
      {"\x1b[2K\x1b[1Gcursor", "cursor", "\x1b[2K\x1b[1Gcursor"},
      // strings: a window title ended by BEL or by ST, a hyperlink, DCS and APC
      {"\x1b]0;title\x07" "Done", "Done", "Done"},
      {"\x1b]2;title\x1b\\Done", "Done", "Done"},
      {"\x1b]8;;https://x.example\x1b\\link\x1b]8;;\x1b\\!", "link!", "link!"},
      {"a\x1bPq#0;2;0;0;0\x1b\\b\x1b_app\x07" "c", "abc", "abc"},
      {"\x1b]0;never ended", "", ""},
      // another ESC ends a string as it would in a terminal
      {"\x1b]0;t\x1b[31mred", "red", "\x1b[31mred"},
      // short escapes: save cursor, charset, reverse index, reset
      {"\x1b" "7a\x1b(Bb\x1bMc\x1b" "cd", "abcd", "abcd"},
      {"tail\x1b", "tail", "tail"},
      {"\x1b\x1b[31m", "", "\x1b[31m"},
      {"\x1b한", "한", "한"},
      {"line\x1b\n", "line\n", "line\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_ansi(c.line), c.plain) << c.line;
    EXPECT_EQ(strip_ansi_but_csi(c.line), c.drawn) << c.line;
  }
}

// Links are followed to judge what they lead to, so a link to a file passes, while a link to a
// folder or to nothing does not.
TEST(HelpersExistingFile, KeepsOnlyRegularFiles) {
  TempDir dir;
  write_file(dir.path() / "server.jar", "jar");
  fs::create_directory_symlink(dir.path(), dir.path() / "folder-link");
  fs::create_symlink(dir.path() / "server.jar", dir.path() / "file-link");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  struct Case {
    std::optional<fs::path> path;
    bool kept;
  } cases[] = {
      {dir.path() / "server.jar", true},
      {dir.path() / "file-link", true},
      {dir.path(), false},
      {dir.path() / "folder-link", false},
      {dir.path() / "dangling", false},
      {dir.path() / "missing", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto kept = existing_file(c.path);
    EXPECT_EQ(kept.has_value(), c.kept) << c.path.value_or("(none)");
    if (c.kept && kept) {
      // The path comes back as it was given: for file-link that is the link itself, not
      // server.jar.
      EXPECT_EQ(*kept, *c.path);
    }
  }
}

// A temporary folder on another file system than the temporary folder, when
// the machine has one: moves between the two cannot be renames.
class OtherDeviceDir {
 public:
  // Leaves path_ empty when /dev/shm is missing or has the same device number as the near folder.
  // The caller must test path() and skip the test then, as a plain rename would succeed and prove
  // nothing about copying.
  explicit OtherDeviceDir(const fs::path& near) {
    struct stat a{}, b{};
    if (::stat(near.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
      return;
    // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change.
    std::string pattern = "/dev/shm/ov-move-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~OtherDeviceDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test run.
    std::error_code ec;
    if (path_) fs::remove_all(*path_, ec);
  }
  const std::optional<fs::path>& path() const { return path_; }

 private:
  std::optional<fs::path> path_;
};

// Reads the number of the entry itself, without following a link. A rename on one file system
// keeps this number, while a copy gets a new one.
ino_t inode(const fs::path& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

// A move across file systems keeps a record of its working copy in the
// data folder: each test has one of its own.
class HelpersMoveFile : public test::TempHomeTest {};

// The second move goes onto the name the first one filled, so it checks replacing as well as
// creating two levels of missing folders.
TEST_F(HelpersMoveFile, CreatesTheFolderAndReplacesTheTarget) {
  TempDir dir;
  write_file(dir.path() / "a.jar", "new");
  fs::path target = dir.path() / "trash" / "deep" / "a.jar";
  ASSERT_TRUE(move_file(dir.path() / "a.jar", target));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "a.jar"));

  write_file(dir.path() / "b.jar", "newer");
  ASSERT_TRUE(move_file(dir.path() / "b.jar", target));
  EXPECT_EQ(read_file(target), "newer");
  EXPECT_FALSE(fs::exists(dir.path() / "b.jar"));
}

TEST_F(HelpersMoveFile, FailsWithTheFileSystemErrorForAMissingSource) {
  TempDir dir;
  auto moved = move_file(dir.path() / "missing.jar", dir.path() / "out.jar");
  ASSERT_FALSE(moved);
  // The text is a Korean sentence with the system's own error message in brackets behind it; both
  // parts are compared.
  EXPECT_EQ(moved.error(), "그 파일이나 폴더가 없어요. (No such file or directory)");
  EXPECT_FALSE(fs::exists(dir.path() / "out.jar"));
}

TEST_F(HelpersMoveFile, CopiesAndDeletesAcrossFileSystems) {
  TempDir dir;
  OtherDeviceDir other(dir.path());
  if (!other.path()) GTEST_SKIP() << "no second file system here";
  fs::path from = *other.path() / "a.jar", to = dir.path() / "in" / "a.jar";
  write_file(from, "across");
  // The target already exists, so the copying path has to replace it just as a rename would.
  write_file(to, "old");
  auto moved = move_file(from, to);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(to), "across");
  EXPECT_FALSE(fs::exists(from));
}

TEST_F(HelpersMoveFile, APipeIsNeverReadAcrossFileSystems) {
  TempDir dir;
  OtherDeviceDir other(dir.path());
  if (!other.path()) GTEST_SKIP() << "no second file system here";
  fs::path from = *other.path() / "pipe.zip", to = dir.path() / "in" / "pipe.zip";
  ASSERT_EQ(::mkfifo(from.c_str(), 0600), 0);
  auto moved = move_file(from, to);  // with no writer, a blocking read would wait for good
  ASSERT_FALSE(moved);
  // The refusal leaves the pipe where it was, still a pipe, and symlink_status looks at the
  // entries without opening them.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(from)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
}

// Onto a disk too small for it: the target keeps its bytes and the source
// stays, with no working copy left beside either; with room it moves.
TEST_F(HelpersMoveFile, AcrossFileSystemsTheTargetStaysAsItWasUntilTheCopyIsWhole) {
  test::SmallDisk disk;
  if (!disk.mount(home() / "small", "1m")) GTEST_SKIP() << "no tmpfs can be mounted here";
  fs::path from = home() / "big.jar", to = disk.path() / "plugins" / "big.jar";
  // 1.5 MiB does not fit on the 1 MiB disk, so the copy has to run out of room. The checks below
  // call noise() with the same arguments to get the same bytes again.
  write_file(from, test::noise(1536 * 1024, 3));
  write_file(to, "installed");
  auto moved = move_file(from, to);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "디스크 공간이 부족해요.");
  EXPECT_EQ(read_file(to), "installed");
  EXPECT_EQ(test::names_in(to.parent_path()), std::vector<std::string>{"big.jar"});
  EXPECT_EQ(read_file(from), test::noise(1536 * 1024, 3));
  // The record of the working copy has to be cleared on failure too, or it would name a copy that
  // is no longer there.
  EXPECT_EQ(test::names_in(app_dir() / "working-jobs"), std::vector<std::string>{});

  // The same move is tried again with room for it, which works only because the failed attempt
  // left the source whole.
  ASSERT_TRUE(disk.grow("4m"));
  moved = move_file(from, to);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(to), test::noise(1536 * 1024, 3));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(test::names_in(to.parent_path()), std::vector<std::string>{"big.jar"});
}

class HelpersMoveDir : public test::TempHomeTest {};

// A merge that keeps both sides drops the source's copy only where the
// target's holds the very same bytes: what a move cut short after its copy
// took the name left behind.
TEST_F(HelpersMoveDir, KeepingBothDropsOnlyACopyOfTheSameBytes) {
  TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "dst";
  write_file(src / "same.zip", "whole");
  write_file(dst / "same.zip", "whole");
  write_file(src / "other.zip", "mine");
  write_file(dst / "other.zip", "theirs");
  // The target's bytes are the beginning of this file, so a comparison that stopped at the shorter
  // length would drop the source and lose the rest.
  write_file(src / "longer.zip", "whole and more");
  write_file(dst / "longer.zip", "whole");
  write_file(src / "new.zip", "new");
  auto moved = move_dir(src, dst, MoveConflict::KeepBoth);
  // Files left behind in the source do not make this kind of merge a failure; a caller that needs
  // to know has to look into src.
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(test::names_in(src), (std::vector<std::string>{"longer.zip", "other.zip"}));
  EXPECT_EQ(read_file(src / "other.zip"), "mine");
  EXPECT_EQ(read_file(dst / "other.zip"), "theirs");
  EXPECT_EQ(read_file(dst / "same.zip"), "whole");
  EXPECT_EQ(read_file(dst / "new.zip"), "new");
}

TEST_F(HelpersMoveDir, OntoAMissingTargetIsOneRename) {
  TempDir dir;
  write_file(dir.path() / "src" / "sub" / "a.txt", "a");
  // The folder's inode number is taken before the move; finding it again at the target shows that
  // the folder was renamed and not rebuilt.
  ino_t before = inode(dir.path() / "src");
  auto moved = move_dir(dir.path() / "src", dir.path() / "dst");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(inode(dir.path() / "dst"), before);
  EXPECT_EQ(read_file(dir.path() / "dst" / "sub" / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(dir.path() / "src"));
}

TEST_F(HelpersMoveDir, MergesIntoAnExistingTargetWhoseFilesWin) {
  TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "dst";
  write_file(src / "both.txt", "source");
  write_file(src / "only.txt", "only");
  write_file(src / "world" / "level.dat", "level");
  write_file(src / "world" / "region" / "r.0.0.mca", "region");
  write_file(dst / "both.txt", "target");
  write_file(dst / "world" / "session.lock", "lock");

  // Without a third argument the target wins a clash. The folder world exists on both sides, so
  // the merge goes into it, while region, which only the source has, moves over.
  auto moved = move_dir(src, dst);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(dst / "both.txt"), "target");
  EXPECT_EQ(read_file(dst / "only.txt"), "only");
  EXPECT_EQ(read_file(dst / "world" / "level.dat"), "level");
  EXPECT_EQ(read_file(dst / "world" / "region" / "r.0.0.mca"), "region");
  EXPECT_EQ(read_file(dst / "world" / "session.lock"), "lock");
  // The source goes entirely, with its own both.txt: the losing copy is not kept anywhere.
  EXPECT_FALSE(fs::exists(src));
}

TEST_F(HelpersMoveDir, MovesLinksToFoldersAsLinks) {
  TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "dst", outside = dir.path() / "outside";
  write_file(outside / "keep.txt", "keep");
  fs::create_directories(src);
  fs::create_directory_symlink(outside, src / "link");
  fs::create_directories(dst);  // a merge, so every entry is looked at

  auto moved = move_dir(src, dst);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(fs::is_symlink(dst / "link"));
  EXPECT_EQ(fs::read_symlink(dst / "link"), outside);
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  // Following the link would have emptied or changed the outside folder; it must still hold its
  // single file.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(src));
}

// A folder and a file of the same name cannot be merged, so the move fails and neither side's
// content is touched.
TEST_F(HelpersMoveDir, StopsWhenASubfolderNameIsTakenByAFile) {
  TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "dst";
  write_file(src / "mods" / "a.jar", "a");
  write_file(dst / "mods", "a file");

  auto moved = move_dir(src, dst);
  ASSERT_FALSE(moved);
  EXPECT_FALSE(moved.error().empty());
  EXPECT_EQ(read_file(dst / "mods"), "a file");
  EXPECT_EQ(read_file(src / "mods" / "a.jar"), "a");
}

TEST_F(HelpersMoveDir, AMissingSourceFailsAfterTheTargetIsCreated) {
  TempDir dir;
  auto moved = move_dir(dir.path() / "missing", dir.path() / "dst");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "그 파일이나 폴더가 없어요. (No such file or directory)");
  // The target folder is left behind by the failed move, so its existence is no sign of success.
  EXPECT_TRUE(fs::is_directory(dir.path() / "dst"));
}

TEST_F(HelpersMoveDir, CopiesAcrossFileSystemsWhenRenameFails) {
  TempDir dir;
  OtherDeviceDir other(dir.path());
  if (!other.path()) GTEST_SKIP() << "no second file system here";
  fs::path src = *other.path() / "src", dst = dir.path() / "dst";
  write_file(src / "a.txt", "a");
  write_file(src / "world" / "level.dat", "level");
  // A rename between devices is refused by the system, so the tree is copied level by level and
  // the source removed after it.
  auto moved = move_dir(src, dst);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(dst / "a.txt"), "a");
  EXPECT_EQ(read_file(dst / "world" / "level.dat"), "level");
  EXPECT_FALSE(fs::exists(src));
}

}  // namespace
}  // namespace ov
