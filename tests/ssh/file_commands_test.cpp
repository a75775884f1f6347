// The file trash, backups, zip and unzip and the adding commands of a server
// whose folder lies on a real sshd, driven through the commands themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "backups/ssh_backup.hpp"
#include "base/text.hpp"
#include "files/adding.hpp"
#include "files/archives.hpp"
#include "files/browse.hpp"
#include "files/browser_download.hpp"
#include "files/file_trash.hpp"
#include "files/names.hpp"
#include "files/outcome.hpp"
#include "files/text_files.hpp"
#include "files/uploads.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/archives.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"
#include "ssh/trash.hpp"
#include "support/noise.hpp"
#include "support/program.hpp"
#include "support/small_disk.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::outcome;
using test::read_file;
using test::write_file;

// Folds a count or an error into one string, so a single comparison checks both the outcome and
// its number: a count of 2 reads "ok 2".
std::string counted(const Result<uint32_t>& r) { return r ? "ok " + std::to_string(*r) : r.error(); }

// Registers a server "ssh" on host h1 whose folder the test can also reach directly. Tests set
// files up and check them with plain file calls under srv, while the commands under test go
// through SSH. The folder mine plays this computer's side, as the source of uploads and the target
// of downloads. The audit entry and the event log show what a command reported besides its result.
class SshServerFiles : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  fs::path srv, mine;
  std::unique_ptr<test::EventLog> events;

  void SetUp() override {
    ServerFolderTest::SetUp();
    // Listening starts before the first command, so the log holds the events of the whole test and
    // is not cleared between steps.
    events = std::make_unique<test::EventLog>(app);
    ASSERT_TRUE(save_ssh_host(sshd.host("h1"), std::nullopt));
    // The space in the folder name makes each command on the host prove its quoting.
    srv = sshd.dir() / "root" / "srv one";
    fs::create_directories(srv / "world");
    write_file(srv / "world" / "level.dat", "LEVEL");
    write_file(srv / "server.properties", "server-port=25601\n");
    ServerInstance s;
    s.id = "ssh", s.name = "Remote", s.path = srv.string(), s.remoteHost = "h1";
    ASSERT_TRUE(test::add_instances({s}));
    mine = home() / "mine";
    fs::create_directories(mine);
  }
  void TearDown() override {
    // The log was made from app, so it goes before the base fixture takes down what it set up.
    events.reset();
    ServerFolderTest::TearDown();
  }
  fs::path trash() const { return srv / ".ostrivelkane-trash"; }
  // Gives the newest audit entry of this server as "action|detail", so one comparison covers both.
  std::string last_action() {
    auto entry = test::last_audit(app, "ssh");
    return entry ? entry->action + "|" + entry->detail : "none";
  }
  // Backups, uploads and downloads share one event name, so the kind in the payload picks them
  // apart. The stages come back in the order sent, repeats included.
  std::vector<std::string> stages(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& e : events->all("remote-upload")) {
      if (e.payload.find("\"kind\":\"" + std::string(kind) + "\"") == std::string::npos) continue;
      // Nine is the length of the text searched for, so at lands on the first letter of the value:
      // "stage":"done" gives done.
      size_t at = e.payload.find("\"stage\":\"") + 9;
      out.push_back(e.payload.substr(at, e.payload.find('"', at) - at));
    }
    return out;
  }
  // Restarts the daemon with a login PATH that has the usual tools but no
  // zip, unzip, python3 or bsdtar.
  void drop_archive_tools() {
    fs::path bin = sshd.dir() / "bare-bin";
    fs::create_directories(bin);
    for (const char* tool : {"sh", "bash", "dash", "mkdir", "mv", "rm", "rmdir", "dirname", "tar", "gzip", "cat", "ls",
                             "env", "wc", "test"}) {
      auto found = test::run_program({"sh", "-c", std::string("command -v ") + tool});
      std::string path = trim(found.out);
      // A tool this machine lacks prints nothing and simply gets no link.
      if (!path.empty()) fs::create_symlink(path, bin / tool);
    }
    sshd.login_path = bin.string();
    sshd.start('A');
    // Without this the next command could reuse a connection to the daemon from before the
    // restart, and so miss the bare PATH.
    forget_ssh_connection("h1");
  }
};

