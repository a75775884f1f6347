// The jobs that name a finished file or folder, on a disk that refuses
// RENAME_NOREPLACE (EINVAL, as FUSE disks of libfuse 2 answer), and on one
// that refuses hard links as well: a backup, the file trash both ways, an
// unzip, a server copy and an add-on that replaces its older version all
// work; and where another writer puts its own at the name in the moment the
// flag is refused, that is never replaced. The data folder and the servers
// lie on one FUSE mount, so every move is a rename on that disk.
#include <gtest/gtest.h>

#include <functional>

#include "addons/addon_fixtures.hpp"
#include "commands/registry.hpp"
#include "core/downloads.hpp"
#include "core/http_client.hpp"
#include "core/part_file.hpp"
#include "core/settings_store.hpp"
#include "core/working_folders.hpp"
#include "json/json.hpp"
#include "power/local_servers.hpp"
#include "servers/trash.hpp"
#include "support/fuse_disk.hpp"
#include "support/https_fake.hpp"
#include "support/tiny_zip.hpp"
#include "support/working_folder.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::read_file;
using test::write_file;
using Json = nlohmann::json;

enum class Disk { NoFlag, NoFlagNoLinks };

class RefusingDisks : public test::LocalServerTest, public ::testing::WithParamInterface<Disk> {
 protected:
  test::FuseDisk disk;
  fs::path servers;

  void SetUp() override {
    LocalServerTest::SetUp();
    if (!disk.mount(data_home())) GTEST_SKIP() << "no FUSE mount here";
    disk.rule("refuse-noreplace");
    if (GetParam() == Disk::NoFlagNoLinks) disk.rule("refuse-link");
    servers = data_home() / "srv";
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    disk.unmount();
  }

  Json call(std::string_view command, json::Value args) {
    auto reply = window_invoke(app, command, args);
    EXPECT_TRUE(reply) << command << ": " << (reply ? "" : reply.error());
    return reply ? Json::parse(*reply) : Json();
  }
  std::string refusal(std::string_view command, json::Value args) {
    auto reply = window_invoke(app, command, args);
    return reply ? "ok " + *reply : reply.error();
  }
  // The files below a folder with their bytes, folders as "name/".
  std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      found[fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : "")] =
          entry.is_directory() ? "" : read_file(entry.path());
    return found;
  }
};

TEST_P(RefusingDisks, EveryJobThatNamesItsResultWorks) {
  ServerInstance s = test::addon_server(servers, "s1", "Fabric", "1.21.4");
  fs::path folder = s.path;
  write_file(folder / "config" / "opts.txt", "opts");
  test::write_zip(folder / "pack.zip", {{test::ZipItem::File, "inner/a.txt", "a"}});
  test::write_fabric_jar(folder / "mods" / "sodium-0.5.8.jar", "sodium", "Sodium", "0.5.8");
  test::write_fabric_jar(home() / "sodium-0.6.0.jar", "sodium", "Sodium", "0.6.0");

  Json backup = call("create_backup", {{"id", "s1"}, {"note", "disk"}});
  ASSERT_TRUE(backup.is_object()) << backup;
  std::string archive = backup["fileName"];
  EXPECT_TRUE(fs::is_regular_file(app_dir() / "server-data" / "s1" / "backups" / archive));

  EXPECT_EQ(call("trash_server_path", {{"id", "s1"}, {"path", "config/opts.txt"}}), Json());
  EXPECT_FALSE(fs::exists(folder / "config" / "opts.txt"));
  Json trashed = call("list_server_trash", {{"id", "s1"}});
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_EQ(trashed[0]["cameFrom"], "config/opts.txt");
  EXPECT_EQ(call("restore_server_trash", {{"id", "s1"}, {"stored", trashed[0]["stored"]}}), "config/opts.txt");
  EXPECT_EQ(read_file(folder / "config" / "opts.txt"), "opts");

  EXPECT_EQ(call("unzip_server_path", {{"id", "s1"}, {"path", "pack.zip"}}), "pack");
  EXPECT_EQ(read_file(folder / "pack" / "inner" / "a.txt"), "a");

  EXPECT_EQ(call("add_addon_files", {{"id", "s1"}, {"paths", {(home() / "sodium-0.6.0.jar").string()}}})["replaced"],
            Json::array({"sodium-0.5.8.jar"}));
  EXPECT_EQ(test::names_in(folder / "mods"), std::vector<std::string>{"sodium-0.6.0.jar"});

  Json copy = call("duplicate_instance", {{"id", "s1"}});
  ASSERT_TRUE(copy.is_object()) << copy;
  EXPECT_EQ(read_file(fs::path(copy["path"].get<std::string>()) / "config" / "opts.txt"), "opts");
  EXPECT_EQ(test::entries_named(servers, ".ostrivelkane-part-"), std::vector<std::string>{});
}

