// What guards a server's files around backups: one operation at a time, the
// copy kept before a save, and the start-up moves and pruning of old
// working folders.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>
#include <thread>

#include "app/setup.hpp"
#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "backups/housekeeping.hpp"
#include "backups/saved_copy.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/settings_store.hpp"
#include "cores/upgrade_history.hpp"
#include "files/text_files.hpp"
#include "live/companion_data.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "servers/launch_settings.hpp"
#include "servers/operation_lock.hpp"
#include "servers/older_layout.hpp"
#include "servers/server_fixtures.hpp"
#include "support/fuse_disk.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Checks the care of a server's files by laying out real files, running one entry point and
// reading the disk back. Servers come from the fixture's helpers, and what the app keeps for them
// is looked for under app_dir() or under a backup root. The calls meet through state on disk: the
// settings, the server list, the upgrade history and the note of older servers. So the order
// inside a test matters: a setting has to be saved, and a file or link put in place, before the
// call that is to act on it.
class ServerCareTest : public test::LocalServerTest {};

TEST_F(ServerCareTest, OneOperationAtATimeOnAServer) {
  add_server("s1", "boot\ndone\n");
  const std::string busy = "다른 작업이 이 서버를 쓰고 있어요. 끝난 뒤 다시 해주세요.";
  {
    // The lock lives inside the returned result, so keeping that in a local holds the server until
    // the inner scope closes.
    auto held = OperationLock::take("s1");
    ASSERT_TRUE(held);
    // The second take comes from the same thread and gets an error at once. A lock that waited
    // would hang here, and one that let its own thread in again would return no error.
    EXPECT_EQ(OperationLock::take("s1").error(), busy);
    // This lock is a temporary, released at the end of the statement.
    EXPECT_TRUE(OperationLock::take("s2")) << "other servers are free";
    // The start and the settings save are called without a lock in hand and answer with the same
    // busy text, so each of them asks for the lock itself.
    EXPECT_EQ(start_instance(app, Road::Window, "s1").error(), busy);
    LaunchSettingsInput input;
    input.id = "s1";
    input.maxMemoryMib = 2048;
    EXPECT_EQ(update_launch_settings(app, Road::Window, input).error(), busy);
    // Moving leaves an emptied lock in held and the real one in moved. Both are destroyed at the
    // closing brace, and the move alone must not free the server.
    auto moved = std::move(*held);
    EXPECT_EQ(OperationLock::take("s1").error(), busy) << "a moved lock is still held";
  }
  // Succeeds only if leaving the scope gave the lock back. This one is again a temporary, gone
  // before the start on the next line needs the server.
  EXPECT_TRUE(OperationLock::take("s1"));
  ASSERT_TRUE(start_instance(app, Road::Window, "s1"));
}

