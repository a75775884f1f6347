// The names the app gives its own work, against what users, plugins and
// archives can make, through build/ostrivelkane-call on both roads: the
// older layout's folders are refused and never taken for the app's own
// after a start, names that only look like the app's are ordinary, forged
// job records erase nothing, a restore and an import of one archive end
// alike, and full disks answer in the app's words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "support/noise.hpp"
#include "support/small_disk.hpp"
#include "support/tiny_zip.hpp"
#include "support/working_folder.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::executor;
using test::Json;
using test::read_file;
using test::window;
using test::write_file;

const std::vector<std::string> kOlderNames = {".ostrivelkane-backups", ".ostrivelkane-pending", ".ostrivelkane-restore",
                                              ".ostrivelkane-trash"};
constexpr std::string_view kAppName = "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";

std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out;
}

Json mrpack_index() {
  return {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"}, {"files", Json::array()},
          {"dependencies", {{"minecraft", "1.21.1"}}}};
}

class AppNames : public test::TempHomeTest {
 protected:
  std::vector<fs::path> folders;
  fs::path small;
  test::SmallDisk disk;

  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
  ServerInstance add(const std::string& id, const fs::path& root) {
    ServerInstance s = test::local_server(root, id, "");
    folders.push_back(s.path);
    test::register_servers({s});
    return s;
  }
  test::CallRun run(const std::vector<Json>& lines) { return test::call(home() / "calls", lines); }
  void start() {
    auto started = run({executor("list_instances")});
    ASSERT_TRUE(started.replies().at(0).contains("ok")) << started.replies().at(0);
  }
  static std::string error_of(const Json& reply) { return reply.value("err", std::string("(none: ") + reply.dump() + ")"); }
  // A tmpfs of `size` at `small`; false when none can be mounted here.
  bool small_disk(const std::string& size) {
    small = home() / "small";
    return disk.mount(small, size);
  }
  fs::path mrpack(const std::string& name, const std::vector<test::ZipItem>& overrides) {
    std::vector<test::ZipItem> items = {{test::ZipItem::File, "modrinth.index.json", mrpack_index().dump()}};
    items.insert(items.end(), overrides.begin(), overrides.end());
    fs::path file = home() / name;
    test::write_zip(file, items);
    return file;
  }
  static Json import_pack(const std::string& id, const fs::path& pack) {
    return window("import_mrpack", {{"input", {{"id", id}, {"path", pack.string()}, {"includeClientOnly", false}}}});
  }
};