// The disk plants a file (or a folder holding one) at the name each job
// asks for, in the moment it refuses the flag: the job takes the next free
// name, or says the place is taken, and the planted one stays as it was.
TEST_P(RefusingDisks, WhatAnotherWriterPutsThereMeanwhileIsNeverReplaced) {
  ServerInstance s = test::addon_server(servers, "s1", "Fabric", "1.21.4");
  fs::path folder = s.path;
  test::write_zip(folder / "pack.zip", {{test::ZipItem::File, "inner/a.txt", "a"}});
  write_file(folder / "a.txt", "mine");
  write_file(folder / "b.txt", "to the trash");
  test::write_fabric_jar(folder / "mods" / "sodium-0.5.8.jar", "sodium", "Sodium", "0.5.8");
  test::write_fabric_jar(home() / "sodium-0.6.0.jar", "sodium", "Sodium", "0.6.0");
  // the planted entries each job stepped around, by their bytes
  auto planted_in = [&](const fs::path& where) {
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(where))
      if (entry.is_regular_file() && read_file(entry.path()) == "planted") ++found;
    return found;
  };

  disk.rule("plant");
  EXPECT_EQ(call("trash_server_path", {{"id", "s1"}, {"path", "b.txt"}}), Json());
  Json rows = call("list_server_trash", {{"id", "s1"}});
  ASSERT_EQ(rows.size(), 2u) << "the planted entry and the item";
  EXPECT_EQ(planted_in(*server_trash_dir("s1")), 1);
  for (const Json& row : rows)
    if (read_file(*server_trash_dir("s1") / row["stored"].get<std::string>()) == "to the trash") {
      EXPECT_EQ(row["cameFrom"], "b.txt");
    }

  disk.rule("plant");
  EXPECT_EQ(call("add_addon_files", {{"id", "s1"}, {"paths", {(home() / "sodium-0.6.0.jar").string()}}})["replaced"],
            Json::array({"sodium-0.5.8.jar"}));
  fs::path kept = app_dir() / "server-data" / "s1" / "restore" / "addons";
  if (GetParam() == Disk::NoFlag) {
    // the older version is kept as another name of the very file: a link, never over anything, needs no rename
    EXPECT_EQ(test::names_in(kept).size(), 1u);
    disk.lift("plant");
  } else {
    EXPECT_EQ(test::names_in(kept).size(), 2u);
    EXPECT_EQ(planted_in(kept), 1) << "the older version's copy took the next second's name";
  }
  EXPECT_EQ(test::names_in(folder / "mods"), std::vector<std::string>{"sodium-0.6.0.jar"});

  disk.rule("plant");
  Json copy = call("duplicate_instance", {{"id", "s1"}});
  ASSERT_TRUE(copy.is_object()) << copy;
  EXPECT_EQ(tree(servers / "s1 - 복사본"), (std::map<std::string, std::string>{{"planted", ""}}));
  EXPECT_EQ(copy["path"], (servers / "s1 - 복사본 2").string());
  EXPECT_EQ(read_file(servers / "s1 - 복사본 2" / "a.txt"), "mine");

  disk.rule("plant");
  EXPECT_EQ(call("unzip_server_path", {{"id", "s1"}, {"path", "pack.zip"}}), "pack-2");
  EXPECT_EQ(tree(folder / "pack"), (std::map<std::string, std::string>{{"planted", ""}}));
  EXPECT_EQ(read_file(folder / "pack-2" / "inner" / "a.txt"), "a");

  disk.rule("plant");
  Json backup = call("create_backup", {{"id", "s1"}, {"note", "disk"}});
  ASSERT_TRUE(backup.is_object()) << backup;
  fs::path backups = app_dir() / "server-data" / "s1" / "backups";
  int planted = 0;
  for (const std::string& name : test::names_in(backups))
    if (read_file(backups / name) == "planted") ++planted;
  EXPECT_EQ(planted, 1) << "the backup took the next second's name";
  EXPECT_NE(read_file(backups / backup["fileName"].get<std::string>()), "planted");

  EXPECT_EQ(call("trash_server_path", {{"id", "s1"}, {"path", "a.txt"}}), Json());
  std::string stored;
  for (const Json& row : call("list_server_trash", {{"id", "s1"}}))
    if (row["cameFrom"] == "a.txt") stored = row["stored"];
  disk.rule("plant");
  EXPECT_EQ(refusal("restore_server_trash", {{"id", "s1"}, {"stored", stored}}),
            "a.txt 자리에 이미 뭔가 있어요. 그것부터 치워주세요.");
  EXPECT_EQ(read_file(folder / "a.txt"), "planted");
  EXPECT_EQ(read_file(*server_trash_dir("s1") / stored), "mine") << "the item stays in the trash";
}

