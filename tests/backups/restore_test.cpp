// Restoring an archive over a server folder: what comes back and what stays,
// entries that try to leave the folder, archives that lie or are damaged,
// and a stop at every step of the swap undone by the recovery.
#include "backups/restore.hpp"

#include <set>

#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "servers/server_fixtures.hpp"
#include "support/tiny_zip.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::folder_files;
using test::read_file;
using test::write_file;

class RestoreTest : public test::TempHomeTest {
 protected:
  fs::path server() const { return home() / "srv"; }
  fs::path backups() const { return home() / "backups"; }
  fs::path restoring() const { return server() / ".ostrivelkane-restoring"; }
  fs::path journals() const { return home() / "journals"; }

  void TearDown() override {
    set_restore_step_hook(nullptr);
    TempHomeTest::TearDown();
  }

  // The folder an archive is made of, then changed: a region file and a
  // datapack folder made later inside the world, a file the archive lacks at
  // the top, a changed level.dat; fresh.txt is gone again.
  std::string backed_up_then_changed() {
    fs::remove_all(server());
    write_file(server() / "world" / "level.dat", "old level");
    write_file(server() / "world" / "region" / "r.0.0.mca", "old region");
    write_file(server() / "server.properties", "old props");
    write_file(server() / "mods" / "a.jar", "jar");
    write_file(server() / "fresh.txt", "fresh");
    auto made = create_backup_zip(server(), "base", backups(), false);
    EXPECT_TRUE(made) << made.error();
    write_file(server() / "world" / "level.dat", "changed level");
    write_file(server() / "world" / "region" / "r.9.9.mca", "made later");
    write_file(server() / "world" / "datapacks" / "pack" / "pack.mcmeta", "added later");
    write_file(server() / "server.properties", "changed props");
    write_file(server() / "notes.txt", "not in the archive");
    fs::remove(server() / "fresh.txt");
    return made ? made->fileName : "";
  }

  size_t journal_count() const {
    std::error_code ec;
    if (!fs::exists(journals(), ec)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(journals()), fs::directory_iterator()));
  }

  size_t stamps() const {
    std::error_code ec;
    if (!fs::exists(restoring(), ec)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(restoring()), fs::directory_iterator()));
  }
};

TEST_F(RestoreTest, PutsBackWhatTheArchiveHoldsAndKeepsWhatItLacks) {
  std::string archive = backed_up_then_changed();
  auto before = folder_files(server());
  auto safety = restore_backup_file(server(), backups(), journals(), archive);
  ASSERT_TRUE(safety) << safety.error();
  // the safety backup, made while the archive unpacked inside the folder,
  // holds the folder as it was and nothing of the unpacking
  auto held = test::python_zip_view(backups() / safety->fileName, true);
  ASSERT_TRUE(held.ok);
  EXPECT_EQ(held.bad, "");
  std::set<std::string> names(held.names.begin(), held.names.end()), was;
  for (const auto& [name, bytes] : before) was.insert(name);
  EXPECT_EQ(names, was);
  EXPECT_EQ(safety->note, "되돌리기 전");
  EXPECT_FALSE(safety->worldsOnly);
  EXPECT_NE(safety->fileName, archive);
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "old level");
  EXPECT_EQ(read_file(server() / "world" / "region" / "r.0.0.mca"), "old region");
  // what the archive lacks stays, inside the restored folders too
  EXPECT_EQ(read_file(server() / "world" / "region" / "r.9.9.mca"), "made later");
  EXPECT_EQ(read_file(server() / "world" / "datapacks" / "pack" / "pack.mcmeta"), "added later");
  EXPECT_EQ(read_file(server() / "server.properties"), "old props");
  EXPECT_EQ(read_file(server() / "fresh.txt"), "fresh");
  EXPECT_EQ(read_file(server() / "notes.txt"), "not in the archive");
  EXPECT_EQ(read_file(server() / "mods" / "a.jar"), "jar");

  // finished: no staging and no old copy are left; the safety backup holds
  // what was replaced
  EXPECT_FALSE(fs::exists(restoring()));
  auto listed = list_backup_files(backups());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_GE(safety->createdAt, listed[1].createdAt) << "the safety backup is the newest";

  ASSERT_TRUE(restore_backup_file(server(), backups(), journals(), safety->fileName));
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "changed level");
  EXPECT_EQ(read_file(server() / "server.properties"), "changed props");
  EXPECT_EQ(read_file(server() / "world" / "region" / "r.9.9.mca"), "made later");
  EXPECT_FALSE(fs::exists(restoring()));
}