TEST_F(SshServerFiles, TrashedItemsGoBackOnlyToAFreePlace) {
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "world/level.dat"));
  auto rows = files::list_server_trash(app, "ssh");
  ASSERT_TRUE(rows && rows->size() == 1u);
  // The name inside the trash is the handle for restoring and deleting; the index maps it to the
  // place the item came from.
  std::string stored = rows->front().stored;

  // something took the place meanwhile: refused, both stay
  write_file(srv / "world" / "level.dat", "NEW");
  EXPECT_EQ(outcome(files::restore_server_trash(app, "ssh", stored)),
            "world/level.dat 자리에 이미 뭔가 있어요. 그것부터 치워주세요.");
  EXPECT_EQ(read_file(srv / "world" / "level.dat"), "NEW");
  EXPECT_EQ(read_file(trash() / stored), "LEVEL");

  // once cleared (its folder too) the item goes back and leaves the index
  fs::remove_all(srv / "world");
  // The parent folder was removed as well, so restoring has to make world again before the file
  // can go back.
  EXPECT_EQ(outcome(files::restore_server_trash(app, "ssh", stored)), "ok world/level.dat");
  EXPECT_EQ(read_file(srv / "world" / "level.dat"), "LEVEL");
  EXPECT_EQ(ssh_load_trash_index("h1", srv.string())->count(stored), 0u);
  EXPECT_EQ(last_action(), "휴지통에서 복원|world/level.dat");

  // without a readable index the place is unknown: nothing moves
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "server.properties"));
  // This is valid JSON but a list, not the object of stored names and places, so it counts as
  // unreadable.
  write_file(trash() / "목록.json", "[]");
  // Listing still works without a usable index. The earlier item has gone back, so the front row
  // is server.properties.
  std::string props = files::list_server_trash(app, "ssh")->front().stored;
  EXPECT_EQ(outcome(files::restore_server_trash(app, "ssh", props)), "휴지통 목록을 읽지 못했어요. 잠시 뒤 다시 해주세요.");
  EXPECT_TRUE(fs::exists(trash() / props));
  EXPECT_FALSE(fs::exists(srv / "server.properties"));
}

// The host's file trash lies inside the server folder: the trash commands
// keep working in it while no file command reaches it, nor the older
// layout's other names, and a forged index there sends nothing back into one.
TEST_F(SshServerFiles, TheTrashWorksWhileNoFileCommandReachesIt) {
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "world/level.dat"));
  auto rows = files::list_server_trash(app, "ssh");
  ASSERT_TRUE(rows && rows->size() == 1u);
  std::string stored = rows->front().stored;
  // Kept twice over: to show that the refused commands left the index alone, and to put it back
  // after the forgery below.
  std::string index_before = read_file(trash() / "목록.json");
  // Two refusals are told apart: a path that leads into the trash has a bad form, while a new name
  // equal to one of the app's own is a reserved name.
  const std::string bad_path = "파일 경로가 형식이 맞지 않아요.";
  const std::string app_name = "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
  write_file(srv / "notes.txt", "notes");
  EXPECT_EQ(outcome(files::read_editable_file(app, "ssh", ".ostrivelkane-trash/목록.json")), bad_path);
  EXPECT_EQ(outcome(files::save_editable_file(app, "ssh", ".ostrivelkane-trash/목록.json", "{}")), bad_path);
  EXPECT_EQ(files::read_server_file_download(app, "ssh", ".ostrivelkane-trash/" + stored).error(), bad_path);
  EXPECT_EQ(outcome(files::trash_server_path(app, "ssh", ".ostrivelkane-trash")), bad_path);
  for (std::string name : {".ostrivelkane-trash", ".ostrivelkane-pending", ".ostrivelkane-backups", ".ostrivelkane-restore"}) {
    EXPECT_EQ(outcome(files::rename_server_path(app, "ssh", "notes.txt", name)), app_name) << name;
    EXPECT_EQ(outcome(files::create_server_folder(app, "ssh", "", name)), app_name) << name;
  }
  auto top = files::browse_server_files(app, "ssh", "", std::nullopt, std::nullopt);
  ASSERT_TRUE(top) << top.error();
  for (const BrowseEntry& entry : top->entries) EXPECT_NE(entry.name, ".ostrivelkane-trash");
  EXPECT_EQ(read_file(trash() / "목록.json"), index_before);
  EXPECT_EQ(read_file(srv / "notes.txt"), "notes");

  // an index the host holds may say anything: a place of the app's own is no place to return to
  write_file(trash() / "목록.json", "{\"" + stored + "\": \".ostrivelkane-pending/level.dat\"}");
  EXPECT_EQ(outcome(files::restore_server_trash(app, "ssh", stored)), bad_path);
  // The refusal comes before the parent folder of the forged place is made.
  EXPECT_FALSE(fs::exists(srv / ".ostrivelkane-pending"));
  write_file(trash() / "목록.json", index_before);
  EXPECT_EQ(outcome(files::restore_server_trash(app, "ssh", stored)), "ok world/level.dat");
  EXPECT_EQ(read_file(srv / "world" / "level.dat"), "LEVEL");
}