TEST_F(ServerCareTest, OneCopyOfAFileIsKeptBeforeASave) {
  ServerInstance s = add_server("s1", "");
  fs::path folder = s.path;
  fs::path saved = app_dir() / "server-data" / "s1" / "saved";
  // A source that does not exist counts as success. Were it an error, the first save of a new file
  // could never go ahead.
  EXPECT_TRUE(keep_copy_before_save("s1", folder, "config/new.toml"));
  EXPECT_FALSE(fs::exists(saved / "config" / "new.toml")) << "nothing to keep for a new file";
  write_file(folder / "config" / "a.toml", "first");
  ASSERT_TRUE(keep_copy_before_save("s1", folder, "config/a.toml"));
  write_file(folder / "config" / "a.toml", "second");
  // The copy is taken from what is on disk at the moment of the call, so this one holds "second"
  // and replaces the copy that held "first".
  ASSERT_TRUE(keep_copy_before_save("s1", folder, "config/a.toml"));
  EXPECT_EQ(read_file(saved / "config" / "a.toml"), "second") << "one copy, the latest";
  // Compared for equality, so a single permission bit for group or others would fail it.
  EXPECT_EQ(fs::status(saved / "config" / "a.toml").permissions(), fs::perms(0600));
  {
    // saves of one file at once: each keeps its copy, none fails on another's temporary file
    std::atomic<int> failed{0};
    // Eight threads with 25 calls each make 200 copies of one unchanged file. Whichever finishes
    // last, the copy must read "second".
    std::vector<std::jthread> savers;
    for (int t = 0; t < 8; ++t)
      savers.emplace_back([&] {
        for (int k = 0; k < 25; ++k)
          if (!keep_copy_before_save("s1", folder, "config/a.toml")) ++failed;
      });
    // Destroying a jthread joins it, so clearing the vector waits for all eight. Without it the
    // counter and the folder would be read while copies are still being made.
    savers.clear();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(read_file(saved / "config" / "a.toml"), "second");
    for (const auto& left : fs::directory_iterator(saved / "config"))
      EXPECT_EQ(left.path().filename(), "a.toml") << "no temporary file is left";
  }
  // The link is made first and its target written next. As a missing source counts as success, the
  // target has to exist for the refusal below to be about where the link leads.
  fs::create_symlink(home() / "secret", folder / "link.txt");
  write_file(home() / "secret", "s");
  // Three ways out of the server folder: a step up, a link inside it that leads out, and an
  // absolute path. Joining an absolute path with fs::path's slash drops the folder in front, so a
  // plain join would give /etc/passwd itself.
  for (const char* outside : {"../secret", "link.txt", "/etc/passwd"}) {
    auto kept = keep_copy_before_save("s1", folder, outside);
    ASSERT_FALSE(kept) << outside;
    // Only the opening of the message is compared, because the reason that follows it differs from
    // case to case.
    EXPECT_TRUE(kept.error().starts_with("저장하기 전 파일을 남겨 두지 못했어요: ")) << kept.error();
  }

  // a settings save that rewrites user_jvm_args.txt keeps it first when asked
  write_file(folder / "user_jvm_args.txt", "-Xmx1G\n");
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    // The list holds just s1 here, so index 0 is that server.
    list[0].launchMode = "script";
    return {};
  }));
  LaunchSettingsInput input;
  input.id = "s1";
  input.maxMemoryMib = 2048;
  // Runs with the settings untouched, which shows that keeping a copy is off until it is asked
  // for.
  ASSERT_TRUE(update_launch_settings(app, Road::Window, input));
  EXPECT_FALSE(fs::exists(saved / "user_jvm_args.txt")) << "autoBackupOnSave is off";
  AppSettings settings = load_app_settings().value();
  settings.autoBackupOnSave = true;
  ASSERT_TRUE(save_app_settings(settings));
  // Read again at this point because the save with 2048 has already been through the file. The
  // copy must match what stood there just before the next save, not the "-Xmx1G" line written at
  // first.
  std::string before = read_file(folder / "user_jvm_args.txt");
  // A different value from the last save, so the file's content has a reason to change.
  input.maxMemoryMib = 4096;
  ASSERT_TRUE(update_launch_settings(app, Road::Window, input));
  EXPECT_EQ(read_file(saved / "user_jvm_args.txt"), before);
  // and so does the file editor
  write_file(folder / "server.properties", "motd=old\n");
  // autoBackupOnSave is still on from above, and the editor goes by the same setting.
  ASSERT_TRUE(files::save_editable_file(app, "s1", "server.properties", "motd=new\n"));
  EXPECT_EQ(read_file(saved / "server.properties"), "motd=old\n");
  EXPECT_EQ(read_file(folder / "server.properties"), "motd=new\n");
}