// What the archive holds and the folder does not, and the folder's own kinds
// of item where the archive has another: the archive's comes in, the rest of
// the folder stays.
TEST_F(RestoreTest, WhereKindsDifferTheArchivesItemComesIn) {
  write_file(server() / "world" / "level.dat", "old");
  write_file(server() / "world" / "stats", "a file in the folder");
  write_file(server() / "config" / "a.toml", "x");
  fs::create_directories(backups());
  test::write_zip(backups() / "5-kinds.zip",
                  {{test::ZipItem::File, "world/stats/p.json", "a folder in the archive"},
                   {test::ZipItem::File, "world/level.dat", "restored"},
                   {test::ZipItem::File, "config", "a file in the archive"}});
  ASSERT_TRUE(restore_backup_file(server(), backups(), journals(), "5-kinds.zip"));
  EXPECT_EQ(read_file(server() / "world" / "stats" / "p.json"), "a folder in the archive");
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "restored");
  EXPECT_EQ(read_file(server() / "config"), "a file in the archive");
  EXPECT_FALSE(fs::exists(restoring()));
}

TEST_F(RestoreTest, EntriesThatLeaveTheFolderAreSkipped) {
  write_file(server() / "world" / "level.dat", "old level");
  fs::create_directories(backups());
  test::write_zip(backups() / "5-crafted.zip",
                  {{test::ZipItem::File, "../evil.txt", "evil"},
                   {test::ZipItem::File, "/abs.txt", "abs"},
                   {test::ZipItem::File, "world/../../evil2.txt", "evil"},
                   {test::ZipItem::Link, "world/link", "/etc/passwd"},
                   {test::ZipItem::File, ".ostrivelkane-restoring/x", "no"},
                   {test::ZipItem::File, "world/level.dat", "crafted"}});
  auto safety = restore_backup_file(server(), backups(), journals(), "5-crafted.zip");
  ASSERT_TRUE(safety) << safety.error();
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "crafted");
  EXPECT_FALSE(fs::exists(home() / "evil.txt"));
  EXPECT_FALSE(fs::exists(home() / "evil2.txt"));
  EXPECT_FALSE(fs::exists(server() / "evil.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(server() / "world" / "link")));
}

TEST_F(RestoreTest, DamagedArchivesChangeNothing) {
  write_file(server() / "world" / "level.dat", "old level");
  auto before = folder_files(server());
  // the stored CRC of one entry no longer matches: alone, and among forty
  // that several workers share
  using Entries = std::vector<std::pair<std::string, std::string>>;
  Entries crowd;
  for (int i = 0; i < 40; ++i)
    crowd.push_back({"world/region/r." + std::to_string(i) + ".mca", std::string(5000, 'r') + std::to_string(i)});
  crowd[30].second = "crafted level";
  for (const Entries& entries : {Entries{{"world/level.dat", "crafted level"}}, crowd}) {
    std::string zip = test::zip_of(entries);
    zip[zip.find("crafted level")] = 'C';
    write_file(backups() / "5-flipped.zip", zip);
    auto flipped = restore_backup_file(server(), backups(), journals(), "5-flipped.zip");
    ASSERT_FALSE(flipped);
    EXPECT_TRUE(flipped.error().starts_with("백업을 읽을 수 없어요: ")) << flipped.error();
    EXPECT_NE(flipped.error().find("CRC"), std::string::npos) << flipped.error();
    EXPECT_EQ(folder_files(server()), before);
    EXPECT_FALSE(fs::exists(restoring()));
  }
  write_file(backups() / "6-junk.zip", "not a zip at all");

  size_t archives = list_backup_files(backups()).size();
  auto junk = restore_backup_file(server(), backups(), journals(), "6-junk.zip");
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().starts_with("백업이 깨졌어요: ")) << junk.error();
  EXPECT_EQ(list_backup_files(backups()).size(), archives) << "no safety backup for an archive that cannot be read";
  EXPECT_EQ(restore_backup_file(server(), backups(), journals(), "../x").error(), "백업 이름이 형식이 맞지 않아요.");
  EXPECT_EQ(restore_backup_file(server(), backups(), journals(), "7-none.zip").error(), "그 백업을 찾을 수 없어요.");
}

