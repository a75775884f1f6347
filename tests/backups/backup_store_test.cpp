// The backup store's rules: archive names and how they read back, the
// listing, finding and deleting by name, pruning, worlds-only archives and
// where a server's backups live.
#include "backups/backup_store.hpp"

#include <sys/stat.h>

#include "backups/backup_fixtures.hpp"
#include "backups/restore.hpp"
#include "core/helpers.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// The name is the seconds, a dash, the note as one word and ".zip". Spaces, "/" and ":" each turn
// into "_", while "-", "_" and letters outside ASCII stay, so "a/b: c-d_e" gives "a_b__c-d_e": one
// underscore for the slash, then two for the colon and the space. An empty note becomes "backup",
// and 50 letters are cut to 40.
TEST(BackupNames, TheNoteBecomesTheNameWord) {
  struct Case {
    std::string note, name;
  } cases[] = {
      {"", "7-backup.zip"},
      {"손으로", "7-손으로.zip"},
      {"업그레이드 전", "7-업그레이드_전.zip"},
      {"a/b: c-d_e", "7-a_b__c-d_e.zip"},
      {std::string(50, 'x'), "7-" + std::string(40, 'x') + ".zip"},
      {" 월드만", "7-_월드만.zip"},
      {"Ünïcødé 123", "7-Ünïcødé_123.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(backup_file_name(7, c.note), c.name) << c.note;
}

// Reading back turns "_" into a space, so a note does not survive the round trip exactly: "a/b" is
// stored as "a_b" and listed as "a b". A name of another shape gives no row at all, not a row with
// empty fields.
TEST(BackupNames, OnlyNamesOfTheirShapeReadBackAsRows) {
  auto row = backup_row("123-a_b.zip", 2 * 1048576);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->createdAt, 123u);
  EXPECT_EQ(row->note, "a b");
  EXPECT_FALSE(row->worldsOnly);
  EXPECT_DOUBLE_EQ(row->sizeMib, 2.0);
  EXPECT_EQ(backup_row("+5-x.zip", 0)->createdAt, 5u);
  // backup_row is given a name and a size and nothing else, so worldsOnly has to come from the
  // name. The mark is the space before the word, stored as a leading "_"; trimming notes on the
  // way in or out would lose it.
  auto worlds = backup_row("9-_월드만.zip", 0);
  ASSERT_TRUE(worlds);
  EXPECT_EQ(worlds->note, " 월드만");
  EXPECT_TRUE(worlds->worldsOnly);
  // 18446744073709551616 is 2^64, one more than a uint64_t holds, so it must be refused and not
  // wrap around to 0. The others lack the seconds or the word, have a space after the digits or an
  // ending in capitals, or carry the leading dot and ".making" of an archive still being written.
  for (const char* not_a_backup : {".x.zip.making", ".1-x.zip.making", "ABC-x.zip", "-x.zip", "123.zip", "123-x.ZIP",
                                   "18446744073709551616-x.zip", "1 -x.zip"})
    EXPECT_FALSE(backup_row(not_a_backup, 0)) << not_a_backup;
}

// The fixture makes neither folder, so a test can check that a refused backup did not create one.
// The backups folder lies beside the server folder, which keeps archives out of what is being
// packed.
class BackupStoreTest : public test::TempHomeTest {
 protected:
  fs::path server() const { return home() / "srv"; }
  fs::path backups() const { return home() / "backups"; }
};

TEST_F(BackupStoreTest, TheListingIsNewestFirstAndEqualSecondsKeepTheFoldersOrder) {
  for (const char* name : {"5-b.zip", "9-a.zip", "5-c.zip", ".9-x.zip.making", "notes.txt"}) write_file(backups() / name, "z");
  // A folder whose name fits is listed like an archive, because the listing goes by the name.
  // Resolving that name is what turns it down, as the next test shows with 6-folder.zip.
  fs::create_directories(backups() / "3-folder.zip");
  std::vector<std::string> listed;
  for (const BackupFile& row : list_backup_files(backups())) listed.push_back(row.fileName);
  // Four of the six names are rows; the ".making" file and the text file drop out. The two rows of
  // second 5 may stand in either order, so only the first and last places are fixed.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], "9-a.zip");
  EXPECT_EQ(listed[3], "3-folder.zip");
  // 5-b and 5-c in whatever order the folder gives them, the same each time
  std::vector<std::string> again;
  for (const BackupFile& row : list_backup_files(backups())) again.push_back(row.fileName);
  EXPECT_EQ(listed, again);
  EXPECT_TRUE(list_backup_files(home() / "missing").empty());
}

TEST_F(BackupStoreTest, NamesAreCheckedBeforeAnyFileIsTouched) {
  write_file(backups() / "5-a.zip", "z");
  write_file(home() / "outside.zip", "z");
  fs::create_directories(backups() / "6-folder.zip");
  // The link's own name is well formed and its target exists, so only a check for links can refuse
  // it. It gets the format error, not the one for a missing file, and outside.zip must still be
  // there afterwards.
  fs::create_symlink(home() / "outside.zip", backups() / "7-link.zip");
  struct Case {
    std::string name, error;
  } cases[] = {
      {"../x", "백업 이름이 형식이 맞지 않아요."},
      {"..", "백업 이름이 형식이 맞지 않아요."},
      {"a\\b.zip", "백업 이름이 형식이 맞지 않아요."},
      {"%2e%2e", "백업 이름이 형식이 맞지 않아요."},
      {"CON.zip", "백업 이름이 형식이 맞지 않아요."},
      {"7-link.zip", "백업 이름이 형식이 맞지 않아요."},
      {"missing.zip", "그 백업을 찾을 수 없어요."},
      {"6-folder.zip", "그 백업을 찾을 수 없어요."},
  };
  for (const auto& c : cases) EXPECT_EQ(delete_backup_file(backups(), c.name).error(), c.error) << c.name;
  EXPECT_TRUE(fs::exists(home() / "outside.zip"));
  EXPECT_EQ(resolve_backup_file(home() / "nowhere", "5-a.zip").error(), "그 백업을 찾을 수 없어요.");
  // Spaces around a name are trimmed before it is looked up. The expected path starts from the
  // canonical folder, so the comparison also holds where the temporary home itself lies behind a
  // link.
  EXPECT_EQ(*resolve_backup_file(backups(), " 5-a.zip "), fs::canonical(backups()) / "5-a.zip");
  ASSERT_TRUE(delete_backup_file(backups(), "5-a.zip"));
  EXPECT_FALSE(fs::exists(backups() / "5-a.zip"));
}

TEST_F(BackupStoreTest, PruningGoesByTheSecondsInTheName) {
  // One second past 30 days after second 1000. Seen from here 1000-old is 2592001 seconds old and
  // goes, while 1001-kept is exactly 2592000 seconds old and stays.
  uint64_t now = 1000 + 30 * 86400 + 1;
  write_file(backups() / "1000-old.zip", "z");
  write_file(backups() / "1001-kept.zip", "z");
  write_file(backups() / "1-unlisted.txt", "z");
  // The five newest archives are kept whatever their age, so five newer ones are needed before an
  // old one can be pruned at all. The newest is named with now itself, which makes ages count from
  // now.
  for (int i = 0; i < 5; ++i) write_file(backups() / (std::to_string(now - i) + "-newer.zip"), "z");
  prune_old_backups(backups(), 0, now);
  EXPECT_TRUE(fs::exists(backups() / "1000-old.zip")) << "0 days keeps everything";
  // With the clock one second back the newest archive lies ahead of it, so ages count from now - 1
  // and 1000-old is exactly 2592000 seconds old. The limit itself still counts as kept.
  prune_old_backups(backups(), 30, now - 1);
  EXPECT_TRUE(fs::exists(backups() / "1000-old.zip")) << "exactly 30 days old stays";
  prune_old_backups(backups(), 30, now);
  EXPECT_FALSE(fs::exists(backups() / "1000-old.zip"));
  EXPECT_TRUE(fs::exists(backups() / "1001-kept.zip"));
  EXPECT_TRUE(fs::exists(backups() / "1-unlisted.txt"));
}

// Ages count from the server's newest archive (from now where that one lies
// ahead of it), and no age removes one of the newest five: what a clock set
// ahead prunes is what the right clock prunes, never more.
TEST_F(BackupStoreTest, PruningCountsAgesFromTheNewestArchiveAndKeepsTheNewestFive) {
  const uint64_t day = 86400, t = 1'700'000'000;
  struct Case {
    const char* what;
    uint32_t days;
    std::vector<uint64_t> made;  // the seconds in the names
    uint64_t now;
    // Written newest first, because it is compared with the order in which the listing returns the
    // rows.
    std::vector<uint64_t> kept;
  };
  // Rows with more than five archives kept show the age rule at work, since the newest five stay
  // anyway. In the 31 days ahead row, ages from now would put all seven past 30 days and leave
  // five; from the newest, the oldest is 6 days old and all stay. In the row named ahead, t - 40
  // is the sixth: from now it is 100 seconds old and stays, but from t + 31 days it would go.
  const std::vector<Case> cases = {
      {"a right clock: what is older than the days goes", 7,
       {t, t - 1 * day, t - 2 * day, t - 3 * day, t - 4 * day, t - 8 * day, t - 9 * day}, t + 60,
       {t, t - 1 * day, t - 2 * day, t - 3 * day, t - 4 * day}},
      {"the clock 8 days ahead at a start prunes what the right clock does", 7,
       {t, t - 1 * day, t - 2 * day, t - 3 * day, t - 4 * day, t - 8 * day, t - 9 * day}, t + 8 * day,
       {t, t - 1 * day, t - 2 * day, t - 3 * day, t - 4 * day}},
      {"31 days ahead with the default 30 days: every archive stays", 30,
       {t, t - 1, t - 2 * day, t - 3 * day, t - 4 * day, t - 5 * day, t - 6 * day}, t + 31 * day,
       {t, t - 1, t - 2 * day, t - 3 * day, t - 4 * day, t - 5 * day, t - 6 * day}},
      {"one archive named a day ahead, two real ones: the newest five stay", 1, {t + day + 5, t + 1, t}, t + day + 5,
       {t + day + 5, t + 1, t}},
      {"an archive named ahead by a clock since set right counts from now", 1,
       {t + 31 * day, t, t - 10, t - 20, t - 30, t - 40, t - 2 * day}, t + 60,
       {t + 31 * day, t, t - 10, t - 20, t - 30, t - 40}},
      {"a server not backed up for long keeps the days before its newest", 30,
       {t, t - 10 * day, t - 20 * day, t - 25 * day, t - 29 * day, t - 29 * day - 5, t - 31 * day}, t + 90 * day,
       {t, t - 10 * day, t - 20 * day, t - 25 * day, t - 29 * day, t - 29 * day - 5}},
      {"the newest five stay however old", 1, {t, t - 3 * day, t - 4 * day, t - 5 * day, t - 6 * day, t - 7 * day},
       t + 60, {t, t - 3 * day, t - 4 * day, t - 5 * day, t - 6 * day}},
  };
  for (const Case& c : cases) {
    // Each case needs an empty folder: an archive left from the case before would count among the
    // newest five or become the one that ages are measured from.
    fs::remove_all(backups());
    for (uint64_t secs : c.made) write_file(backups() / backup_file_name(secs, "자동"), "z");
    prune_old_backups(backups(), c.days, c.now);
    std::vector<uint64_t> kept;
    for (const BackupFile& row : list_backup_files(backups())) kept.push_back(row.createdAt);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST_F(BackupStoreTest, WorldsOnlyTakesTheWorldFoldersAndRefusesWithoutAny) {
  write_file(server() / "server.properties", "x");
  EXPECT_EQ(create_backup_zip(server(), "", backups(), true).error(),
            "담을 월드 폴더를 찾지 못했어요. 서버를 한 번 켜 주세요.");
  // The search for worlds comes before the backups folder is made, so a refusal leaves the disk as
  // it was.
  EXPECT_FALSE(fs::exists(backups())) << "nothing is made, not even the folder";

  write_file(server() / "lobby" / "level.dat", "l");
  // A working folder inside a world is skipped as well, or each worlds-only archive would carry
  // the older ones along.
  write_file(server() / "lobby" / ".ostrivelkane-backups" / "1-x.zip", "z");
  write_file(server() / "world_nether" / "DIM-1" / "r.mca", "n");
  write_file(server() / "mods" / "a.jar", "j");
  auto made = create_backup_zip(server(), "", backups(), true);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->note, " 월드만");
  EXPECT_TRUE(made->worldsOnly);
  EXPECT_TRUE(made->fileName.ends_with("-_월드만.zip")) << made->fileName;
  // Only the names matter here, so the entries are not read back. world_nether has no level.dat
  // and is still taken, while mods and server.properties stay out.
  auto view = test::python_zip_view(backups() / made->fileName, false);
  std::sort(view.names.begin(), view.names.end());
  EXPECT_EQ(view.names, (std::vector<std::string>{"lobby/", "lobby/level.dat", "world_nether/", "world_nether/DIM-1/",
                                                  "world_nether/DIM-1/r.mca"}));
  auto listed = list_backup_files(backups());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].note, " 월드만");
  EXPECT_TRUE(listed[0].worldsOnly);
}