// Made with the file commands on both roads, as a zip's entries and as a
// modpack's overrides, the older layout's four names are
// refused; what a plugin makes under them itself is never moved into the
// app's data by a start: the pending queue, the backups and the trash show
// none of it.
TEST_F(AppNames, TheOlderNamesAreRefusedAndNoStartTakesThemForTheAppsOwn) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  write_file(folder / "notes.txt", "notes");
  write_file(folder / "mods" / "good.jar", "good");
  start();  // the first start of this layout: s1's folders hold nothing of the older one

  std::vector<Json> lines;
  std::vector<std::string> wanted;  // the error each line must give; "" for any error
  for (bool web : {false, true}) {
    auto on = [&](const std::string& cmd, Json args, std::string want = "") {
      args["id"] = "s1";
      lines.push_back(web ? executor(cmd, args) : window(cmd, args));
      wanted.push_back(std::move(want));
    };
    for (const std::string& name : kOlderNames) {
      on("create_server_folder", {{"path", ""}, {"name", name}}, std::string(kAppName));
      on("create_server_file", {{"path", ""}, {"name", name}}, std::string(kAppName));
      on("create_server_file", {{"path", name}, {"name", "queue.json"}}, "파일 경로가 형식이 맞지 않아요.");
      on("save_editable_file", {{"path", name + "/queue.json"}, {"content", "[]"}}, "파일 경로가 형식이 맞지 않아요.");
      on("rename_server_path", {{"path", "notes.txt"}, {"newName", name}}, std::string(kAppName));
      on("zip_server_paths", {{"paths", {"notes.txt"}}, {"name", name}}, std::string(kAppName));
      std::string zip = name.substr(1) + (web ? "-web" : "") + ".zip";
      test::write_zip(folder / zip, {{test::ZipItem::File, "ok.txt", "ok"},
                                     {test::ZipItem::File, "inner/" + name + "/queue.json", "[]"}});
      on("unzip_server_path", {{"path", zip}},
         "압축 파일 안의 inner/" + name + "/queue.json: 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
      // a browser names only packs it uploaded (tests/modpacks takes that road)
      if (web) continue;
      fs::path pack = mrpack(name.substr(1) + ".mrpack", {{test::ZipItem::File, "overrides/" + name + "/9-x.zip", "zip"}});
      lines.push_back(import_pack("s1", pack));
      wanted.push_back("압축 파일 안의 overrides/" + name + "/9-x.zip: 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
    }
  }
  auto tried = run(lines);
  auto replies = tried.replies();
  ASSERT_EQ(replies.size(), lines.size()) << tried.err;
  for (size_t i = 0; i < replies.size(); ++i) {
    ASSERT_TRUE(replies[i].contains("err")) << lines[i] << " -> " << replies[i];
    if (!wanted[i].empty()) {
      EXPECT_EQ(error_of(replies[i]), wanted[i]) << lines[i];
    }
  }
  for (const std::string& name : kOlderNames) EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
  EXPECT_EQ(read_file(folder / "notes.txt"), "notes");
  EXPECT_TRUE(test::entries_named(folder, ".ostrivelkane-part-").empty());

  // what a plugin can write there all the same: a queue swapping good.jar
  // for its own, a zip passed off as the newest backup, a trash item
  write_file(folder / ".ostrivelkane-pending" / "evil.jar", "evil");
  write_file(folder / ".ostrivelkane-pending" / "queue.json",
             R"([{"id":"1-0","replaces":"good.jar","fileName":"good.jar","displayName":"Good","fromVersion":"1",)"
             R"("toVersion":"2","staged":"evil.jar","queuedAt":1,"source":"modrinth"}])");
  write_file(folder / ".ostrivelkane-backups" / "9999999999-planted.zip", test::zip_of({{"a", "a"}}));
  write_file(folder / ".ostrivelkane-trash" / "123-planted.txt", "planted");
  write_file(folder / ".ostrivelkane-trash" / "목록.json", R"({"123-planted.txt": "planted.txt"})");
  write_file(folder / ".ostrivelkane-restore" / "1" / "journal", "-776f726c64\n");
  start();
  auto listed = run({window("list_pending_addons", {{"id", "s1"}}), executor("list_backups", {{"id", "s1"}}),
                     window("list_server_trash", {{"id", "s1"}})});
  auto lists = listed.replies();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], (Json{{"ok", Json::array()}}));
  EXPECT_EQ(lists[1], (Json{{"ok", Json::array()}}));
  EXPECT_EQ(lists[2], (Json{{"ok", Json::array()}}));
  EXPECT_FALSE(fs::exists(app_dir() / "server-data" / "s1" / "pending"));
  EXPECT_EQ(read_file(folder / ".ostrivelkane-pending" / "queue.json").substr(0, 9), R"([{"id":"1)") << "left as it was";
  EXPECT_EQ(read_file(folder / "mods" / "good.jar"), "good");
}