// Archives that name one path twice, or as a file and as a folder, come in
// alike on every run, however the entries are shared out to be unpacked:
// of a file named twice the later, a file over a folder entry of its name;
// a file with an entry below it refuses the archive before the safety
// backup is made.
TEST_F(RestoreTest, OddArchivesComeInAsTheirOrderSays) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    Entries entries;
    const char* error;  // nullptr: restored, cfg holding `cfg`
    const char* cfg = "file";
  };
  auto region = [](int i) { return std::string(5000, static_cast<char>('a' + i % 26)) + std::to_string(i); };
  Entries crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back({"world/region/r." + std::to_string(i) + ".mca", region(i)});
  auto with_crowd = [&](const Entries& odd) {
    auto all = crowd;
    all.insert(all.begin() + 20, odd.begin(), odd.end());
    return all;
  };
  const char* below_a_file = "압축 파일 안에 같은 이름이 파일로도 폴더로도 있어 풀지 않아요: cfg/inner";
  const std::vector<Case> cases = {
      {"a file twice", with_crowd({{"cfg", "file"}, {"cfg", "second"}}), nullptr, "second"},
      {"a file three times", with_crowd({{"cfg", "one"}, {"a", "a"}, {"cfg", "two"}, {"cfg", "three"}}), nullptr,
       "three"},
      {"a folder, then a file of its name", with_crowd({{"cfg/", ""}, {"cfg", "file"}}), nullptr},
      {"a file, then a file inside it", with_crowd({{"cfg", "file"}, {"cfg/inner", "x"}}), below_a_file},
      {"a file inside, then the file", with_crowd({{"cfg/inner", "x"}, {"cfg", "file"}}), below_a_file},
      {"a file, then a folder entry of its name", with_crowd({{"cfg", "file"}, {"cfg/", ""}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(server());
    fs::remove_all(backups());
    write_file(server() / "world" / "level.dat", "old level");
    write_file(backups() / "5-odd.zip", test::zip_of(c.entries));
    auto before = folder_files(server());
    for (int run = 0; run < 3; ++run) {
      auto restored = restore_backup_file(server(), backups(), journals(), "5-odd.zip");
      EXPECT_FALSE(fs::exists(restoring()));
      if (!c.error) {
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(read_file(server() / "cfg"), c.cfg);
        EXPECT_EQ(read_file(server() / "world" / "region" / "r.39.mca"), region(39));
        continue;
      }
      ASSERT_FALSE(restored);
      EXPECT_EQ(restored.error(), c.error) << "the same refusal on every run";
      EXPECT_EQ(folder_files(server()), before);
      EXPECT_EQ(list_backup_files(backups()).size(), 1u) << "no safety backup for a refused archive";
    }
  }
}

// One stored entry whose Zip64 sizes claim 4 PiB unpacked.
std::string zip_claiming_petabytes() {
  auto put16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); };
  auto put64 = [&](std::string& out, uint64_t v) { put32(out, uint32_t(v)), put32(out, uint32_t(v >> 32)); };
  std::string name = "big.dat", data = "x", extra;
  put16(extra, 1), put16(extra, 16), put64(extra, uint64_t{1} << 52), put64(extra, 1);
  auto common = [&](std::string& out) {
    put16(out, 45), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x21);
    put32(out, test::crc32_of(data)), put32(out, 0xFFFFFFFF), put32(out, 0xFFFFFFFF);
    put16(out, uint32_t(name.size())), put16(out, uint32_t(extra.size()));
  };
  std::string zip, central;
  put32(zip, 0x04034b50), common(zip), zip += name + extra + data;
  put32(central, 0x02014b50), put16(central, 45), common(central);
  put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0), put32(central, 0);
  central += name + extra;
  uint32_t at = uint32_t(zip.size());
  zip += central;
  put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0), put16(zip, 1), put16(zip, 1);
  put32(zip, uint32_t(central.size())), put32(zip, at), put16(zip, 0);
  return zip;
}