// level-name=worlds/main: the world the server opens is in a worlds-only
// archive, with its nether and end beside it and the folder above it first,
// and a restore puts it back there.
TEST_F(BackupStoreTest, WorldsOnlyTakesTheWorldTheServerOpensInASubfolder) {
  write_file(server() / "server.properties", "level-name=worlds/main\n");
  write_file(server() / "worlds" / "main" / "level.dat", "main");
  write_file(server() / "worlds" / "main_nether" / "DIM-1" / "r.mca", "nether");
  // The folder above the world gets an entry of its own, but not its other contents: worlds/ is in
  // the archive and this file is not.
  write_file(server() / "worlds" / "notes.txt", "not a world");
  write_file(server() / "world" / "level.dat", "the world/ it no longer opens, a world still");
  write_file(server() / "mods" / "a.jar", "j");
  auto made = create_backup_zip(server(), "", backups(), true);
  ASSERT_TRUE(made) << made.error();
  auto view = test::python_zip_view(backups() / made->fileName, true);
  EXPECT_EQ(view.bad, "");
  // This has to run before the sort below, which loses the order in the archive. An entry standing
  // before its folder would be returned by name.
  EXPECT_EQ(test::entry_before_its_folder(view.names), "");
  std::sort(view.names.begin(), view.names.end());
  EXPECT_EQ(view.names, (std::vector<std::string>{"world/", "world/level.dat", "worlds/", "worlds/main/",
                                                  "worlds/main/level.dat", "worlds/main_nether/",
                                                  "worlds/main_nether/DIM-1/", "worlds/main_nether/DIM-1/r.mca"}));

  // One world is changed and the other removed, so the restore has to both replace a file and make
  // a folder again. notes.txt is left alone to show that a neighbour outside the archive survives.
  write_file(server() / "worlds" / "main" / "level.dat", "changed since");
  fs::remove_all(server() / "worlds" / "main_nether");
  auto restored = restore_backup_file(server(), backups(), home() / "journals", made->fileName);
  ASSERT_TRUE(restored) << restored.error();
  auto files = test::folder_files(server() / "worlds");
  EXPECT_EQ(files["main/level.dat"], "main");
  EXPECT_EQ(files["main_nether/DIM-1/r.mca"], "nether");
  EXPECT_EQ(files["notes.txt"], "not a world") << "what the archive lacks stays";
}