TEST_F(ServerCareTest, HousekeepingMovesOldWorkingFoldersAndPrunesOldArchives) {
  ServerInstance s = add_server("s1", "");
  fs::path folder = s.path;
  fs::path data = app_dir() / "server-data" / "s1";
  uint64_t now = unix_time_secs();
  // An archive's age is read from the seconds at the front of its name, as all these files are
  // written just now. The limit of 30 days is 2,592,000 seconds: this name is one second past it,
  // and the young one is 3600 seconds inside it, which leaves an hour for the test to run.
  std::string old_name = std::to_string(now - 30 * 86400 - 1) + "-old.zip";
  std::string young_name = std::to_string(now - 30 * 86400 + 3600) + "-young.zip";
  std::string both_name = std::to_string(now) + "-both.zip";
  write_file(folder / ".ostrivelkane-backups" / old_name, "old");
  write_file(folder / ".ostrivelkane-backups" / young_name, "young");
  write_file(folder / ".ostrivelkane-backups" / both_name, "in the server folder");
  // The same name exists on both sides with different text, so reading the two files back shows
  // whether either was overwritten.
  write_file(data / "backups" / both_name, "already moved");
  write_file(folder / ".ostrivelkane-pending" / "queue.json", "[]");
  ServerInstance remote = test::local_server(home() / "servers", "ssh1", "");
  // A remote host marks the server as one reached over the network. Its path is still a local
  // folder here, which lets the test see that nothing was taken from it.
  remote.remoteHost = "host-1";
  test::register_servers({remote});
  write_file(fs::path(remote.path) / ".ostrivelkane-backups" / "1-x.zip", "remote");
  // This archive lies in the app's own data, so pruning reaches it even though the server's folder
  // is left alone.
  write_file(app_dir() / "server-data" / "ssh1" / "backups" / "1-ancient.zip", "pruned anyway");
  // the newest five of a folder stay whatever their age
  for (const char* id : {"s1", "ssh1"})
    for (uint64_t i = 1; i <= 5; ++i)
      write_file(app_dir() / "server-data" / id / "backups" / (std::to_string(now - i) + "-fresh.zip"), "fresh");

  // Moving comes before pruning within one call: the archive past the limit starts in the server
  // folder and must not be found in the new place afterwards.
  startup_housekeeping();
  EXPECT_FALSE(fs::exists(data / "backups" / old_name)) << "30 days and 1 second old";
  EXPECT_EQ(read_file(data / "backups" / young_name), "young");
  EXPECT_EQ(read_file(data / "backups" / both_name), "already moved");
  EXPECT_EQ(read_file(folder / ".ostrivelkane-backups" / both_name), "in the server folder")
      << "a taken name leaves the old archive where it was";
  EXPECT_EQ(read_file(data / "pending" / "queue.json"), "[]");
  // The old folder goes too once its content has moved.
  EXPECT_FALSE(fs::exists(folder / ".ostrivelkane-pending"));
  EXPECT_TRUE(fs::exists(fs::path(remote.path) / ".ostrivelkane-backups" / "1-x.zip")) << "never migrated";
  EXPECT_FALSE(fs::exists(app_dir() / "server-data" / "ssh1" / "backups" / "1-ancient.zip"));

  // with keepBackupDays 0 nothing is pruned
  AppSettings settings = load_app_settings().value();
  // Zero means no limit, not an age of zero days. The archive dated second 1 then stays, although
  // more than five newer ones lie beside it.
  settings.keepBackupDays = 0;
  ASSERT_TRUE(save_app_settings(settings));
  write_file(data / "backups" / "1-ancient.zip", "kept");
  startup_housekeeping();
  EXPECT_TRUE(fs::exists(data / "backups" / "1-ancient.zip"));
}