TEST_F(RestoreTest, RefusesWhenTheDiskCannotHoldIt) {
  write_file(server() / "a.txt", "a");
  write_file(backups() / "5-huge.zip", zip_claiming_petabytes());
  EXPECT_EQ(restore_backup_file(server(), backups(), journals(), "5-huge.zip").error(), "디스크 공간이 모자라 되돌릴 수 없어요.");
  EXPECT_EQ(list_backup_files(backups()).size(), 1u) << "no safety backup was made";
}

int stop_at = 0;

TEST_F(RestoreTest, AStopAtAnyStepIsUndoneOrKeptWhole) {
  // the archive holds fresh.txt (gone from the folder), mods,
  // server.properties and world: 1 unpacked, 2 fresh.txt in, 3-4 mods,
  // 5-6 server.properties, 7-8 world, 9 world/datapacks and 10
  // world/region/r.9.9.mca back from the old world, 11 committed
  constexpr int kSteps = 11;
  std::string archive = backed_up_then_changed();
  auto before = folder_files(server());
  ASSERT_TRUE(restore_backup_file(server(), backups(), journals(), archive));
  auto restored = folder_files(server());
  ASSERT_NE(before, restored);
  for (stop_at = 1;; ++stop_at) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop_at));
    fs::remove_all(backups());
    archive = backed_up_then_changed();
    ASSERT_EQ(folder_files(server()), before);
    set_restore_step_hook([](int step) { return step != stop_at; });
    bool finished = restore_backup_file(server(), backups(), journals(), archive).has_value();
    set_restore_step_hook(nullptr);
    if (finished) {
      EXPECT_EQ(stop_at, kSteps + 1) << "every step was stopped at once";
      EXPECT_EQ(folder_files(server()), restored);
      break;
    }
    ASSERT_LE(stop_at, kSteps);
    ASSERT_EQ(stamps(), 1u);
    // as the next start finds it
    recover_restores(server(), journals());
    EXPECT_EQ(folder_files(server()), stop_at < kSteps ? before : restored);
    EXPECT_FALSE(fs::exists(restoring())) << "no staging and no old copy stay";
    EXPECT_EQ(journal_count(), 0u);
  }
}

// A journal found inside the server folder is whatever a file command, a
// plugin or an imported folder put there: neither the start nor a restore
// acts on it, nor on anything it names (a link to a decoy folder included).
TEST_F(RestoreTest, AJournalInsideTheServerFolderIsNeverBelieved) {
  std::string archive = backed_up_then_changed();
  test::write_file(home() / "decoy" / "canary0.txt", "canary");
  fs::create_symlink(home() / "decoy", server() / "lnk");
  auto hex = [](std::string_view name) {
    std::string out;
    for (unsigned char c : name) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
  };
  fs::path forged = restoring() / "123";
  fs::create_directories(forged / "new");
  fs::create_directories(forged / "old");
  write_file(forged / "journal",
             "-" + hex("world") + "\n-" + hex("mods") + "\n+" + hex("lnk") + "\n=" + hex("lnk/canary0.txt") + "\n");
  auto before = folder_files(server());

  recover_restores(server(), journals());
  EXPECT_EQ(folder_files(server()), before) << "the start moved nothing";
  auto safety = restore_backup_file(server(), backups(), journals(), archive);
  ASSERT_TRUE(safety) << safety.error();
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "old level");
  EXPECT_EQ(read_file(server() / "world" / "region" / "r.9.9.mca"), "made later");
  EXPECT_EQ(read_file(server() / "mods" / "a.jar"), "jar");
  EXPECT_EQ(read_file(home() / "decoy" / "canary0.txt"), "canary");
  EXPECT_TRUE(fs::is_symlink(server() / "lnk"));
  EXPECT_TRUE(fs::exists(forged / "journal")) << "what is not the app's own stays where it is";
  EXPECT_EQ(journal_count(), 0u);
}