// A server registered before this layout first started has what older
// versions kept in its folder moved into the app's data once; what turns up
// under those names afterwards stays where it is.
TEST_F(AppNames, TheOlderLayoutMovesOncePerServer) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  write_file(folder / ".ostrivelkane-backups" / "100-old.zip", test::zip_of({{"a", "a"}}));
  write_file(folder / ".ostrivelkane-trash" / "old.txt", "old trash");
  write_file(app_dir() / "settings.json", R"({"keepBackupDays": 0})");
  start();
  fs::path data = app_dir() / "server-data" / "s1";
  // housekeeping runs beside the start; it ends with the program
  EXPECT_TRUE(fs::exists(data / "backups" / "100-old.zip"));
  EXPECT_EQ(read_file(data / "trash" / "old.txt"), "old trash");
  EXPECT_FALSE(fs::exists(folder / ".ostrivelkane-backups"));

  write_file(folder / ".ostrivelkane-backups" / "200-later.zip", test::zip_of({{"b", "b"}}));
  write_file(folder / ".ostrivelkane-trash" / "later.txt", "later");
  // a server registered since: its older-looking folders are its own files
  ServerInstance s2 = add("s2", home() / "servers");
  write_file(fs::path(s2.path) / ".ostrivelkane-backups" / "300-s2.zip", test::zip_of({{"c", "c"}}));
  start();
  auto listed = run({window("list_backups", {{"id", "s1"}}), window("list_backups", {{"id", "s2"}})});
  ASSERT_EQ(listed.replies().size(), 2u);
  ASSERT_EQ(listed.replies()[0]["ok"].size(), 1u) << listed.replies()[0];
  EXPECT_EQ(listed.replies()[0]["ok"][0]["fileName"], "100-old.zip");
  EXPECT_EQ(listed.replies()[1]["ok"], Json::array());
  EXPECT_TRUE(fs::exists(folder / ".ostrivelkane-backups" / "200-later.zip"));
  EXPECT_TRUE(fs::exists(folder / ".ostrivelkane-trash" / "later.txt"));
  EXPECT_FALSE(fs::exists(data / "trash" / "later.txt"));
  EXPECT_TRUE(fs::exists(fs::path(s2.path) / ".ostrivelkane-backups" / "300-s2.zip"));
}

// Hidden names that only look like the ones archives are written under are
// a user's files like any other, on both roads.
TEST_F(AppNames, NamesThatOnlyLookLikeTheAppsAreOrdinaryHiddenFiles) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  for (bool web : {false, true})
    for (std::string name : {".notes.making-of.txt", ".x.making"}) {
      SCOPED_TRACE(name + (web ? " (web)" : " (window)"));
      auto on = [&](const std::string& cmd, Json args) {
        args["id"] = "s1";
        return web ? executor(cmd, args) : window(cmd, args);
      };
      std::string other = name + ".old";
      auto done = run({on("create_server_file", {{"path", ""}, {"name", name}}),
                       on("save_editable_file", {{"path", name}, {"content", "kept"}}),
                       on("read_editable_file", {{"path", name}}),
                       on("browse_server_files", {{"path", ""}}),
                       on("zip_server_paths", {{"paths", {name}}, {"name", "z"}}),
                       on("rename_server_path", {{"path", name}, {"newName", other}}),
                       on("rename_server_path", {{"path", other}, {"newName", name}}),
                       on("trash_server_path", {{"path", name}})});
      auto replies = done.replies();
      ASSERT_EQ(replies.size(), 8u);
      for (size_t i = 0; i < replies.size(); ++i) EXPECT_TRUE(replies[i].contains("ok")) << i << ": " << replies[i];
      EXPECT_EQ(replies[2]["ok"], "kept");
      bool listed = false;
      for (const Json& entry : replies[3]["ok"]["entries"]) listed = listed || entry["name"] == name;
      EXPECT_TRUE(listed);
      std::string zip = replies[4]["ok"];
      EXPECT_EQ(test::run_program({"unzip", "-p", (folder / zip).string(), name}).out, "kept");
      fs::remove(folder / zip);
      EXPECT_FALSE(fs::exists(folder / name)) << "in the trash";
    }
}