TEST_F(ServerCareTest, HousekeepingMovesOldUpgradeSnapshotsAndTheAddonsOldDataFolder) {
  ServerInstance s = add_server("s1", "");
  fs::path folder = s.path;
  fs::path upgrades = app_dir() / "server-data" / "s1" / "upgrade";
  // Three shapes of snapshot: a single file, a whole folder, and a file whose name is already
  // taken at the destination.
  write_file(folder / ".ostrivelkane-previous-5-paper.jar", "old core");
  write_file(folder / ".ostrivelkane-upgrade-1.21.1" / "paper.jar", "older core");
  write_file(folder / ".ostrivelkane-rollback-7-paper.jar", "in the server folder");
  write_file(upgrades / ".ostrivelkane-rollback-7-paper.jar", "already moved");
  cores::UpgradeHistory history;
  // The history keeps full paths, so moving a snapshot without rewriting its entry would leave a
  // rollback pointing at nothing. The third entry must keep its path, because its file stays where
  // it is.
  history.entries.push_back({{"s1", "1.21.1", "1.21.4", (folder / ".ostrivelkane-previous-5-paper.jar").string(), 5}});
  history.entries.push_back({{"s1", "1.21.0", "1.21.1", (folder / ".ostrivelkane-upgrade-1.21.1").string(), 4}});
  history.entries.push_back({{"s1", "1.20.6", "1.21.0", (folder / ".ostrivelkane-rollback-7-paper.jar").string(), 3}});
  cores::save_upgrade_history(history);
  fs::create_directories(folder / "plugins");
  write_file(folder / "ostrivelkane" / "live.json", "{}");

  startup_housekeeping();
  EXPECT_EQ(read_file(upgrades / ".ostrivelkane-previous-5-paper.jar"), "old core");
  EXPECT_EQ(read_file(upgrades / ".ostrivelkane-upgrade-1.21.1" / "paper.jar"), "older core");
  EXPECT_EQ(read_file(folder / ".ostrivelkane-rollback-7-paper.jar"), "in the server folder")
      << "a taken name leaves the snapshot where it was";
  EXPECT_EQ(read_file(upgrades / ".ostrivelkane-rollback-7-paper.jar"), "already moved");
  auto moved = cores::load_upgrade_history().value();
  // Stops the test on a wrong count, since the lines below index up to entry 2.
  ASSERT_EQ(moved.entries.size(), 3u);
  EXPECT_EQ(moved.entries[0].entry.previousJar, (upgrades / ".ostrivelkane-previous-5-paper.jar").string());
  EXPECT_EQ(moved.entries[1].entry.previousJar, (upgrades / ".ostrivelkane-upgrade-1.21.1").string());
  EXPECT_EQ(moved.entries[2].entry.previousJar, (folder / ".ostrivelkane-rollback-7-paper.jar").string());
  // The place is asked of companion_data_dir, so the test follows wherever that function puts the
  // data.
  EXPECT_EQ(read_file(live::companion_data_dir(folder) / "live.json"), "{}");
  EXPECT_FALSE(fs::exists(folder / "ostrivelkane"));
}

// Links where the older layout kept the app's folders and snapshots (a
// plugin's, or one an imported folder brought) move nothing in or out, and
// no upgrade history comes to point through one.
TEST_F(ServerCareTest, HousekeepingMovesNoLinkOfTheOlderLayout) {
  ServerInstance s = add_server("s1", "");
  fs::path folder = s.path, decoy = home() / "decoy";
  write_file(decoy / "canary.txt", "canary");
  fs::path upgrades = app_dir() / "server-data" / "s1" / "upgrade";
  // The link leads to a real, readable file. Code that followed it would take it for an ordinary
  // snapshot.
  fs::create_symlink(decoy / "canary.txt", folder / ".ostrivelkane-previous-5-paper.jar");
  // Each of these leads to a real folder with a file in it, so following one would find something
  // to move.
  for (const char* old : {".ostrivelkane-pending", ".ostrivelkane-trash", ".ostrivelkane-backups", "ostrivelkane"})
    fs::create_symlink(decoy, folder / old);
  fs::create_directories(folder / "plugins");
  cores::UpgradeHistory history;
  history.entries.push_back({{"s1", "1.21.1", "1.21.4", (folder / ".ostrivelkane-previous-5-paper.jar").string(), 5}});
  cores::save_upgrade_history(history);

  startup_housekeeping();
  EXPECT_EQ(read_file(decoy / "canary.txt"), "canary");
  // The canary still being there shows that nothing was moved out, and a count of one shows that
  // nothing was moved in.
  EXPECT_EQ(std::distance(fs::directory_iterator(decoy), fs::directory_iterator()), 1);
  // symlink_status looks at the link itself, so a link that had been moved here would be seen even
  // if it led nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(upgrades / ".ostrivelkane-previous-5-paper.jar")));
  EXPECT_EQ(cores::load_upgrade_history().value().entries.at(0).entry.previousJar,
            (folder / ".ostrivelkane-previous-5-paper.jar").string());
  EXPECT_FALSE(fs::exists(live::companion_data_dir(folder) / "canary.txt"));
}