// After a crash the folder may change before the next start (the user, a
// program outside the app). The recovery moves back only the very items it
// moved; one that stands in their place is left there, and where the old
// item cannot go back it stays in the working folder with its journal.
TEST_F(RestoreTest, RecoveryTouchesOnlyWhatTheRestoreMoved) {
  struct Case {
    const char* what;
    int stop_after;
    const char* replaced;  // the restored item the user replaced meanwhile
    bool undone;           // the recovery could finish
  };
  for (const Case& c : {Case{"a fresh file", 2, "fresh.txt", true}, Case{"a swapped-in folder", 8, "world", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backups());
    fs::remove_all(journals());
    fs::remove_all(restoring());
    std::string archive = backed_up_then_changed();
    stop_at = c.stop_after;
    set_restore_step_hook([](int step) { return step != stop_at; });
    ASSERT_FALSE(restore_backup_file(server(), backups(), journals(), archive));
    set_restore_step_hook(nullptr);
    fs::remove_all(server() / c.replaced);
    write_file(server() / (std::string(c.replaced) + "-mine"), "mine");
    fs::rename(server() / (std::string(c.replaced) + "-mine"), server() / c.replaced);

    recover_restores(server(), journals());
    EXPECT_EQ(read_file(server() / c.replaced), "mine");
    EXPECT_EQ(journal_count(), c.undone ? 0u : 1u);
    if (c.undone) {
      EXPECT_FALSE(fs::exists(restoring()));
      EXPECT_EQ(read_file(server() / "server.properties"), "changed props") << "the rest was rolled back";
    } else {
      // the world it replaced is kept, whole, for the user to take back
      ASSERT_EQ(stamps(), 1u);
      fs::path stamp = fs::directory_iterator(restoring())->path();
      EXPECT_EQ(read_file(stamp / "old" / "world" / "level.dat"), "changed level");
      EXPECT_EQ(read_file(stamp / "old" / "world" / "region" / "r.9.9.mca"), "made later");
    }
  }
}

// The working folder a journal names must be the one the restore made: a
// folder put in its place is left alone, and so is a link where the working
// folders go.
TEST_F(RestoreTest, AWorkingFolderSwappedForAnotherIsLeftAlone) {
  std::string archive = backed_up_then_changed();
  stop_at = 4;  // mods swapped in
  set_restore_step_hook([](int step) { return step != stop_at; });
  ASSERT_FALSE(restore_backup_file(server(), backups(), journals(), archive));
  set_restore_step_hook(nullptr);
  ASSERT_EQ(stamps(), 1u);
  fs::path stamp = fs::directory_iterator(restoring())->path();
  fs::rename(stamp, home() / "moved-away");
  write_file(stamp / "new" / "mods", "an impostor");
  write_file(stamp / "old" / "world" / "level.dat", "an impostor");
  recover_restores(server(), journals());
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "changed level") << "nothing came from the impostor";
  EXPECT_EQ(read_file(stamp / "new" / "mods"), "an impostor") << "nor was it erased";
  EXPECT_EQ(journal_count(), 0u);

  fs::remove_all(restoring());
  fs::create_directories(home() / "elsewhere");
  fs::create_symlink(home() / "elsewhere", restoring());
  auto refused = restore_backup_file(server(), backups(), journals(), archive);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(fs::is_empty(home() / "elsewhere")) << refused.error();
  EXPECT_EQ(read_file(server() / "world" / "level.dat"), "changed level");
}

}  // namespace
}  // namespace ov