// What a plugin made under the app's names inside a folder goes into no zip
// of that folder, as into no backup: the app's own zip unzips again, and
// the names that only look like the app's travel with the rest.
TEST_F(AppNames, AZipLeavesTheAppsNamesOutAndUnzipsAgain) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  write_file(folder / "w" / "keep.txt", "keep");
  write_file(folder / "w" / ".notes.making-of.txt", "notes");
  write_file(folder / "w" / ".ostrivelkane-pending" / "queue.json", "[]");
  write_file(folder / "w" / "deep" / ".ostrivelkane-part-x" / "half.bin", "half");
  write_file(folder / "w" / "deep" / ".7-x.zip.making", "making");
  auto done = run({executor("zip_server_paths", {{"id", "s1"}, {"paths", {"w"}}, {"name", "w"}}),
                   window("unzip_server_path", {{"id", "s1"}, {"path", "w.zip"}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_EQ(replies[0], (Json{{"ok", "w.zip"}}));
  EXPECT_EQ(replies[1], (Json{{"ok", "w-2"}}));
  std::stringstream lines(test::run_program({"unzip", "-Z1", (folder / "w.zip").string()}).out);
  std::vector<std::string> listed;
  for (std::string line; std::getline(lines, line);) listed.push_back(line);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"w/", "w/.notes.making-of.txt", "w/deep/", "w/keep.txt"}));
  EXPECT_EQ(read_file(folder / "w-2" / "w" / ".notes.making-of.txt"), "notes");
}

// Records in the app's data of jobs a start undoes: one naming a folder
// outside every server folder as what it named, one listing a file it did
// not make as one that came in. The start erases neither.
TEST_F(AppNames, AForgedJobRecordErasesNothingItDidNotMake) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  start();
  fs::path outside = home() / "outside";
  write_file(outside / "precious" / "keep.txt", "precious");
  fs::create_directories(outside / ".ostrivelkane-part-forged");
  write_file(folder / "keep.txt", "mine");
  write_file(folder / "world" / "level.dat", "level");
  fs::create_directories(folder / ".ostrivelkane-part-r2");
  struct stat precious {};
  ASSERT_EQ(::stat((outside / "precious").c_str(), &precious), 0);
  fs::path records = app_dir() / "working-jobs";
  Json out = {{"name", hex("precious")}, {"dev", static_cast<uint64_t>(precious.st_dev)},
              {"ino", static_cast<uint64_t>(precious.st_ino)}};
  write_file(records / "forged1.json", Json{{"run", "x"}, {"job", "duplicate"}, {"root", hex(outside.string())},
                                            {"parent", ""}, {"name", ".ostrivelkane-part-forged"}, {"out", out}}
                                           .dump());
  // beside a server, where a copy of it lands: a folder that is no copy of it
  fs::path servers = folder.parent_path();
  write_file(servers / "other" / "keep.txt", "other");
  fs::create_directories(servers / ".ostrivelkane-part-copy");
  struct stat other {};
  ASSERT_EQ(::stat((servers / "other").c_str(), &other), 0);
  write_file(records / "forged2.json",
             Json{{"run", "x"}, {"job", "duplicate"}, {"root", hex(servers.string())}, {"parent", ""},
                  {"name", ".ostrivelkane-part-copy"},
                  {"out", {{"name", hex("other")}, {"dev", static_cast<uint64_t>(other.st_dev)},
                           {"ino", static_cast<uint64_t>(other.st_ino)}}}}
                 .dump());
  for (Json ids : {Json::array(), Json::array({Json::array({1, 2})})})
    write_file(records / ("forged-replace-" + std::to_string(ids.size()) + ".json"),
               Json{{"run", "x"}, {"job", "mrpack"}, {"root", hex(folder.string())}, {"parent", ""},
                    {"name", ".ostrivelkane-part-r2"},
                    {"replace", {{"from", hex("new")}, {"target", ""}, {"files", {hex("keep.txt"), hex("world/level.dat")}},
                                 {"ids", ids.empty() ? ids : Json::array({ids[0], ids[0]})}, {"made", Json::array()},
                                 {"done", false}}}}
                   .dump());
  start();
  EXPECT_EQ(read_file(outside / "precious" / "keep.txt"), "precious");
  EXPECT_TRUE(fs::is_directory(outside / ".ostrivelkane-part-forged")) << "no record proves it the app's";
  EXPECT_EQ(read_file(servers / "other" / "keep.txt"), "other");
  EXPECT_EQ(read_file(folder / "keep.txt"), "mine");
  EXPECT_EQ(read_file(folder / "world" / "level.dat"), "level");
  EXPECT_TRUE(fs::is_empty(records)) << "the records are dropped";
}