// What a killed writer left goes at start-up; a file still being written,
// a FIFO, a link and names of other kinds stay, and nothing blocks.
TEST_F(ServerCareTest, HousekeepingRemovesOnlyTheTemporaryFilesNoWriterHolds) {
  add_server("s1", "");
  fs::path data = app_dir();
  fs::path backups = data / "server-data" / "s1" / "backups";
  AppSettings settings = load_app_settings().value();
  // Pruning by age is switched off, so a file that disappears here was taken as a leftover and not
  // as an old archive.
  settings.keepBackupDays = 0;
  ASSERT_TRUE(save_app_settings(settings));
  fs::path root = home() / "root";  // a backup root holds the server's archives too
  // One file to lay out: where it is, how it is made, and whether it must outlive the first sweep.
  struct Case {
    fs::path path;
    enum { Left, Held, Fifo, Link } kind;
    bool stays;
  };
  // Leftovers end in ".tmp-" with two numbers, or are hidden archives ending in ".zip.making". So
  // "notes.tmp-a-1" stays for its letter, and ".making" for having no archive name. In the trash
  // and pending folders the part before ".tmp-" counts as well: "queue.json" goes and "chunky.jar"
  // stays.
  std::vector<Case> cases = {
      {data / "instances.json.tmp-4242-0", Case::Left, false},
      {data / "bookmarks.json.tmp-1-17", Case::Left, false},
      {data / "server-data" / "s1" / "pending" / "queue.json.tmp-7-3", Case::Left, false},
      {data / "working-jobs" / "ab12-7-1.json.tmp-7-4", Case::Left, false},
      {data / "playit" / "playit.toml.tmp-7-5", Case::Left, false},
      {data / "server-data" / "s1" / "trash" / "목록.json.tmp-7-6", Case::Left, false},
      {data / "server-data" / "s1" / "confirmed-arg-file.sha256.tmp-7-7", Case::Left, false},
      // items under names of their own: a trashed file and an add-on waiting
      {data / "server-data" / "s1" / "trash" / "1700000000-notes.tmp-7-8", Case::Left, true},
      {data / "server-data" / "s1" / "pending" / "chunky.jar.tmp-7-9", Case::Left, true},
      {backups / ".1700000000-손으로.zip.making", Case::Left, false},
      {data / "settings.json.tmp-9-9", Case::Held, true},
      {backups / ".1700000001-자동.zip.making", Case::Held, true},
      {data / "pipe.json.tmp-1-1", Case::Fifo, true},
      {backups / ".pipe.zip.making", Case::Fifo, true},
      {data / "link.json.tmp-1-2", Case::Link, true},
      {data / "notes.tmp-a-1", Case::Left, true},
      {data / "tasks.json", Case::Left, true},
      {backups / "1700000000-손으로.zip", Case::Left, true},
      {backups / ".making", Case::Left, true},
  };
  fs::path target = home() / "target.txt";
  write_file(target, "the link's target");
  std::vector<int> held;
  for (const Case& c : cases) {
    fs::create_directories(c.path.parent_path());
    switch (c.kind) {
      case Case::Left: write_file(c.path, "left"); break;
      case Case::Held: {
        // The open descriptor stands for a writer still at work. It is kept in held, because
        // closing it would turn the file into a leftover.
        int fd = create_held_file(c.path, 0600);
        ASSERT_GE(fd, 0) << c.path;
        held.push_back(fd);
        break;
      }
      // Opening a FIFO for reading waits until a writer comes, so a sweep that opened each match
      // in the plain way would hang here.
      case Case::Fifo: ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0); break;
      // The target is a file nobody holds, so a sweep that judged the link by its target would
      // remove it.
      case Case::Link: fs::create_symlink(target, c.path); break;
    }
  }

  remove_leftover_temporaries();
  // The link has to be judged as itself here, which is why symlink_status is used instead of a
  // plain exists.
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), c.stays) << c.path;
  EXPECT_EQ(read_file(target), "the link's target");
  // Closing ends the hold. The name "settings.json.tmp-9-9" has not changed, yet the next sweep
  // removes it, so it is the hold that decides.
  for (int fd : held) ::close(fd);
  remove_leftover_temporaries();
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp-9-9")) << "its writer is gone now";

  // archives under a backup root are swept where they are
  settings.backupRoot = root.string();
  ASSERT_TRUE(save_app_settings(settings));
  // With a backup root set, "s1-s1" is this server's own folder beneath it.
  write_file(root / "s1-s1" / ".1700000002-a.zip.making", "left");
  startup_housekeeping();
  EXPECT_FALSE(fs::exists(root / "s1-s1" / ".1700000002-a.zip.making"));
}

