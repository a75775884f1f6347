// Files of a server folder on a real sshd: reads, writes, listings, renames,
// removals and archives made on the host.
#include <gtest/gtest.h>

#include "files/file_trash.hpp"
#include "files/instance_files.hpp"
#include "files/names.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/archives.hpp"
#include "files/relative_path.hpp"
#include "ssh/files.hpp"
#include "ssh/host_store.hpp"
#include "ssh/path.hpp"
#include "ssh/sshd_fixture.hpp"
#include "ssh/trash.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::read_file;
using test::write_file;

// A file's working name and a server's backup folder lie beside what they
// are for, whether the path has a parent, is at the root or names no folder.
TEST(SshWorkingNames, BesideWhatTheyAreFor) {
  // Both names keep the path's parent and change only its last part: "/srv/one/a.jar" splits into
  // "/srv/one" and "a.jar". With no parent, as in "plain", the working name stays bare while the
  // backup folder is written from "./".
  struct Case {
    std::string_view path, uploading, backups;
  } cases[] = {
      {"/srv/one/a.jar", "/srv/one/.a.jar.uploading", "/srv/one/.ostrivelkane-backups/a.jar"},
      {"/top", "/.top.uploading", "/.ostrivelkane-backups/top"},
      {"plain", ".plain.uploading", "./.ostrivelkane-backups/plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uploading_name(c.path), c.uploading) << c.path;
    EXPECT_EQ(remote_backup_folder(c.path), c.backups) << c.path;
  }
  // Trailing slashes go before the last name is taken, so "/srv/one//" is still "one" in "/srv".
  // An empty last name would place the backups inside the very folder they are made from.
  EXPECT_EQ(remote_backup_folder("/srv/one//"), "/srv/.ostrivelkane-backups/one");
}

// Gives each test an sshd with a server folder under its root, and a saved host record that the
// ssh_ functions look up by id. Tests prepare and check files straight on disk through `srv`, and
// act on the same files over SSH through `folder()`.
class RemoteFilesTest : public test::TempHomeTest {
 protected:
  test::Sshd sshd;
  fs::path srv;
  // The id goes into the saved record and is the first argument of the ssh_ calls; the two must
  // stay the same for the lookup to work.
  std::string host = "h1";

  void SetUp() override {
    TempHomeTest::SetUp();
    auto saved = save_ssh_host(sshd.host(host), std::nullopt);
    // A fatal failure in SetUp keeps the test's body from running, so a host that could not be
    // saved shows up here and not as a row of connection errors.
    ASSERT_TRUE(saved) << saved.error();
    // The space is deliberate: a path put unquoted into a command on the host would split into two
    // words, so these tests run over such a path throughout.
    srv = sshd.dir() / "root" / "srv one";
    fs::create_directories(srv);
  }
  std::string folder() const { return srv.string(); }
};

TEST_F(RemoteFilesTest, ReadsStopAtTheirCapAndTextIsMadeValid) {
  write_file(srv / "four.bin", std::string(4 * 1024 * 1024, 'a'));
  // One byte past 4 * 1024 * 1024 = 4194304. Together with four.bin it pins the cap as inclusive:
  // a file of just the cap's size is read, the next byte is refused.
  write_file(srv / "over.bin", std::string(4 * 1024 * 1024 + 1, 'a'));
  write_file(srv / "empty.txt", "");
  // A byte order mark, a lone 0xFF that is not valid UTF-8, and a CRLF line end; the text read
  // further down must change only the middle one.
  write_file(srv / "bad.txt", "\xEF\xBB\xBFok\xFF\r\nend");
  struct Case {
    std::string file;
    uint64_t cap;
    std::string expected;  // "<size> bytes" or the error
  };
  // The size in the message is the cap, not the file, in whole units of 1048576 rounded down:
  // 3000000 gives 2 and 1000 gives 0.
  const Case cases[] = {
      {"four.bin", 4194304, "4194304 bytes"},
      {"over.bin", 4194304, "이 파일은 너무 커서 앱에서 열 수 없어요(4MB 넘음)."},
      {"four.bin", 3000000, "이 파일은 너무 커서 앱에서 열 수 없어요(2MB 넘음)."},
      {"four.bin", 1000, "이 파일은 너무 커서 앱에서 열 수 없어요(0MB 넘음)."},
      {"empty.txt", 10, "0 bytes"},
      {"gone.txt", 10, folder() + "/gone.txt을(를) 열 수 없어요: No such file"},
      {"../x", 10, "서버 폴더 밖의 파일에는 접근할 수 없어요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.cap));
    auto bytes = ssh_read_file(host, folder(), c.file, c.cap);
    std::string got = bytes ? std::to_string(bytes->size()) + " bytes" : bytes.error().text;
    // Only the start is compared, so the expected text may stop at "No such file" and leave open
    // what follows it in the error.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
    if (!bytes) {
      // The flag tells a file over its cap from other failures: a missing file and a path outside
      // the folder must both leave it false.
      EXPECT_EQ(bytes.error().too_large, c.expected.find("너무 커서") != std::string::npos);
    }
  }
  // ssh_read_text takes no cap from its caller; these two reads show that its own is the same
  // 4194304 bytes.
  EXPECT_EQ(ssh_read_text(host, folder(), "four.bin")->size(), 4194304u);
  EXPECT_EQ(ssh_read_text(host, folder(), "over.bin").error(), "이 파일은 너무 커서 앱에서 열 수 없어요(4MB 넘음).");
  // 0xFF became EF BF BD, the replacement character U+FFFD. The byte order mark and the CRLF stay,
  // so a file opened as text and saved again keeps them.
  EXPECT_EQ(ssh_read_text(host, folder(), "bad.txt").value(), "\xEF\xBB\xBFok\xEF\xBF\xBD\r\nend");
  EXPECT_EQ(ssh_read_text(host, folder(), "empty.txt").value(), "");
}

TEST_F(RemoteFilesTest, WritesReplaceWholeAndUploadsMakeTheirFolder) {
  // a write needs its folder; an upload makes it
  auto no_folder = ssh_write_file(host, folder(), "plugins/a.yml", "x");
  ASSERT_FALSE(no_folder);
  // The error names the working file, not a.yml: content goes to ".a.yml.uploading" first and
  // takes the target's name afterwards. Here even that first file cannot be made, as plugins does
  // not exist yet.
  EXPECT_EQ(no_folder.error().rfind(folder() + "/plugins/.a.yml.uploading을(를) 만들 수 없어요: ", 0), 0u) << no_folder.error();
  std::vector<std::pair<uint64_t, uint64_t>> heard;
  // 262145 is 256 * 1024 + 1, so the content needs one full step of 262144 bytes and a second step
  // of a single byte.
  std::string content(262145, 'z');
  // The quote in the name would end a single-quoted word in a shell command, so this upload also
  // checks that paths are escaped.
  auto uploaded = ssh_upload_file_with_progress(host, folder(), "plugins/it's.yml", content,
                                                [&](uint64_t sent, uint64_t total) { heard.emplace_back(sent, total); });
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_EQ(read_file(srv / "plugins" / "it's.yml"), content);
  // Progress starts with a report of 0 before anything is sent, and ends with sent equal to total,
  // even though the last step holds one byte.
  EXPECT_EQ(heard, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 262145}, {262144, 262145}, {262145, 262145}}));
  write_file(srv / "server.properties", "old");
  // Empty content is a valid write: the file must end up empty, not keep "old" and not vanish.
  ASSERT_TRUE(ssh_write_file(host, folder(), "server.properties", ""));
  EXPECT_EQ(read_file(srv / "server.properties"), "");
  EXPECT_FALSE(fs::exists(srv / ".server.properties.uploading"));
  EXPECT_FALSE(fs::exists(srv / "plugins" / ".it's.yml.uploading"));
  // The path goes into "a", back out, and then one level above the server folder, so looking only
  // at how it begins would not catch it.
  EXPECT_EQ(ssh_write_file(host, folder(), "a/../../x", "x").error(), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
}

