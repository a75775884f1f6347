// Restoring an archive over a server folder: what comes back and what stays,
// entries that try to leave the folder, archives that lie or are damaged,
// and a stop at every step of the swap undone by the recovery.
#include "backups/restore.hpp"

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

  size_t stamps() const {
    std::error_code ec;
    if (!fs::exists(restoring(), ec)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(restoring()), fs::directory_iterator()));
  }
};

TEST_F(RestoreTest, PutsBackWhatTheArchiveHoldsAndKeepsWhatItLacks) {
  std::string archive = backed_up_then_changed();
  auto safety = restore_backup_file(server(), backups(), archive);
  ASSERT_TRUE(safety) << safety.error();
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

  ASSERT_TRUE(restore_backup_file(server(), backups(), safety->fileName));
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
  ASSERT_TRUE(restore_backup_file(server(), backups(), "5-kinds.zip"));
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
  auto safety = restore_backup_file(server(), backups(), "5-crafted.zip");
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
  std::string zip = test::zip_of({{"world/level.dat", "crafted level"}});
  zip[zip.find("crafted level")] = 'C';  // the stored CRC no longer matches
  write_file(backups() / "5-flipped.zip", zip);
  write_file(backups() / "6-junk.zip", "not a zip at all");

  auto flipped = restore_backup_file(server(), backups(), "5-flipped.zip");
  ASSERT_FALSE(flipped);
  EXPECT_TRUE(flipped.error().starts_with("백업을 읽을 수 없어요: ")) << flipped.error();
  EXPECT_NE(flipped.error().find("CRC"), std::string::npos) << flipped.error();
  EXPECT_EQ(folder_files(server()), before);
  EXPECT_FALSE(fs::exists(restoring()));

  size_t archives = list_backup_files(backups()).size();
  auto junk = restore_backup_file(server(), backups(), "6-junk.zip");
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().starts_with("백업이 깨졌어요: ")) << junk.error();
  EXPECT_EQ(list_backup_files(backups()).size(), archives) << "no safety backup for an archive that cannot be read";
  EXPECT_EQ(restore_backup_file(server(), backups(), "../x").error(), "백업 이름이 형식이 맞지 않아요.");
  EXPECT_EQ(restore_backup_file(server(), backups(), "7-none.zip").error(), "그 백업을 찾을 수 없어요.");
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
  EXPECT_EQ(restore_backup_file(server(), backups(), "5-huge.zip").error(), "디스크 공간이 모자라 되돌릴 수 없어요.");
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
  ASSERT_TRUE(restore_backup_file(server(), backups(), archive));
  auto restored = folder_files(server());
  ASSERT_NE(before, restored);
  for (stop_at = 1;; ++stop_at) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop_at));
    fs::remove_all(backups());
    archive = backed_up_then_changed();
    ASSERT_EQ(folder_files(server()), before);
    set_restore_step_hook([](int step) { return step != stop_at; });
    bool finished = restore_backup_file(server(), backups(), archive).has_value();
    set_restore_step_hook(nullptr);
    if (finished) {
      EXPECT_EQ(stop_at, kSteps + 1) << "every step was stopped at once";
      EXPECT_EQ(folder_files(server()), restored);
      break;
    }
    ASSERT_LE(stop_at, kSteps);
    ASSERT_EQ(stamps(), 1u);
    // as the next start finds it
    recover_restores(server());
    EXPECT_EQ(folder_files(server()), stop_at < kSteps ? before : restored);
    EXPECT_FALSE(fs::exists(restoring())) << "no staging and no old copy stay";
  }
}

}  // namespace
}  // namespace ov
