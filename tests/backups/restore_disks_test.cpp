// A restore over a server folder on a disk that fails: syncs that fail stop
// it before anything of the server is replaced, the safety backup's too; a
// working folder the disk will not let go after a restore that went through
// is told of, and the next start removes it.
#include <gtest/gtest.h>

#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "backups/housekeeping.hpp"
#include "backups/restore.hpp"
#include "commands/registry.hpp"
#include "core/settings_store.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "support/fuse_disk.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::folder_files;
using test::read_file;
using test::write_file;

constexpr std::string_view kIoError = "디스크에서 읽거나 쓰지 못했어요. (Input/output error)";

class RestoreOnFailingDisk : public test::LocalServerTest {
 protected:
  test::FuseDisk disk;
  ServerInstance server;
  std::string archive;
  std::map<std::string, std::string> before, restored;

  void SetUp() override {
    LocalServerTest::SetUp();
    if (!disk.mount(home() / "disk")) GTEST_SKIP() << "no FUSE mount here";
    server = test::local_server(disk.path(), "srv", "");
    test::register_servers({server});
    write_file(folder() / "world" / "level.dat", "old level");
    write_file(folder() / "world" / "region" / "r.0.0.mca", "old region");
    write_file(folder() / "mods" / "a.jar", "jar");
    auto made = create_backup_zip(folder(), "base", backups(), false);
    ASSERT_TRUE(made) << made.error();
    archive = made->fileName;
    restored = folder_files(folder());
    write_file(folder() / "world" / "level.dat", "changed level");
    write_file(folder() / "world" / "region" / "r.9.9.mca", "made later");
    fs::remove_all(folder() / "mods");
    before = folder_files(folder());
    restored["world/region/r.9.9.mca"] = "made later";  // what the archive lacks stays
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    disk.unmount();
  }
  fs::path folder() const { return server.path; }
  fs::path backups() const { return *backups_dir(server); }
  fs::path restoring() const { return folder() / ".ostrivelkane-restoring"; }
  fs::path journals() const { return *restore_journal_dir(server.id); }
  size_t in(const fs::path& f) const {
    std::error_code ec;
    return fs::exists(f, ec) ? static_cast<size_t>(std::distance(fs::directory_iterator(f), {})) : 0;
  }
  std::string restore() {
    auto reply = window_invoke(app, "restore_backup", {{"id", server.id}, {"fileName", archive}});
    return reply ? "ok" : reply.error();
  }
  std::vector<std::string> backup_alerts() {
    std::vector<std::string> said;
    for (const auto& event : events.all("server-alert")) {
      auto alert = nlohmann::json::parse(event.payload);
      if (alert["kind"] == "백업") said.push_back(alert["message"]);
    }
    return said;
  }
};

// The staging's files, the renames in the server folder, the safety
// backup's bytes or its folder: whichever sync fails, the restore fails
// with the disk's reason before any item is final, the server folder is as
// it was, and no working folder, journal or uncertain safety backup stays.
TEST_F(RestoreOnFailingDisk, ARestoreWhoseSyncsFailChangesNothing) {
  const fs::path made_in = backups();
  AppSettings settings = load_app_settings().value();
  settings.backupRoot = (disk.path() / "backups").string();  // the safety backup goes to the failing disk too
  ASSERT_TRUE(save_app_settings(settings));
  fs::create_directories(settings.backupRoot);
  fs::create_directories(backups());
  ASSERT_NE(backups(), made_in);
  fs::copy_file(made_in / archive, backups() / archive);
  struct Case {
    const char* what;
    std::string prefix;  // of the names whose syncs fail
    std::string said;
  } cases[] = {
      {"every sync", "*", "백업 파일을 생성할 수 없어요: " + std::string(kIoError)},
      {"the staging's files", "r.", "되돌릴 수 없어요: " + std::string(kIoError)},
      // the folder the replaced items went to: synced with the server folder before the commit
      {"the renames of the swap", "old", "되돌릴 수 없어요: " + std::string(kIoError)},
      {"the safety backup's bytes", ".", "백업 파일을 생성할 수 없어요: " + std::string(kIoError)},
      {"the safety backup's folder", backups().filename().string(), "백업 파일을 생성할 수 없어요: " + std::string(kIoError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk.fail("fail-fsync", c.prefix, EIO);
    EXPECT_EQ(restore(), c.said);
    disk.lift("fail-fsync");
    EXPECT_EQ(folder_files(folder()), before) << "nothing was restored";
    EXPECT_FALSE(fs::exists(restoring()));
    EXPECT_EQ(in(journals()), 0u);
    auto listed = list_backup_files(backups());
    ASSERT_EQ(listed.size(), c.said.starts_with("백업") ? 1u : 2u) << "a safety backup stays only once on the disk";
    for (const BackupFile& row : listed)
      if (row.fileName != archive) fs::remove(backups() / row.fileName);
  }
  EXPECT_EQ(restore(), "ok") << "the same restore, on a disk that keeps it";
  EXPECT_EQ(folder_files(folder()), restored);
}

// The restore goes through, but the disk will not let the working folder
// (a copy of the items it replaced) go: the reply is the restore's, an
// alert names what stayed and why, and the next start removes it.
TEST_F(RestoreOnFailingDisk, AWorkingFolderThatCannotGoIsToldOfAndRemovedByTheNextStart) {
  disk.fail("fail-unlink", "*", EIO);
  EXPECT_EQ(restore(), "ok");
  disk.lift("fail-unlink");
  EXPECT_EQ(folder_files(folder()), restored);
  ASSERT_EQ(in(restoring()), 1u);
  fs::path stamp = fs::directory_iterator(restoring())->path();
  EXPECT_EQ(read_file(stamp / "old" / "world" / "level.dat"), "changed level");
  EXPECT_EQ(backup_alerts(), std::vector<std::string>{
                                 "되돌리기는 끝났지만 되돌리기 전 파일을 담은 작업 폴더를 지우지 못해 서버 폴더에 "
                                 "남았어요. 다음에 앱을 시작할 때 지워요: " +
                                 stamp.string() + " (" + std::string(kIoError) + ")"});
  EXPECT_EQ(in(journals()), 1u) << "what names it stays for the next start";

  disk.fail("fail-unlink", "*", EIO);
  recover_unfinished_restores();  // a start on a disk that still refuses
  disk.lift("fail-unlink");
  EXPECT_TRUE(fs::exists(stamp));
  EXPECT_EQ(in(journals()), 1u);

  recover_unfinished_restores();  // the next start
  EXPECT_FALSE(fs::exists(restoring()));
  EXPECT_EQ(in(journals()), 0u);
  EXPECT_EQ(folder_files(folder()), restored);
}

}  // namespace
}  // namespace ov