// A worlds-only archive whose every world lies outside the folder or behind
// a link would hold no world: it is refused naming them, and nothing is
// left in the backups folder, where an empty archive was made (a link) or
// the user was told to start the server once (a world outside).
TEST_F(BackupStoreTest, WorldsOnlyRefusesWhatWouldHoldNoWorldNamingWhereTheWorldsAre) {
  fs::path outer = home() / "Outer";
  for (const char* world : {"world", "world_nether"}) write_file(outer / world / "level.dat", "outer");
  // The messages name what stands in the way, not always the level. In the third case level-name
  // is worlds/main, but worlds is the link, so worlds is named and counted as one. In the first,
  // world_nether beside the level is counted too, which gives two.
  struct Case {
    std::string what, properties;
    std::function<void()> make;
    std::string said;
  } cases[] = {
      {"the level outside the folder", "level-name=../Outer/world\n", [] {},
       "월드만 백업할 수 없어요. 서버 폴더 밖에 있거나 링크 너머에 있어서 이 월드 2개를 담지 못해요: ../Outer/world, "
       "../Outer/world_nether"},
      {"the world a link", "", [&] { fs::create_directory_symlink(outer / "world", server() / "world"); },
       "월드만 백업할 수 없어요. 서버 폴더 밖에 있거나 링크 너머에 있어서 이 월드 1개를 담지 못해요: world"},
      {"a link on the way to the level", "level-name=worlds/main\n",
       [&] { fs::create_directory_symlink(outer, server() / "worlds"); },
       "월드만 백업할 수 없어요. 서버 폴더 밖에 있거나 링크 너머에 있어서 이 월드 1개를 담지 못해요: worlds"},
      {"no world yet", "level-name=survival\n", [] {}, "담을 월드 폴더를 찾지 못했어요. 서버를 한 번 켜 주세요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all takes away a link and not what it points to, so Outer survives for the next case.
    // The server folder must exist again before make() runs, because the links are put inside it;
    // writing server.properties does that.
    fs::remove_all(server());
    write_file(server() / "server.properties", c.properties);
    c.make();
    auto made = create_backup_zip(server(), "", backups(), true);
    // A backup made by mistake shows up as "made <name>" beside the expected text, so one
    // comparison covers both outcomes.
    EXPECT_EQ(made ? "made " + made->fileName : made.error(), c.said);
    EXPECT_TRUE(!fs::exists(backups()) || fs::is_empty(backups())) << "nothing is left";
  }
}

TEST_F(BackupStoreTest, ATakenNameIsNeverReplaced) {
  write_file(server() / "a.txt", "a");
  uint64_t now = unix_time_secs();
  // names of this second and the next few are taken: by an archive and by one being made
  write_file(backups() / backup_file_name(now, "x"), "someone else's");
  // The hidden name of an archive still being written blocks its second just like a finished one.
  // With now and now + 1 taken, the first free second is now + 2, or a later one if the clock has
  // moved on, hence the check for at least that.
  write_file(backups() / ("." + backup_file_name(now + 1, "x") + ".making"), "being made");
  auto first = create_backup_zip(server(), "x", backups(), false);
  auto second = create_backup_zip(server(), "x", backups(), false);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->fileName, second->fileName);
  EXPECT_GE(first->createdAt, now + 2);
  EXPECT_EQ(test::read_file(backups() / backup_file_name(now, "x")), "someone else's");
  // When the second is moved on to find a free name, createdAt moves with it, so the row returned
  // agrees with the one later read from the name.
  EXPECT_EQ(first->fileName, backup_file_name(first->createdAt, "x"));
}