// Looking for journals, old layouts and old archives at start-up leaves
// behind no folder that nothing was put in.
TEST_F(ServerCareTest, StartingTheAppMakesNoEmptyFolders) {
  add_server("s1", "");
  ServerInstance remote = test::local_server(home() / "servers", "ssh1", "");
  remote.remoteHost = "host-1";
  test::register_servers({remote});
  // Collects the empty folders under both top folders. A link to a folder also answers true to
  // is_directory, so links are ruled out separately.
  auto empty_folders = [&] {
    std::set<fs::path> found;
    for (const fs::path& top : {home(), data_home()})
      for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_directory() && !entry.is_symlink() && fs::is_empty(entry.path())) found.insert(entry.path());
    return found;
  };
  // Taken after both servers are registered, so folders the fixture leaves empty are not blamed on
  // the start.
  std::set<fs::path> before = empty_folders();
  {
    App started;
    setup_app(started);
  }  // its housekeeping ends with it
  std::set<fs::path> made;
  // set_difference needs both ranges sorted, which a std::set provides. What remains is the
  // folders that are empty now and were not before.
  std::ranges::set_difference(empty_folders(), before, std::inserter(made, made.end()));
  // Comparing with an empty set makes a failure print the paths that were left behind.
  EXPECT_EQ(made, std::set<fs::path>{});
  // Stricter than the check above: the server's data folder must not exist at all, empty or
  // filled.
  EXPECT_FALSE(fs::exists(app_dir() / "server-data" / "s1"));
  EXPECT_FALSE(fs::exists(app_dir() / "server-data" / "ssh1"));
}

TEST_F(ServerCareTest, UnderABackupRootArchivesMoveToTheServersOwnFolder) {
  ServerInstance survival = add_server("s1", "");
  ServerInstance twin_a = test::local_server(home() / "a", "t1", "");
  ServerInstance twin_b = test::local_server(home() / "b", "t1", "");
  // Both twins were built as "t1" under different parents, so their folders share a name. Separate
  // ids are what still tells them apart.
  twin_a.id = "ta";
  twin_b.id = "tb";
  test::register_servers({twin_a, twin_b});
  fs::path root = home() / "root";
  AppSettings settings = load_app_settings().value();
  settings.backupRoot = root.string();
  ASSERT_TRUE(save_app_settings(settings));
  uint64_t now = unix_time_secs();
  std::string recent = std::to_string(now) + "-a.zip";
  // The older layout named a folder under the root after the server's folder alone. For "s1" that
  // points to one server, while "t1" fits two.
  write_file(root / "s1" / recent, "old layout");
  write_file(root / "t1" / recent, "whose?");
  write_file(fs::path(survival.path) / ".ostrivelkane-backups" / (std::to_string(now) + "-b.zip"), "in folder");

  // Called directly, so only the moving is tested here, without the pruning that start-up adds.
  migrate_instance_folders();
  EXPECT_EQ(read_file(root / "s1-s1" / recent), "old layout");
  EXPECT_FALSE(fs::exists(root / "s1"));
  EXPECT_EQ(read_file(root / "s1-s1" / (std::to_string(now) + "-b.zip")), "in folder");
  // Giving the folder to either twin could hand one server's archives to the other, so it stays
  // untouched.
  EXPECT_EQ(read_file(root / "t1" / recent), "whose?") << "two servers share the folder name";
}