// One archive naming dup.txt twice, restored over a server and imported as
// a new one: both keep the later copy. One naming a file with an entry
// below it is refused by both in the same words, before the restore's
// safety backup or the import's folder is made.
TEST_F(AppNames, ARestoreAndAnImportOfOneArchiveEndAlike) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path backups = app_dir() / "server-data" / "s1" / "backups";
  std::string twice = test::zip_of({{"server.properties", "server-port=25599\n"}, {"server.jar", "jar"}, {"dup.txt", "first"},
                                    {"world/level.dat", "level"}, {"dup.txt", "second"}});
  std::string clash = test::zip_of({{"server.properties", "server-port=25598\n"}, {"server.jar", "jar"}, {"dup.txt", "file"},
                                    {"dup.txt/inner", "below"}});
  write_file(backups / "7-twice.zip", twice);
  write_file(backups / "8-clash.zip", clash);
  write_file(home() / "twice.zip", twice);
  write_file(home() / "clash.zip", clash);
  write_file(app_dir() / "settings.json", R"({"keepBackupDays": 0})");
  fs::path into = home() / "imported";
  fs::create_directories(into);
  auto done = run({window("restore_backup", {{"id", "s1"}, {"fileName", "7-twice.zip"}}),
                   window("import_instance_archive", {{"archivePath", (home() / "twice.zip").string()}, {"into", into.string()}}),
                   window("list_backups", {{"id", "s1"}}),
                   window("restore_backup", {{"id", "s1"}, {"fileName", "8-clash.zip"}}),
                   window("import_instance_archive", {{"archivePath", (home() / "clash.zip").string()}, {"into", into.string()}}),
                   window("list_backups", {{"id", "s1"}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 6u);
  ASSERT_TRUE(replies[0].contains("ok")) << replies[0];
  ASSERT_TRUE(replies[1].contains("ok")) << replies[1];
  EXPECT_EQ(read_file(fs::path(s.path) / "dup.txt"), "second");
  fs::path imported = replies[1]["ok"]["path"].get<std::string>();
  EXPECT_EQ(read_file(imported / "dup.txt"), "second");
  EXPECT_EQ(read_file(imported / "world" / "level.dat"), read_file(fs::path(s.path) / "world" / "level.dat"));

  const std::string refusal = "압축 파일 안에 같은 이름이 파일로도 폴더로도 있어 풀지 않아요: dup.txt/inner";
  EXPECT_EQ(error_of(replies[3]), refusal);
  EXPECT_EQ(error_of(replies[4]), refusal);
  EXPECT_EQ(replies[5]["ok"].size(), replies[2]["ok"].size()) << "no safety backup for the refused restore";
  EXPECT_EQ(read_file(fs::path(s.path) / "dup.txt"), "second");
  EXPECT_EQ(test::names_in(into), std::vector<std::string>{imported.filename().string()});
}

// A full disk during an unzip, a modpack import, a backup and a zip, and a
// modpack naming one override twice, answer in the app's own words.
TEST_F(AppNames, FullDisksAndDoubleOverridesAnswerInKorean) {
  ServerInstance plain = add("s0", home() / "servers");
  fs::path doubled = mrpack("twice.mrpack", {{test::ZipItem::File, "overrides/config/a.toml", "one"},
                                             {test::ZipItem::File, "server-overrides/config/a.toml", "server"},
                                             {test::ZipItem::File, "overrides/config/a.toml", "two"}});
  auto twice = run({import_pack("s0", doubled)});
  EXPECT_EQ(error_of(twice.replies().at(0)), "압축 파일 안에 같은 이름의 파일이 두 번 있어 풀지 않아요: overrides/config/a.toml");
  EXPECT_FALSE(fs::exists(fs::path(plain.path) / "config"));

  if (!small_disk("4m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  ServerInstance s = add("s1", small);
  fs::path folder = s.path;
  std::string zeros(3 << 20, '\0');
  test::write_zip(folder / "big.zip", {{test::ZipItem::File, "a.bin", zeros}, {test::ZipItem::File, "b.bin", zeros}});
  fs::path pack = mrpack("big.mrpack", {{test::ZipItem::File, "overrides/a.bin", zeros},
                                        {test::ZipItem::File, "overrides/b.bin", zeros}});
  write_file(folder / "noise.bin", test::noise(2300 * 1024, 7));
  write_file(app_dir() / "settings.json", Json{{"keepBackupDays", 0}, {"backupRoot", small.string()}}.dump());
  write_file(home() / "picked" / "a.bin", zeros);
  const std::string full = "디스크 공간이 부족해요.";
  auto done = run({window("unzip_server_path", {{"id", "s1"}, {"path", "big.zip"}}), import_pack("s1", pack),
                   window("create_backup", {{"id", "s1"}, {"note", ""}}),
                   executor("zip_server_paths", {{"id", "s1"}, {"paths", {"noise.bin"}}, {"name", "n"}}),
                   window("add_server_files", {{"id", "s1"}, {"path", ""}, {"sources", {(home() / "picked" / "a.bin").string()}},
                                               {"merge", false}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(error_of(replies[0]), "압축을 풀 수 없어요: " + full);
  EXPECT_EQ(error_of(replies[1]), "압축을 풀 수 없어요: " + full);
  EXPECT_EQ(error_of(replies[2]), "백업 파일을 생성할 수 없어요: " + full);
  EXPECT_EQ(error_of(replies[3]), "zip을 만들 수 없어요: " + full);
  EXPECT_EQ(error_of(replies[4]), "a.bin을(를) 추가할 수 없어요: " + full);
  EXPECT_FALSE(fs::exists(folder / "big"));
  EXPECT_FALSE(fs::exists(folder / "a.bin")) << "no half of a picked file under its name";
  EXPECT_FALSE(fs::exists(folder / "n.zip"));
}

// The app's data folder on a full disk: the job records, the trash's index
// and the stores a job writes there fail as the server folder's disk does,
// in the app's words, and no job goes on without its record.
TEST_F(AppNames, AFullDataFolderAnswersInKoreanToo) {
  if (!disk.mount(app_dir(), "1m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  test::write_zip(folder / "z.zip", {{test::ZipItem::File, "a.txt", "a"}});
  write_file(folder / "n.txt", "n");
  fs::path pack = mrpack("p.mrpack", {{test::ZipItem::File, "overrides/config/a.txt", "a"}});
  {
    // the rest of the disk taken
    std::ofstream filler(app_dir() / "filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  const std::string full = "디스크 공간이 부족해요.";
  auto done = run({window("unzip_server_path", {{"id", "s1"}, {"path", "z.zip"}}), import_pack("s1", pack),
                   executor("duplicate_instance", {{"id", "s1"}}), executor("trash_server_path", {{"id", "s1"}, {"path", "n.txt"}}),
                   window("set_app_settings", {{"settings", Json::object()}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 5u) << done.err;
  EXPECT_EQ(error_of(replies[0]), "압축을 풀 수 없어요: " + full);
  EXPECT_EQ(error_of(replies[1]), "모드팩 파일을 설치할 수 없어요: " + full);
  EXPECT_EQ(error_of(replies[2]), "서버 파일을 복제할 수 없어요: " + full);
  // the trash's record is written before its item moves, and fails first
  EXPECT_EQ(error_of(replies[3]), "휴지통 목록에 적을 수 없어서 옮기지 않았어요: " + full);
  EXPECT_EQ(error_of(replies[4]), "설정을 저장할 수 없어요: " + full);
  EXPECT_EQ(test::names_in(folder), (std::vector<std::string>{"fake-scenario.txt", "n.txt", "server.jar", "server.properties",
                                                              "z.zip"}));
  EXPECT_EQ(test::names_in(folder.parent_path()), (std::vector<std::string>{"bin", "s1"})) << "no copy, whole or half";
}

}  // namespace
}  // namespace ov