TEST_F(BackupStoreTest, ABackupsFolderInsideTheServerIsLeftOut) {
  write_file(server() / "a.txt", "a");
  auto made = create_backup_zip(server(), "in", server() / "keep" / "backups", false);
  ASSERT_TRUE(made) << made.error();
  auto view = test::python_zip_view(server() / "keep" / "backups" / made->fileName, false);
  std::sort(view.names.begin(), view.names.end());
  // The folder that receives the archive is left out by its path, as nothing in the name "backups"
  // marks it. Its parent keep/ stays in the archive, empty.
  EXPECT_EQ(view.names, (std::vector<std::string>{"a.txt", "keep/"}));
}

TEST_F(BackupStoreTest, TheBackupRootGetsOneFolderPerServer) {
  ServerInstance server;
  server.id = "srv/1";
  // In the app's own folder the id alone names the server, with "/" turned into "_" so that it
  // stays one folder. Under a root chosen by the user the last part of this path goes in front,
  // giving survival-srv_1.
  server.path = (home() / "servers" / "survival").string();
  AppSettings settings;
  EXPECT_EQ(*backups_dir(server, settings), app_dir() / "server-data" / "srv_1" / "backups");
  settings.backupRoot = "  " + (home() / "root").string() + " ";
  EXPECT_EQ(*backups_dir(server, settings), app_dir() / "server-data" / "srv_1" / "backups")
      << "a root that does not exist is not used";
  fs::create_directories(home() / "root");
  EXPECT_EQ(*backups_dir(server, settings), home() / "root" / "survival-srv_1");
}

}  // namespace
}  // namespace ov