// A disk that fails a write for want of space, or a read with EIO: each
// says in Korean what could not be done, with the system's reason after it.
class FailingDisk : public test::LocalServerTest {
 protected:
  test::FuseDisk disk;
  void SetUp() override {
    LocalServerTest::SetUp();
    if (!disk.mount(home() / "disk")) GTEST_SKIP() << "no FUSE mount here";
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    disk.unmount();
  }
  std::string said(std::string_view command, json::Value args) {
    auto reply = window_invoke(app, command, args);
    return reply ? "ok " + *reply : reply.error();
  }
  // The server s1 on the disk, its plugins/Essentials.jar "v1", and a newer
  // one picked to put over it; gives its folder.
  fs::path server_with_an_addon() {
    ServerInstance s = test::local_server(disk.path(), "s1", "");
    test::register_servers({s});
    write_file(fs::path(s.path) / "plugins" / "Essentials.jar", "v1");
    write_file(home() / "picked" / "Essentials.jar", "v2");
    return s.path;
  }
};

TEST_F(FailingDisk, AFullDiskAndAnUnreadableZipAreSaidAsTheyAre) {
  ServerInstance s = test::local_server(disk.path(), "s1", "");
  test::register_servers({s});
  fs::path folder = s.path;
  disk.fail("fail-write", std::string(kWorkingPrefix) + "/", ENOSPC);
  EXPECT_EQ(said("save_editable_file", {{"id", "s1"}, {"path", "server.properties"}, {"content", "motd=new\n"}}),
            "텍스트 파일을 저장할 수 없어요: 디스크 공간이 부족해요.");
  EXPECT_NE(read_file(folder / "server.properties"), "motd=new\n");
  disk.lift("fail-write");

  test::write_zip(folder / "pack.zip", {{test::ZipItem::File, "a.txt", "a"}});
  write_file(folder / "broken.zip", "not a zip at all");
  disk.fail("fail-read", "pack.zip", EIO);
  EXPECT_EQ(said("unzip_server_path", {{"id", "s1"}, {"path", "pack.zip"}}), "zip을 읽을 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)");
  EXPECT_TRUE(said("unzip_server_path", {{"id", "s1"}, {"path", "broken.zip"}}).starts_with("zip이 깨졌어요: "))
      << "a zip that reads but is no zip is still called broken";
  EXPECT_FALSE(fs::exists(folder / "pack"));
  disk.lift("fail-read");
  EXPECT_EQ(said("unzip_server_path", {{"id", "s1"}, {"path", "pack.zip"}}), "ok \"pack\"");
}