TEST_F(SshServerFiles, DeletingNeverLeavesTheTrashAndEmptyingCountsItems) {
  fs::path outside = sshd.dir() / "outside";
  fs::create_directories(outside);
  write_file(outside / "secret.txt", "keep me");
  fs::create_directories(srv / "pack");
  // A link inside the trashed folder that leads out of the server folder: following it while
  // deleting or emptying would destroy secret.txt.
  fs::create_symlink(outside, srv / "pack" / "out");
  write_file(srv / "a.txt", "a");
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "pack"));
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "a.txt"));
  std::string pack, a;
  auto rows = files::list_server_trash(app, "ssh");
  ASSERT_TRUE(rows) << rows.error();
  // The stored names are not known beforehand, so the folder and the file are told apart by their
  // kind.
  for (const TrashFile& r : *rows) (r.directory ? pack : a) = r.stored;
  ASSERT_FALSE(pack.empty());

  struct Case {
    std::string stored, expected;
  };
  // Each of these would reach something other than a trashed item: a place above the trash, the
  // trash itself, its index, or a file behind the link.
  const Case refused[] = {
      {"../x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"", "파일 경로가 형식이 맞지 않아요."},
      {"목록.json", "파일 경로가 형식이 맞지 않아요."},
      {pack + "/out/secret.txt", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(outcome(files::delete_server_trash(app, "ssh", c.stored)), c.expected);
  }
  EXPECT_EQ(read_file(outside / "secret.txt"), "keep me");
  EXPECT_TRUE(fs::exists(trash() / "목록.json"));

  // a link at the end goes as a link
  EXPECT_EQ(outcome(files::delete_server_trash(app, "ssh", pack + "/out")), "ok");
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  EXPECT_EQ(outcome(files::delete_server_trash(app, "ssh", a)), "ok");
  EXPECT_FALSE(fs::exists(trash() / a));
  EXPECT_EQ(ssh_load_trash_index("h1", srv.string())->count(a), 0u);
  // The audit names the place the item came from, not its stored name, so that place must be
  // looked up before the entry leaves the index.
  EXPECT_EQ(last_action(), "휴지통에서 삭제|a.txt");

  write_file(srv / "b.txt", "b");
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "b.txt"));
  // Put there by hand, with a dotted name and no index entry: emptying must go by what is in the
  // folder, not by the index.
  write_file(trash() / ".hidden", "h");
  auto emptied = files::empty_server_trash(app, "ssh");
  ASSERT_TRUE(emptied) << emptied.error();
  EXPECT_EQ(*emptied, 3u);  // pack, b.txt and .hidden; the index is no item
  EXPECT_TRUE(fs::is_directory(trash()));
  // The index goes along with the items, though it is not counted.
  EXPECT_TRUE(fs::is_empty(trash()));
  EXPECT_EQ(last_action(), "휴지통 비움|3개");
  EXPECT_EQ(read_file(outside / "secret.txt"), "keep me");

  // a trash folder that is a link is never emptied through it
  fs::remove(trash());
  fs::create_symlink(outside, trash());
  EXPECT_EQ(counted(files::empty_server_trash(app, "ssh")), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
}