TEST_F(RemoteFilesTest, AWriteNeverLandsInsideAFolderOfTheTargetsName) {
  // a folder, or a link to one, where the file should go: the move would
  // put the file inside it and report success
  auto names = [](const fs::path& dir) {
    // Sorted because a directory iterator gives entries in no set order, and the lists are
    // compared whole.
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  write_file(srv / "plugins" / "x.jar" / "kept.txt", "k");
  write_file(home() / "elsewhere" / "kept.txt", "k");
  // The link's target lies outside the server folder, so a file moved "onto" the link would land
  // in a place the server does not own.
  fs::create_directory_symlink(home() / "elsewhere", srv / "plugins" / "link.jar");
  for (std::string name : {"plugins/x.jar", "plugins/link.jar"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ssh_upload_file(host, folder(), name, "JAR").error(),
              folder() + "/" + name + "에 이미 무언가 있어요. 다른 이름을 골라주세요.");
    EXPECT_EQ(ssh_write_file(host, folder(), name, "JAR").error(),
              folder() + "/" + name + "에 이미 무언가 있어요. 다른 이름을 골라주세요.");
  }
  EXPECT_EQ(names(srv / "plugins"), (std::vector<std::string>{"link.jar", "x.jar"})) << "no temporary left";
  // The whole listing is compared, so a stray JAR or a working file inside the folder would fail
  // here, whatever its name.
  EXPECT_EQ(names(srv / "plugins" / "x.jar"), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(names(home() / "elsewhere"), std::vector<std::string>{"kept.txt"});
}

TEST_F(RemoteFilesTest, AFolderUploadMakesEveryFolderAndCountsFiles) {
  test::TempDir local;
  fs::create_directories(local.path() / "world" / "region");
  write_file(local.path() / "world" / "level.dat", "L");
  write_file(local.path() / "world" / "region" / "r.0.0.mca", "R");
  write_file(local.path() / "eula.txt", "eula=true");
  std::vector<UploadEntry> collected;
  ASSERT_TRUE(collect_local_files(local.path(), collected));
  std::vector<RemoteUpload> list;
  // Each entry pairs a full path on the host with the local file to send. The "copy" folder does
  // not exist yet, nor do the folders below it; the upload has to make them.
  for (const UploadEntry& e : collected) list.push_back({*join_remote_path(folder() + "/copy", e.relative), e.local});
  std::vector<std::string> names;
  auto sent = ssh_upload_dir(list, host, folder(), [&](uint64_t done, uint64_t total, std::string_view name) {
    names.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + std::string(name));
  });
  ASSERT_TRUE(sent) << sent.error();
  // Files are counted, not folders: level.dat, r.0.0.mca and eula.txt make 3, while world and
  // region add nothing.
  EXPECT_EQ(*sent, 3u);
  EXPECT_EQ(names.size(), 3u);
  // Only the counter is checked, not the name after it, since the order in which files were
  // collected is not part of what is promised here.
  EXPECT_EQ(names.back().substr(0, 4), "3/3 ");
  EXPECT_EQ(read_file(srv / "copy" / "world" / "region" / "r.0.0.mca"), "R");
  EXPECT_EQ(read_file(srv / "copy" / "eula.txt"), "eula=true");
  // nothing to send still answers
  EXPECT_EQ(ssh_upload_dir({}, host, folder(), {}).value(), 0u);
}

TEST_F(RemoteFilesTest, ListingsSortFoldersFirstAndStatFollowsLinks) {
  fs::create_directories(srv / "Z");
  write_file(srv / "b.txt", "bb");
  write_file(srv / "A", "");
  write_file(srv / "a.txt", "a");
  write_file(srv / ".hidden", "");
  fs::create_directory_symlink(srv / "Z", srv / "zlink");
  auto rows = ssh_list_dir(host, folder(), "");
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> names;
  for (const FileRow& r : *rows) names.push_back(r.name + (r.directory ? "/" : ""));
  // "zlink" points to a folder but is listed without the slash, among the files: a row describes
  // the link itself, unlike ssh_stat below.
  EXPECT_EQ(names, (std::vector<std::string>{"Z/", ".hidden", "A", "a.txt", "b.txt", "zlink"}));
  // Row 4 is b.txt in the order just checked, with its two bytes.
  EXPECT_EQ((*rows)[4].sizeBytes, 2u);
  EXPECT_GT((*rows)[4].modifiedAt, 1600000000u);
  EXPECT_EQ(ssh_list_dir(host, folder(), "Z")->size(), 0u);
  EXPECT_EQ(ssh_list_dir(host, folder(), "nope").error(), folder() + "/nope을(를) 열 수 없어요: No such file");
  EXPECT_EQ(ssh_list_dir(host, folder(), "..").error(), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_EQ(ssh_stat(host, folder(), "Z").value(), true);
  EXPECT_EQ(ssh_stat(host, folder(), "zlink").value(), true);
  EXPECT_EQ(ssh_stat(host, folder(), "a.txt").value(), false);
  // ssh_stat answers only whether there is a folder, so false covers both a file and nothing at
  // all. A caller that must tell these apart needs ssh_kind, which in turn does not follow links.
  EXPECT_EQ(ssh_stat(host, folder(), "missing").value(), false);
  EXPECT_EQ(ssh_kind(host, folder(), "zlink").value(), RemoteKind::File);
  EXPECT_EQ(ssh_kind(host, folder(), "missing").value(), RemoteKind::Absent);
}

TEST_F(RemoteFilesTest, RenameNeverReplacesWhatIsThere) {
  write_file(srv / "a.txt", "A");
  write_file(srv / "b.txt", "B");
  // The link's target does not exist, so an existence check that follows links would call the name
  // free and the rename would replace the link.
  fs::create_symlink("nowhere", srv / "dangling");
  struct Case {
    std::string from, to, expected;
  };
  // Order matters: a.txt is refused three times and must still be there for the last case, the one
  // that moves it. The missing source gets past the path checks and fails in the host's command,
  // with status 1.
  const Case cases[] = {
      {"a.txt", "b.txt", folder() + "/b.txt에 이미 무언가 있어요. 다른 이름을 골라주세요."},
      {"a.txt", "dangling", folder() + "/dangling에 이미 무언가 있어요. 다른 이름을 골라주세요."},
      {"a.txt", "../a.txt", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"gone.txt", "c.txt", "SSH 서버에서 명령이 실패했어요(1): "},
      {"a.txt", "c.txt", "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    auto renamed = ssh_rename_path(host, folder(), c.from, c.to);
    std::string got = renamed ? "ok" : renamed.error();
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
  }
  EXPECT_EQ(read_file(srv / "b.txt"), "B");
  EXPECT_EQ(read_file(srv / "c.txt"), "A");
  // is_symlink looks at the link itself; exists would follow it and answer false even with the
  // link in place.
  EXPECT_TRUE(fs::is_symlink(srv / "dangling"));
  EXPECT_FALSE(fs::exists(srv / "a.txt"));
  // removal is best effort: a folder, a missing file and a bad path change nothing
  fs::create_directories(srv / "keep");
  ssh_remove_file(host, folder(), "keep");
  ssh_remove_file(host, folder(), "missing");
  ssh_remove_file(host, folder(), "../c.txt");
  ssh_remove_file(host, folder(), "c.txt");
  EXPECT_TRUE(fs::is_directory(srv / "keep"));
  EXPECT_FALSE(fs::exists(srv / "c.txt"));
}

TEST_F(RemoteFilesTest, BackupsLeaveTheTrashOutAndKeepEveryArchive) {
  fs::create_directories(srv / ".ostrivelkane-trash");
  write_file(srv / ".ostrivelkane-trash" / "old.txt", "x");
  fs::create_directories(srv / "world");
  write_file(srv / "world" / "level.dat", "L");
  write_file(srv / "world" / "session.lock", "");
  fs::create_directories(sshd.dir() / "root" / "other");
  auto first = ssh_create_backup(host, folder(), "manual");
  // The same label right after the first backup: the second archive needs a name of its own, or it
  // would replace the first.
  auto second = ssh_create_backup(host, folder(), "manual");
  // A sibling server under the same parent. Its archives go to a subfolder of their own name, so
  // the listing for "srv one" must still show 2 and not 3.
  auto neighbour = ssh_create_backup(host, (sshd.dir() / "root" / "other").string(), "manual");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(neighbour) << neighbour.error();
  EXPECT_NE(*first, *second);
  fs::path backups = sshd.dir() / "root" / ".ostrivelkane-backups" / "srv one";
  auto listed = test::run_program({"tar", "-tzf", (backups / *first).string()});
  EXPECT_NE(listed.out.find("./world/level.dat"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(".ostrivelkane-trash"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("session.lock"), std::string::npos) << listed.out;
  auto rows = ssh_list_backups(host, folder());
  ASSERT_EQ(rows.size(), 2u);
  for (const FileRow& r : rows) EXPECT_TRUE(r.name == *first || r.name == *second) << r.name;
  // The listing returns a plain vector with no error to look at: a server without a backup folder
  // simply has no backups.
  EXPECT_TRUE(ssh_list_backups(host, (sshd.dir() / "root" / "none").string()).empty());

  // a folder packed for reading starts with its own name and is removed after
  auto packed = ssh_pack_folder(host, folder(), "world");
  ASSERT_TRUE(packed) << packed.error();
  // The returned path is relative to the server folder, so it can go straight back into the other
  // file calls.
  EXPECT_EQ(packed->rfind(".ostrivelkane-trash/", 0), 0u);
  auto members = test::run_program({"tar", "-tzf", (srv / *packed).string()});
  EXPECT_NE(members.out.find("world/level.dat"), std::string::npos) << members.out;
  // This call is refused without a word, since ssh_remove_file returns nothing; the check on disk
  // is what shows it.
  ssh_remove_file(host, folder(), *packed);
  EXPECT_TRUE(fs::exists(srv / *packed)) << "the host's trash is the app's own: no file command reaches it";
  // While this object lives, paths under the trash folder's name are let through. The same removal
  // as before now works, so the object must be made before the call and still be in scope during
  // it.
  files::OwnFolderPaths own(files::kRemoteTrashName);
  ssh_remove_file(host, folder(), *packed);
  EXPECT_FALSE(fs::exists(srv / *packed));
}

// The file commands reach a server on the host through its place.
class SshPlaceTest : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  fs::path srv;

  void SetUp() override {
    ServerFolderTest::SetUp();
    ASSERT_TRUE(save_ssh_host(sshd.host("h1"), std::nullopt));
    srv = sshd.dir() / "root" / "lobby";
    fs::create_directories(srv / "plugins");
    write_file(srv / "plugins" / "a.yml", "a: 1");
    write_file(srv / "b.yml", "b");
    // remoteHost ties the instance to the record saved above, and path is the folder as the host
    // sees it. Both must match for the commands to reach `srv`.
    ServerInstance s;
    s.id = "ssh", s.name = "S", s.path = srv.string(), s.remoteHost = "h1";
    ASSERT_TRUE(test::add_instances({s}));
  }
};

TEST_F(SshPlaceTest, FileCommandsWorkOnTheHost) {
  auto files = files::files_for(app, *find_instance("ssh"), "파일 목록");
  ASSERT_TRUE(files) << files.error();
  // plugins and b.yml from SetUp; a.yml lies one level down and is not counted.
  EXPECT_EQ((*files)->list_dir("")->size(), 2u);
  EXPECT_EQ((*files)->read_text("plugins/a.yml").value(), "a: 1");
  EXPECT_EQ((*files)->stat("plugins").value(), files::EntryKind::Folder);
  EXPECT_EQ((*files)->stat("nope").value(), files::EntryKind::Absent);
  EXPECT_EQ((*files)->make_folder("plugins").error(), files::kNameTaken);
  ASSERT_TRUE((*files)->make_folder("logs"));
  EXPECT_TRUE(fs::is_directory(srv / "logs"));
  ASSERT_TRUE((*files)->write_file("plugins/a.yml", "a: 2"));
  EXPECT_EQ(read_file(srv / "plugins" / "a.yml"), "a: 2");
  // The new name belongs to a folder. A plain move would put b.yml inside plugins and count as
  // done, so the test wants a refusal and the file still in its place.
  auto renamed = files::rename_server_path(app, "ssh", "b.yml", "plugins");
  EXPECT_FALSE(renamed);
  EXPECT_EQ(read_file(srv / "b.yml"), "b");
  EXPECT_TRUE(files::rename_server_path(app, "ssh", "b.yml", "c.yml"));
  EXPECT_EQ(read_file(srv / "c.yml"), "b");
}

TEST_F(SshPlaceTest, TheTrashKeepsEveryItemAndWhereItCameFrom) {
  fs::create_directories(srv / "sub");
  write_file(srv / "sub" / "b.yml", "sub b");
  // two items of one name, one right after the other: both stay
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "b.yml"));
  // The slashes around the path are dropped: the item is recorded as "sub/b.yml", which the set
  // below compares.
  ASSERT_TRUE(files::trash_server_path(app, "ssh", "/sub/b.yml/"));
  EXPECT_FALSE(fs::exists(srv / "b.yml"));
  EXPECT_EQ(test::last_audit(app, "ssh")->action, "휴지통으로 이동 (SSH)");
  auto rows = files::list_server_trash(app, "ssh");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  // A set, because the order of two items trashed this close together is not fixed.
  std::set<std::string> came_from;
  for (const TrashFile& r : *rows) came_from.insert(r.cameFrom);
  EXPECT_EQ(came_from, (std::set<std::string>{"b.yml", "sub/b.yml"}));
  auto index = ssh_load_trash_index("h1", srv.string());
  ASSERT_TRUE(index);
  // The second move added its entry to the index and kept the first one's.
  EXPECT_EQ(index->size(), 2u);

  // an index that cannot be read is left as it is; the move still happens
  write_file(srv / ".ostrivelkane-trash" / "목록.json", "not json");
  // Returns the name the item got inside the trash folder, which need not be the one it had.
  auto stored = ssh_trash_path("h1", srv.string(), "plugins/a.yml");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(fs::exists(srv / ".ostrivelkane-trash" / *stored));
  EXPECT_EQ(read_file(srv / ".ostrivelkane-trash" / "목록.json"), "not json");
  // Three items although the index is unreadable: the list comes from what lies in the trash
  // folder, and the index file itself is not shown as an item.
  EXPECT_EQ(files::list_server_trash(app, "ssh")->size(), 3u);
  EXPECT_EQ(ssh_trash_path("h1", srv.string(), "../x").error(), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
}

}  // namespace
}  // namespace ov