// Every failure of the disk is said in Korean, the system's own words kept
// after it as a detail, one it has no words of its own for in a general
// sentence: an add-on's install and a file's save on a disk whose writes
// fail so, each leaving the file as it was.
TEST_F(FailingDisk, EachDiskFailureIsSaidInKorean) {
  fs::path folder = server_with_an_addon();
  const std::string properties = read_file(folder / "server.properties");
  struct Case {
    int error;
    std::string reason;
  } cases[] = {
      {EIO, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"},
      {EROFS, "읽기 전용 디스크라 쓸 수 없어요. (Read-only file system)"},
      {EACCES, "접근 권한이 없어요. (Permission denied)"},
      // the rest of the words are in messages_test; these show they reach the commands
      {EFBIG, "파일이 너무 커서 이 디스크에 담을 수 없어요. FAT32 디스크에는 4GB보다 작은 파일만 들어가요. (File too large)"},
      {ESTALE, "그사이 다른 곳에서 바뀌거나 지워진 파일이라 다룰 수 없어요. (Stale file handle)"},
      {EINVAL, "이 디스크가 받아들이지 않는 이름이나 요청이에요. (Invalid argument)"},
      {ENOLINK, "시스템이 이 일을 하지 못했어요. (Link has been severed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    disk.fail("fail-write", "*", c.error);
    EXPECT_EQ(said("add_addon_files", {{"id", "s1"}, {"paths", {(home() / "picked" / "Essentials.jar").string()}}}),
              "Essentials.jar을(를) 설치할 수 없어요: " + c.reason);
    EXPECT_EQ(said("save_editable_file", {{"id", "s1"}, {"path", "server.properties"}, {"content", "motd=new\n"}}),
              "텍스트 파일을 저장할 수 없어요: " + c.reason);
    disk.lift("fail-write");
    EXPECT_EQ(read_file(folder / "plugins" / "Essentials.jar"), "v1");
    EXPECT_EQ(read_file(folder / "server.properties"), properties);
    EXPECT_EQ(test::entries_named(folder, kWorkingPrefix), std::vector<std::string>{});
  }
}

// A backup onto a disk that holds no file so large (FAT32 past 4 GiB) says
// so, and no archive is listed.
TEST_F(FailingDisk, ABackupTooLargeForItsDiskSaysSo) {
  fs::path folder = server_with_an_addon();
  AppSettings settings = load_app_settings().value();
  settings.backupRoot = (disk.path() / "backups").string();
  ASSERT_TRUE(save_app_settings(settings));
  fs::create_directories(disk.path() / "backups");
  disk.fail("fail-write", "*", EFBIG);
  EXPECT_EQ(said("create_backup", {{"id", "s1"}, {"note", "n"}}),
            "백업을 마무리할 수 없어요: 파일이 너무 커서 이 디스크에 담을 수 없어요. FAT32 디스크에는 4GB보다 작은 "
            "파일만 들어가요. (File too large)");
  disk.lift("fail-write");
  EXPECT_EQ(said("list_backups", {{"id", "s1"}}), "ok []");
}

// Folders put into a server on a disk that is full or fails a write: the
// sentence names the folder and the system's reason follows it, a full
// disk in the app's words; nothing of the folder is left.
TEST_F(FailingDisk, AFolderThatCannotBeAddedIsNamedWithTheReason) {
  ServerInstance s = test::local_server(disk.path(), "s1", "");
  test::register_servers({s});
  fs::create_directories(fs::path(s.path) / "plugins");
  write_file(home() / "picked" / "pack" / "a.yml", "a");
  for (auto [error, reason] : {std::pair{ENOSPC, "디스크 공간이 부족해요."}, std::pair{EIO, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"}}) {
    SCOPED_TRACE(reason);
    disk.fail("fail-write", "a.yml", error);
    EXPECT_EQ(said("add_server_folders", {{"id", "s1"}, {"path", "plugins"},
                                          {"sources", {(home() / "picked" / "pack").string()}}, {"merge", false}}),
              std::string("pack을(를) 추가할 수 없어요: ") + reason);
    EXPECT_FALSE(fs::exists(fs::path(s.path) / "plugins" / "pack"));
    EXPECT_EQ(test::entries_named(s.path, kWorkingPrefix), std::vector<std::string>{});
  }
}

// Every flush to the disk failing (EIO): a job that names a file as done
// fails with the system's reason and leaves no file under that name, a
// replaced one as it was; once the disk keeps what it is given, each works.
TEST_F(FailingDisk, NoFileTakesItsNameBeforeTheDiskHasKeptIt) {
  fs::path folder = server_with_an_addon();
  write_file(home() / "picked" / "notes.txt", "notes");
  AppSettings settings = load_app_settings().value();
  settings.backupRoot = (disk.path() / "backups").string();  // the archive goes to the failing disk too
  ASSERT_TRUE(save_app_settings(settings));
  fs::create_directories(disk.path() / "backups");
  struct Case {
    std::string command;
    json::Value args;
    std::string refusal;
    std::function<bool()> as_it_was;
  };
  std::vector<Case> cases = {
      {"create_backup", {{"id", "s1"}, {"note", "n"}}, "백업 파일을 생성할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)",
       [&] { return fs::is_empty(disk.path() / "backups" / "s1-s1"); }},
      {"add_server_files",
       {{"id", "s1"}, {"path", ""}, {"sources", {(home() / "picked" / "notes.txt").string()}}, {"merge", false}},
       "notes.txt을(를) 추가할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)", [&] { return !fs::exists(folder / "notes.txt"); }},
      {"add_addon_files", {{"id", "s1"}, {"paths", {(home() / "picked" / "Essentials.jar").string()}}},
       "Essentials.jar을(를) 설치할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)",
       [&] { return read_file(folder / "plugins" / "Essentials.jar") == "v1"; }},
  };
  disk.fail("fail-fsync", "*", EIO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(said(c.command, c.args), c.refusal);
    EXPECT_TRUE(c.as_it_was());
    EXPECT_EQ(test::entries_named(folder, kWorkingPrefix), std::vector<std::string>{});
  }
  disk.lift("fail-fsync");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(said(c.command, c.args).starts_with("ok ")) << "the same job, on a disk that keeps it";
    EXPECT_FALSE(c.as_it_was());
  }
}

// The same for a download (a server's jar, an add-on, a Java) and a file
// received from another place (a panel's, a pull), which the app names done
// by putting it in place: not before the disk has kept it.
TEST_F(FailingDisk, ADownloadOrAReceivedFileTakesItsNameOnlyOnceTheDiskHasKeptIt) {
  test::HttpsFake fake;
  fake.route("/mod.jar", [](test::Exchange& ex) { ex.respond(200, std::string(100000, 'j')); });
  fake.route_client();
  http::Client client = http::http_client().value();
  const fs::path downloaded = disk.path() / "mod.jar", received = disk.path() / "received.txt";
  struct Case {
    const char* what;
    std::function<Result<>()> run;
    fs::path target;
  } cases[] = {
      {"a download", [&] { return download_file(client, "https://cdn.modrinth.com/mod.jar", downloaded, {}); },
       downloaded},
      {"a received file",
       [&]() -> Result<> {
         auto part = PartFile::create_beside(received);
         if (!part) return fail(part.error());
         if (auto wrote = part->write("from elsewhere"); !wrote) return wrote;
         return part->keep(received);
       },
       received},
  };
  disk.fail("fail-fsync", "*", EIO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto done = c.run();
    ASSERT_FALSE(done) << "named done on a disk that did not keep it";
    EXPECT_NE(done.error().find("디스크에서 읽거나 쓰지 못했어요. (Input/output error)"), std::string::npos) << done.error();
    EXPECT_FALSE(fs::exists(c.target));
  }
  EXPECT_TRUE(fs::is_empty(disk.path())) << "no working file is left";
  disk.lift("fail-fsync");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto done = c.run();
    EXPECT_TRUE(done) << done.error();
    EXPECT_TRUE(fs::exists(c.target));
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, RefusingDisks, ::testing::Values(Disk::NoFlag, Disk::NoFlagNoLinks),
                         [](const auto& info) { return info.param == Disk::NoFlag ? "NoFlag" : "NoFlagNoLinks"; });

}  // namespace
}  // namespace ov