TEST_F(SshServerFiles, BackupsAreMadeListedRestoredAndDeletedOnTheHost) {
  // An item in the trash, to show further down that the archive leaves the trash out.
  fs::create_directories(trash());
  write_file(trash() / "old.txt", "x");
  // A second server folder beside this one shares the same backups place, so listing must keep to
  // the subfolder named after the server.
  fs::path neighbour = sshd.dir() / "root" / "other";
  fs::create_directories(neighbour);
  ASSERT_TRUE(ssh_create_backup("h1", neighbour.string(), "manual"));

  ServerInstance server = *find_instance("ssh");
  auto made = create_ssh_backup(app, server, "손으로");
  ASSERT_TRUE(made) << made.error();
  // The ending says why a backup was made: manual here, before-restore for the copy a restore
  // makes first.
  EXPECT_TRUE(made->fileName.ends_with("-manual.tar.gz")) << made->fileName;
  EXPECT_EQ(made->note, "손으로");
  EXPECT_GT(made->createdAt, 0u);
  EXPECT_EQ(stages("backup"), (std::vector<std::string>{"taring", "done"}));
  EXPECT_EQ(last_action(), "백업 생성 (SSH)|" + made->fileName);
  // Backups lie beside the server folder, in a subfolder of its name, and not inside it.
  fs::path backups = sshd.dir() / "root" / ".ostrivelkane-backups" / "srv one";
  auto members = test::run_program({"tar", "-tzf", (backups / made->fileName).string()});
  EXPECT_NE(members.out.find("./world/level.dat"), std::string::npos) << members.out;
  EXPECT_EQ(members.out.find(".ostrivelkane-trash"), std::string::npos) << members.out;

  auto listed = list_ssh_backups(server);
  ASSERT_EQ(listed.size(), 1u);  // the neighbour's are not this server's
  EXPECT_EQ(listed[0].fileName, made->fileName);
  // The note given at creation is in the result alone: a listing from the host shows "SSH" in its
  // place.
  EXPECT_EQ(listed[0].note, "SSH");

  struct Case {
    std::string name, expected;
  };
  // The first two fail on the form of the name; the third has a good form but no file behind it.
  const Case refused[] = {
      {"../x.tar.gz", "백업 이름이 형식이 맞지 않아요."},
      {"a.zip", "백업 이름이 형식이 맞지 않아요."},
      {"1-gone.tar.gz", "그 백업을 찾을 수 없어요."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = restore_ssh_backup(app, server, c.name);
    EXPECT_EQ(r ? "ok" : r.error(), c.expected);
  }

  write_file(srv / "world" / "level.dat", "CHANGED");
  // Returns the backup taken of the state before the restore, not the one restored. Spaces around
  // the name are dropped.
  auto safety = restore_ssh_backup(app, server, " " + made->fileName + " ");
  ASSERT_TRUE(safety) << safety.error();
  EXPECT_EQ(read_file(srv / "world" / "level.dat"), "LEVEL");
  EXPECT_TRUE(safety->fileName.ends_with("-before-restore.tar.gz")) << safety->fileName;
  EXPECT_EQ(safety->note, "되돌리기 전");
  EXPECT_TRUE(fs::exists(backups / safety->fileName));
  EXPECT_EQ(last_action(), "백업 복원 (SSH)|" + made->fileName);

  EXPECT_EQ(outcome(delete_ssh_backup(app, server, " " + made->fileName)), "ok");
  EXPECT_FALSE(fs::exists(backups / made->fileName));
  EXPECT_EQ(last_action(), "백업 삭제 (SSH)|" + made->fileName);
  // Deleting a backup that is gone counts as done, so repeating the command does no harm, whereas
  // restoring a missing one is an error.
  EXPECT_EQ(outcome(delete_ssh_backup(app, server, made->fileName)), "ok");  // already gone
  EXPECT_EQ(outcome(delete_ssh_backup(app, server, "../other")), "이름에는 빗금을 넣을 수 없어요.");
}

// The backups' place beside the server folders, or this server's within it,
// taken by something that is no folder: one sentence naming it, and
// nothing there touched.
TEST_F(SshServerFiles, ABackupWhosePlaceIsTakenSaysWhereInOneSentence) {
  ServerInstance server = *find_instance("ssh");
  fs::path beside = sshd.dir() / "root" / ".ostrivelkane-backups";
  // First the folder shared by the servers is taken, then this server's own place within it.
  const fs::path taken[] = {beside, beside / "srv one"};
  for (const fs::path& place : taken) {
    SCOPED_TRACE(place.string());
    fs::remove_all(beside);
    // For the second place this makes the shared folder anew, since the line above removed it.
    fs::create_directories(place.parent_path());
    write_file(place, "someone's notes");
    auto made = create_ssh_backup(app, server, "x");
    EXPECT_EQ(made ? "ok" : made.error(),
              "백업 폴더 자리(" + place.string() + ")에 폴더가 아닌 것이 있어서 SSH 서버에 백업을 만들 수 없어요.");
    EXPECT_EQ(read_file(place), "someone's notes");
  }
  // a link there to a folder is somewhere to keep them
  fs::remove_all(beside);
  fs::path elsewhere = sshd.dir() / "bigger disk";
  fs::create_directories(elsewhere);
  // Unlike the trash, which is refused when it is a link, the backups place may be one, for
  // instance to a larger disk.
  fs::create_symlink(elsewhere, beside);
  auto made = create_ssh_backup(app, server, "x");
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::exists(elsewhere / "srv one" / made->fileName));
}