// A folder registered since the first start keeps what it holds under the
// older layout's names, when the note of that start was lost since or could
// not be written then: its own "backups" are no backups of the app's.
TEST_F(ServerCareTest, OnlyTheFoldersTheFirstStartNotedAreMovedFrom) {
  ServerInstance older = add_server("s1", "");
  // Dated now, so pruning by age cannot be the reason a file is gone. Both servers get the same
  // name, and the texts tell the files apart.
  std::string name = std::to_string(unix_time_secs()) + "-planted.zip";
  // The first start: s1 is the only server listed when the note is taken, and the moving for it is
  // done before s2 joins.
  note_older_layout_servers();
  startup_housekeeping();
  ServerInstance imported = test::local_server(home() / "servers", "s2", "");
  write_file(fs::path(imported.path) / ".ostrivelkane-backups" / name, "a user's file");
  ASSERT_TRUE(test::add_instances({imported}));
  write_file(fs::path(older.path) / ".ostrivelkane-backups" / name, "made since, by a plugin");
  // Stands for a lost note. Both servers are in the list by now, so the list alone no longer tells
  // which one was there at the first start.
  fs::remove(app_dir() / "older-layout.json");

  note_older_layout_servers();
  startup_housekeeping();
  EXPECT_EQ(read_file(fs::path(imported.path) / ".ostrivelkane-backups" / name), "a user's file");
  // Even the server that was there at the first start is not moved from a second time.
  EXPECT_EQ(read_file(fs::path(older.path) / ".ostrivelkane-backups" / name), "made since, by a plugin");
  EXPECT_FALSE(fs::exists(app_dir() / "server-data" / "s2" / "backups"));
}

TEST_F(ServerCareTest, NoServerJoinsTheListBeforeTheFirstStartsNoteIsWritten) {
  // Mounted over the data folder before anything is added, so the app's writes pass through a disk
  // that can be told to fail.
  test::FuseDisk disk;
  if (!disk.mount(data_home())) GTEST_SKIP() << "no FUSE mount here";
  ServerInstance older = add_server("s1", "");
  std::string name = std::to_string(unix_time_secs()) + "-kept.zip";
  write_file(fs::path(older.path) / ".ostrivelkane-backups" / name, "an older version's backup");
  // Only writes to the note fail. The server list could still be written, so the refusal below
  // comes from the note that is still owed.
  disk.fail("fail-write", "older-layout.json", ENOSPC);
  note_older_layout_servers();
  ServerInstance imported = test::local_server(home() / "servers", "s2", "");
  write_file(fs::path(imported.path) / ".ostrivelkane-backups" / name, "a user's file");
  EXPECT_EQ(test::add_instances({imported}).error(), "서버 목록을 저장할 수 없어요: 디스크 공간이 부족해요.");
  disk.lift("fail-write");
  // The same call succeeds once the disk accepts writes. The note has to be written before s2
  // enters the list, or the next start would count s2 among the older servers.
  ASSERT_TRUE(test::add_instances({imported}));

  note_older_layout_servers();  // the next start
  startup_housekeeping();
  EXPECT_EQ(read_file(app_dir() / "server-data" / "s1" / "backups" / name), "an older version's backup");
  EXPECT_EQ(read_file(fs::path(imported.path) / ".ostrivelkane-backups" / name), "a user's file");
}

// The note is the first start's alone: the housekeeping, which looks again
// while commands already run, takes none while the first one waits for the
// disk, or a server added meanwhile could be taken for an older one.
TEST_F(ServerCareTest, TheHousekeepingNeverTakesTheNoteTheFirstStartHolds) {
  test::FuseDisk disk;
  if (!disk.mount(data_home())) GTEST_SKIP() << "no FUSE mount here";
  ServerInstance older = add_server("s1", "");
  disk.fail("fail-write", "older-layout.json", ENOSPC);
  note_older_layout_servers();
  disk.lift("fail-write");
  // The disk works again by now, so the housekeeping could write the note. That it does not is a
  // rule and not the result of a failed write.
  startup_housekeeping();
  EXPECT_FALSE(fs::exists(app_dir() / "older-layout.json")) << "taken by the housekeeping";
  ServerInstance imported = test::local_server(home() / "servers", "s2", "");
  // Adding a server is what settles the note still owed, and it does so before the new server is
  // listed.
  ASSERT_TRUE(test::add_instances({imported}));
  auto noted = read_older_layout(app_dir() / "older-layout.json");
  // Two layers are checked before the double dereference below: that reading worked, and that
  // there was a note to read.
  ASSERT_TRUE(noted && *noted);
  // Only s1 with its path is noted, though s2 is in the list by the time the note is read.
  EXPECT_EQ(**noted, (std::vector<OlderServer>{{"s1", older.path}}));
}

}  // namespace
}  // namespace ov