// The host's disk filled: each command that writes there says so in Korean,
// as this computer's full disk is said, and leaves nothing of its own.
TEST_F(SshServerFiles, AFullDiskOfTheHostIsSaidInKoreanAndLeavesNothing) {
  test::SmallDisk disk;
  fs::path place = sshd.dir() / "small";
  // Where a small disk cannot be mounted the test is skipped, not failed.
  if (!disk.mount(place, "12m")) GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  fs::path small = place / "srv";
  fs::create_directories(small / "plugins");
  write_file(small / "server.properties", "motd=before\n");
  // Noise hardly compresses, so a backup or zip of these 3 MiB needs about 3 MiB more, far above
  // what is left free.
  write_file(small / "noise.bin", test::noise(3u << 20, 7));
  // Unpacks to 6 MiB, which cannot fit in the free space however small the zip itself is.
  test::write_zip(small / "zeros.zip", {{test::ZipItem::File, "zeros.bin", std::string(6u << 20, '\0')}});
  // Made beforehand, so that a failed backup can be held to leaving the disk exactly as it was.
  fs::create_directories(place / ".ostrivelkane-backups" / "srv");
  ServerInstance s;
  s.id = "small", s.name = "Small", s.path = small.string(), s.remoteHost = "h1";
  ASSERT_TRUE(test::add_instances({s}));
  write_file(mine / "big.bin", test::noise(3u << 20, 8));
  // 600 KiB are left: less than any of the writes below needs
  ASSERT_TRUE(disk.leave_only(600u << 10));
  auto everything = [&] { return disk.contents(); };
  // The state each case is compared with. As every case must return to it, the next one starts
  // with the same lack of space.
  const auto before = everything();

  const std::string full = "SSH 서버의 디스크 공간이 부족해요.";
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string said;
  };
  // Save and upload name a hidden ".uploading" file: the new content is written beside the target
  // first, so running out of space does not damage the file already there.
  const Case cases[] = {
      {"save", [&] { return outcome(files::save_editable_file(app, "small", "server.properties", std::string(900'000, 'x'))); },
       (small / ".server.properties.uploading").string() + "에 쓸 수 없어요: " + full},
      {"upload", [&] { return counted(files::add_server_files(app, "small", "plugins", {(mine / "big.bin").string()}, false)); },
       (small / "plugins" / ".big.bin.uploading").string() + "에 쓸 수 없어요: " + full},
      {"unzip", [&] { return outcome(files::unzip_server_path(app, "small", "zeros.zip")); },
       (small / "zeros" / "zeros.bin").string() + "에 쓸 수 없어요: " + full},
      {"backup", [&] {
         auto made = create_ssh_backup(app, *find_instance("small"), "full");
         return made ? "ok" : made.error();
       },
       "백업 파일을 생성할 수 없어요: " + full},
      {"zip", [&] { return outcome(files::zip_server_paths(app, "small", {"noise.bin"}, "noise")); },
       "zip을 만들 수 없어요: " + full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.said);
    EXPECT_EQ(everything(), before) << "nothing left, nothing changed";
  }
  // The save was refused halfway, yet the old text is still whole.
  EXPECT_EQ(read_file(small / "server.properties"), "motd=before\n");
}

TEST_F(SshServerFiles, ZippingNeverAddsToAnArchiveAndKeepsLinksAsLinks) {
  fs::create_directories(srv / "plugins" / "deep");
  write_file(srv / "plugins" / "a.jar", "A");
  write_file(srv / "plugins" / "deep" / "b.yml", "B");
  write_file(sshd.dir() / "secret.txt", "outside secret");
  // The target lies outside the server folder, so packing its content would carry a foreign file
  // into the archive.
  fs::create_symlink(sshd.dir() / "secret.txt", srv / "plugins" / "link.txt");
  // A name that begins with a dash could be taken for an option by the tool that packs it.
  write_file(srv / "-dash.txt", "D");

  const std::vector<std::string> items{"server.properties", "/plugins", "-dash.txt"};
  EXPECT_EQ(outcome(files::zip_server_paths(app, "ssh", items, "backup")), "ok backup.zip");
  // "backup" and "backup.zip" mean the same archive. As it exists by now, the second call takes
  // the next free name and does not add to the first.
  EXPECT_EQ(outcome(files::zip_server_paths(app, "ssh", items, "backup.zip")), "ok backup-2.zip");
  EXPECT_EQ(last_action(), "압축하기 (SSH)|backup-2.zip");
  auto tested = test::run_program({"unzip", "-t", (srv / "backup.zip").string()});
  EXPECT_TRUE(tested.status.success()) << tested.out;
  auto names = test::run_program({"unzip", "-Z1", (srv / "backup.zip").string()});
  for (const char* name : {"server.properties", "plugins/deep/b.yml", "plugins/link.txt", "-dash.txt"})
    EXPECT_NE(names.out.find(name), std::string::npos) << name << "\n" << names.out;
  // For a link kept as a link this prints the path it points to; the words of secret.txt would
  // appear only if its content had been packed.
  auto link = test::run_program({"unzip", "-p", (srv / "backup.zip").string(), "plugins/link.txt"});
  EXPECT_EQ(link.out.find("outside secret"), std::string::npos) << "the link was read through";

  struct Case {
    std::vector<std::string> paths;
    std::string name, expected;
  };
  // In the last case one of the two items exists, yet nothing is packed: a missing item refuses
  // the whole request.
  const Case refused[] = {
      {{}, "x", "묶을 것을 골라주세요."},
      {{"a"}, " ", "이름을 입력해주세요."},
      {{"a"}, "a/b", "이름에는 빗금을 넣을 수 없어요."},
      {{"../x"}, "x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {{"/"}, "x", "파일 경로가 형식이 맞지 않아요."},
      {{"server.properties", "missing"}, "x", "그 자리를 찾을 수 없어요."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(outcome(files::zip_server_paths(app, "ssh", c.paths, c.name)), c.expected);
  }
  EXPECT_FALSE(fs::exists(srv / "x.zip"));

  // a host without zip packs a gzip tar under its own name
  drop_archive_tools();
  // The .ZIP ending is recognised in any case and replaced, not kept in front of the new one.
  EXPECT_EQ(outcome(files::zip_server_paths(app, "ssh", {"world"}, "Mine.ZIP")), "ok Mine.tar.gz");
  // The number goes before the whole ending, so it is Mine-2.tar.gz and not Mine.tar-2.gz.
  EXPECT_EQ(outcome(files::zip_server_paths(app, "ssh", {"world"}, "Mine.ZIP")), "ok Mine-2.tar.gz");
  auto members = test::run_program({"tar", "-tzf", (srv / "Mine.tar.gz").string()});
  EXPECT_NE(members.out.find("./world/level.dat"), std::string::npos) << members.out;
}

TEST_F(SshServerFiles, UnzippingOnTheHostKeepsTheLocalRules) {
  fs::create_directories(srv / "plugins");
  // The last member points out of the folder being unpacked into; the ending in capitals checks
  // that case does not matter.
  test::write_zip(srv / "plugins" / "Pack.ZIP", {{test::ZipItem::File, "a.txt", "a"},
                                                 {test::ZipItem::Folder, "empty/", ""},
                                                 {test::ZipItem::File, "deep/b.yml", "b"},
                                                 {test::ZipItem::File, "../evil.txt", "x"}});
  // The target folder is named after the zip without its ending, so this file takes the name and
  // pushes the result to Pack-2.
  write_file(srv / "plugins" / "Pack", "a file in the way");
  // A backslash in the path counts as a slash, and the answer comes back with slashes.
  EXPECT_EQ(outcome(files::unzip_server_path(app, "ssh", "plugins\\Pack.ZIP")), "ok plugins/Pack-2");
  EXPECT_EQ(last_action(), "압축 풀기 (SSH)|plugins/Pack-2");
  EXPECT_EQ(read_file(srv / "plugins" / "Pack-2" / "a.txt"), "a");
  EXPECT_EQ(read_file(srv / "plugins" / "Pack-2" / "deep" / "b.yml"), "b");
  EXPECT_TRUE(fs::is_directory(srv / "plugins" / "Pack-2" / "empty"));
  // From plugins/Pack-2 the member "../evil.txt" would land here. It is left out while the rest is
  // unpacked, so the command still succeeds.
  EXPECT_FALSE(fs::exists(srv / "plugins" / "evil.txt"));
  EXPECT_FALSE(fs::exists(srv / "evil.txt"));
  // Unpacking again takes a fresh folder and does not mix with the earlier result.
  EXPECT_EQ(outcome(files::unzip_server_path(app, "ssh", "plugins/Pack.ZIP")), "ok plugins/Pack-3");

  // refused before anything is made on the host
  test::write_zip(srv / "linked.zip", {{test::ZipItem::Link, "l", "/etc/passwd"}});
  fs::create_directories(srv / "folder.zip");
  struct Case {
    std::string path, expected;
  };
  // A link member refuses the whole archive and is named in the message, unlike the "../" member
  // above, which is just skipped.
  const Case refused[] = {
      {"linked.zip", "압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: l"},
      {"folder.zip", "zip 파일이 아니에요."},
      {"server.properties", "zip 파일이 아니에요."},
      {"missing.zip", "파일을 찾을 수 없어요."},
      {"../x.zip", "서버 폴더 밖은 만질 수 없어요."},
  };
  for (const Case& c : refused) EXPECT_EQ(outcome(files::unzip_server_path(app, "ssh", c.path)), c.expected) << c.path;
  EXPECT_FALSE(fs::exists(srv / "linked"));
  EXPECT_FALSE(fs::exists(srv / "folder"));
}

TEST_F(SshServerFiles, AddedFilesNeverReplaceWhatIsThere) {
  write_file(mine / "new.yml", "new");
  write_file(mine / "server.properties", "mine");
  // The free file comes first and the taken one second, so sending one by one would already have
  // left new.yml on the host. Names are checked for the whole batch before that.
  EXPECT_EQ(counted(files::add_server_files(app, "ssh", "", {(mine / "new.yml").string(), (mine / "server.properties").string()}, false)),
            "server.properties이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.");
  EXPECT_FALSE(fs::exists(srv / "new.yml"));  // nothing was sent
  EXPECT_EQ(read_file(srv / "server.properties"), "server-port=25601\n");

  // a missing source is left out; the file goes in with its events
  EXPECT_EQ(counted(files::add_server_files(app, "ssh", "\\world\\", {(mine / "new.yml").string(), (mine / "gone").string()}, false)),
            "ok 1");
  EXPECT_EQ(read_file(srv / "world" / "new.yml"), "new");
  EXPECT_EQ(last_action(), "파일 추가 (SSH)|1개");
  // The log has run since the start of the test, so this exact list also shows that the refused
  // call above sent no upload event.
  EXPECT_EQ(stages("upload"), (std::vector<std::string>{"uploading", "uploading", "done"}));

  // an upload reference goes the same way and its staged file is removed
  auto kept = files::stash_upload(app, Caller::account("mia"), "../../evil.jar", "UEsFBg==");
  ASSERT_TRUE(kept) << kept.error();
  fs::path staged(*kept);
  // A reference is the staged file's own folder name and the file name, not a full path.
  std::string reference = staged.parent_path().filename().string() + "/evil.jar";
  // Uses the account that stashed the file.
  EXPECT_EQ(counted(files::add_server_uploads(app, Caller::account("mia"), "ssh", "world", {reference})), "ok 1");
  EXPECT_TRUE(fs::exists(srv / "world" / "evil.jar"));
  EXPECT_FALSE(fs::exists(staged));
}

TEST_F(SshServerFiles, FoldersInTheWayAreNamedAndMergedOnlyOnRequest) {
  fs::create_directories(srv / "plugins" / "MyPack");
  write_file(srv / "plugins" / "MyPack" / "old.txt", "old");
  write_file(srv / "plugins" / "MyPack" / "same.txt", "before");
  // A plain file where the upload has a folder. The question about folders in the way is about
  // merging, so Other is not in its answer.
  write_file(srv / "plugins" / "Other", "a file of that name");
  fs::create_directories(mine / "MyPack" / "sub");
  write_file(mine / "MyPack" / "same.txt", "after");
  write_file(mine / "MyPack" / "sub" / "new.txt", "new");
  fs::create_directories(mine / "Other");

  auto in_the_way = files::folders_in_the_way(app, "ssh", "plugins", {(mine / "MyPack").string(), (mine / "Other").string()});
  ASSERT_TRUE(in_the_way) << in_the_way.error();
  EXPECT_EQ(*in_the_way, std::vector<std::string>{"MyPack"});
  EXPECT_EQ(counted(files::add_server_folders(app, "ssh", "plugins", {(mine / "MyPack").string()}, false)),
            "MyPack 폴더가 이미 있어요. 합치려면 다시 놓고 `합치기`를 눌러주세요.");
  EXPECT_EQ(read_file(srv / "plugins" / "MyPack" / "same.txt"), "before");

  // The count is of files, same.txt and sub/new.txt, not folders. Merging replaces files of the
  // same name, adds new ones and keeps those the upload lacks, such as old.txt.
  EXPECT_EQ(counted(files::add_server_folders(app, "ssh", "plugins", {(mine / "MyPack").string()}, true)), "ok 2");
  EXPECT_EQ(read_file(srv / "plugins" / "MyPack" / "old.txt"), "old");
  EXPECT_EQ(read_file(srv / "plugins" / "MyPack" / "same.txt"), "after");
  EXPECT_EQ(read_file(srv / "plugins" / "MyPack" / "sub" / "new.txt"), "new");
  EXPECT_EQ(last_action(), "폴더 추가 (SSH)|1개 · 파일 2개 · 있던 폴더에 합침");
  // This exact list also shows that the refused call without merging sent no upload event.
  EXPECT_EQ(stages("upload"), (std::vector<std::string>{"files", "files", "done"}));
}

TEST_F(SshServerFiles, CopiedOutFilesReplaceTheTargetWholeAndFoldersComePacked) {
  std::string big(700000, 'q');
  write_file(srv / "world" / "region.mca", big);
  // An unrelated file with the ending a half-finished download might use; the copy must not
  // overwrite it or clear it away.
  write_file(mine / "x.part", "unrelated");
  write_file(mine / "level.dat", "old");
  // The target keeps its own name though the source is called region.mca, and its old content is
  // replaced as a whole.
  EXPECT_EQ(outcome(files::copy_server_file_out(app, "ssh", "world/region.mca", (mine / "level.dat").string())), "ok");
  EXPECT_EQ(read_file(mine / "level.dat"), big);
  EXPECT_EQ(read_file(mine / "x.part"), "unrelated");
  EXPECT_EQ(last_action(), "파일 내려받기 (SSH)|world/region.mca");
  auto seen = stages("download");
  // How many progress events come in between is left open; the first and the last are fixed.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "downloading");
  EXPECT_EQ(seen.back(), "done");

  // a missing file fails, the target stays and no part file is left
  auto missing = files::copy_server_file_out(app, "ssh", "gone.txt", (mine / "level.dat").string());
  EXPECT_FALSE(missing);
  EXPECT_EQ(read_file(mine / "level.dat"), big);
  size_t files_here = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mine)) ++files_here;
  // Just level.dat and x.part: a leftover from the failed copy would make it three.
  EXPECT_EQ(files_here, 2u);

  // A folder cannot be copied out as one file, so the host packs it into a gzip tar first and that
  // archive is what comes over.
  EXPECT_EQ(outcome(files::copy_server_file_out(app, "ssh", "world", (mine / "world.tar.gz").string())), "ok");
  auto members = test::run_program({"tar", "-tzf", (mine / "world.tar.gz").string()});
  EXPECT_NE(members.out.find("world/level.dat"), std::string::npos) << members.out;
  EXPECT_TRUE(!fs::exists(trash()) || fs::is_empty(trash()));  // the host's archive is gone
  auto later = stages("download");
  // The log still holds the events of the single file copied earlier. One packing stage in all
  // means that copy packed nothing and the folder was packed once.
  EXPECT_EQ(std::count(later.begin(), later.end(), "taring"), 1);
  EXPECT_EQ(later.back(), "done");
}

}  // namespace
}  // namespace ov
