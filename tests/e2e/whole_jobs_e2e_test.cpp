// Long jobs end whole or leave nothing: an unzip, a server copy, added
// folders and a modpack import, each killed with SIGKILL halfway, failed on
// bad input and failed on a full disk (a small tmpfs), through
// build/ostrivelkane-call. After the next start no half result carries a real
// name, no working folder is left, and the same job then works; a modpack
// import killed while it replaced the world leaves the world as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <functional>
#include <thread>

#include "backups/backup_fixtures.hpp"
#include "core/working_folders.hpp"
#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "servers/instance_store.hpp"
#include "support/noise.hpp"
#include "support/fuse_disk.hpp"
#include "support/small_disk.hpp"
#include "support/working_folder.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Json;
using test::read_file;
using test::window;
using test::write_file;

struct Job {
  std::string name;                              // the job's kind, as the kill hook knows it
  std::function<Json()> call;                    // the command
  std::function<bool()> half_made;               // what a half result under a real name would be
  std::function<void()> check_done;              // the whole result, after a success
};

class WholeJobs : public test::TempHomeTest {
 protected:
  fs::path servers, small;
  test::SmallDisk disk;
  std::vector<fs::path> folders;

  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }

  // The servers' folder on a tmpfs of `size` bytes; false when none can be
  // mounted here.
  bool servers_on_small_disk(const std::string& size) {
    small = home() / "small";
    return disk.mount(small, size);
  }
  void grow_small_disk() { ASSERT_TRUE(disk.grow("64m")); }

  ServerInstance add_server(const fs::path& root) {
    ServerInstance s = test::local_server(root, "s1", "");
    fs::create_directories(fs::path(s.path) / "plugins");
    fs::create_directories(fs::path(s.path) / "world");
    folders.push_back(s.path);
    test::register_servers({s});
    return s;
  }
  test::CallRun run(const std::vector<Json>& lines) { return test::call(home() / "calls", lines, 60s); }
  // A start of the app and one harmless command: the start-up recovery runs.
  void restart() {
    auto next = run({test::executor("list_instances")});
    ASSERT_TRUE(next.replies().at(0).contains("ok")) << next.replies().at(0);
  }
  // One run of the program on `line`, killed (kill -9) once it writes a
  // file whose name starts with `names` on the FUSE disk, the write held.
  void killed_writing(test::FuseDisk& fuse, const Json& line, const std::string& names) {
    fs::path input = home() / "held-input.jsonl", pid_file = home() / "held.pid";
    write_file(input, line.dump() + "\n");
    fs::remove(pid_file);
    fuse.rule("hold-write", names);
    test::Finished ended;
    std::thread running([&] {
      ended = test::run_program({"/bin/sh", "-c",
                                 "echo $$ > " + pid_file.string() + "; exec " OV_BINARY_DIR "/ostrivelkane-call < " +
                                     input.string()},
                                60s);
    });
    bool held = test::eventually([&] { return fuse.has_rule("holding"); }, 30s);
    // the program waits on the disk, its own child until it is reaped
    if (held) ::kill(std::stoi(read_file(pid_file)), SIGKILL);
    fuse.lift("hold-write");
    running.join();
    fuse.lift("holding");
    ASSERT_TRUE(held) << "the write was never reached: " << ended.out << ended.err;
    EXPECT_FALSE(ended.status.success());
    EXPECT_EQ(ended.out.find("\"ok\""), std::string::npos) << "no reply: it died first";
  }
  std::vector<std::string> working_left(const fs::path& where) const {
    auto found = test::entries_named(where, kWorkingPrefix);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app_dir() / "working-jobs", ec))
      found.push_back("record " + entry.path().filename().string());
    return found;
  }

  // The four jobs on the server in `folder`: the unzip of pack.zip, the copy
  // of the server, the folder `outside/pack` added into plugins, and the
  // modpack that replaces the 300 region files of world/.
  std::vector<Job> jobs(const ServerInstance& s, const std::string& fill) {
    fs::path folder = s.path;
    fs::path outside = home() / "outside";
    std::vector<test::ZipItem> zip_items, pack_items;
    for (int i = 0; i < 30; ++i) zip_items.push_back({test::ZipItem::File, "inner/f" + std::to_string(i) + ".txt", fill});
    test::write_zip(folder / "pack.zip", zip_items);
    for (int i = 0; i < 30; ++i) write_file(outside / "pack" / ("f" + std::to_string(i) + ".yml"), fill);
    for (int i = 0; i < 300; ++i) {
      write_file(folder / "world" / "region" / ("r." + std::to_string(i) + ".mca"), "old " + std::to_string(i));
      pack_items.push_back({test::ZipItem::File, "overrides/world/region/r." + std::to_string(i) + ".mca", fill});
    }
    pack_items.push_back({test::ZipItem::File, "overrides/config/new.toml", "new"});
    Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"}, {"files", Json::array()},
                  {"dependencies", {{"minecraft", "1.21.1"}}}};
    pack_items.insert(pack_items.begin(), {test::ZipItem::File, "modrinth.index.json", index.dump()});
    test::write_zip(home() / "world.mrpack", pack_items);
    auto world_before = test::folder_files(folder / "world");
    fs::path copy = fs::path(s.path).parent_path() / "s1 - 복사본";

    return {
        {"unzip", [] { return window("unzip_server_path", {{"id", "s1"}, {"path", "pack.zip"}}); },
         [=] { return fs::exists(folder / "pack"); },
         [=] { EXPECT_EQ(test::folder_files(folder / "pack" / "inner").size(), 30u); }},
        {"duplicate", [] { return window("duplicate_instance", {{"id", "s1"}}); },
         [=] { return fs::exists(copy); },
         [=] {
           EXPECT_EQ(read_file(copy / "pack.zip"), read_file(folder / "pack.zip"));
           EXPECT_EQ(test::folder_files(copy / "world").size(), test::folder_files(folder / "world").size());
         }},
        {"folders",
         [=] {
           return window("add_server_folders", {{"id", "s1"}, {"path", "plugins"},
                                                {"sources", Json::array({(outside / "pack").string()})}, {"merge", false}});
         },
         [=] { return fs::exists(folder / "plugins" / "pack"); },
         [=] { EXPECT_EQ(test::folder_files(folder / "plugins" / "pack").size(), 30u); }},
        {"mrpack",
         [=, this] {
           return window("import_mrpack", {{"input", {{"id", "s1"}, {"path", (home() / "world.mrpack").string()},
                                                      {"includeClientOnly", false}}}});
         },
         [=] { return test::folder_files(folder / "world") != world_before || fs::exists(folder / "config"); },
         [=] {
           EXPECT_EQ(read_file(folder / "world" / "region" / "r.299.mca"), fill);
           EXPECT_EQ(read_file(folder / "config" / "new.toml"), "new");
         }},
    };
  }
};

TEST_F(WholeJobs, AJobKilledHalfwayLeavesNothingHalfMadeAndTheRetryWorks) {
  ServerInstance s = add_server(home() / "servers");
  for (const Job& job : jobs(s, "whole")) {
    SCOPED_TRACE(job.name);
    fs::path input = home() / "kill-input.jsonl";
    write_file(input, job.call().dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", job.name + ":5"}});
    EXPECT_FALSE(killed.status.success());
    EXPECT_EQ(killed.out.find("{\"ok\""), std::string::npos) << "no reply: it died first";
    EXPECT_EQ(killed.out.find("{\"err\""), std::string::npos) << "no reply: it died first";
    EXPECT_FALSE(working_left(home()).empty()) << "the kill left its working folder";
    restart();
    EXPECT_FALSE(job.half_made()) << "nothing half made under a real name";
    EXPECT_EQ(working_left(home()), std::vector<std::string>{});
    auto again = run({job.call()});
    ASSERT_TRUE(again.replies().at(0).contains("ok")) << again.replies().at(0);
    job.check_done();
    EXPECT_EQ(working_left(home()), std::vector<std::string>{});
  }
}

// On a disk that cannot make unnamed files (FUSE) a zip is written inside a
// job's working folder: killed before it is named, it leaves no file a user
// sees, not even a hidden one, and the next start takes the rest away.
TEST_F(WholeJobs, AZipKilledOnADiskWithoutUnnamedFilesLeavesNothingAfterTheNextStart) {
  test::FuseDisk fuse;
  if (!fuse.mount(home() / "fuse")) GTEST_SKIP() << "no FUSE mount here";
  ServerInstance s = add_server(fuse.path());
  fs::path folder = s.path;
  write_file(folder / "plugins" / "a.yml", "a");
  Json zip = window("zip_server_paths", {{"id", "s1"}, {"paths", {"plugins"}}, {"name", "pack"}});
  auto shown = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (!entry.path().filename().string().starts_with(kWorkingPrefix)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = shown();
  fs::path input = home() / "kill-input.jsonl";
  write_file(input, zip.dump() + "\n");
  auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                  60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "zip:1"}});
  EXPECT_FALSE(killed.status.success());
  EXPECT_EQ(shown(), before) << "no archive, nor any hidden file, beside the others";
  EXPECT_EQ(working_left(fuse.path()).size(), 2u) << "its working folder and its record";
  restart();
  EXPECT_EQ(working_left(fuse.path()), std::vector<std::string>{});
  auto again = run({zip});
  ASSERT_EQ(again.replies().at(0)["ok"], "pack.zip") << again.replies().at(0);
  EXPECT_EQ(working_left(fuse.path()), std::vector<std::string>{});
}

// What a kill left is as hostile as the rest of the folder by the next
// start: a link swapped in for the working folder, or for a file the import
// had put in, leads the recovery nowhere outside.
TEST_F(WholeJobs, TheRecoveryFollowsNoLinkSwappedIntoWhatAKillLeft) {
  ServerInstance s = add_server(home() / "servers");
  fs::path folder = s.path, decoy = home() / "decoy";
  write_file(decoy / "canary.txt", "canary");
  write_file(home() / "canary-file.txt", "canary file");
  std::vector<Job> all = jobs(s, "whole");
  auto kill_at = [&](const Job& job, int step) {
    fs::path input = home() / "kill-input.jsonl";
    write_file(input, job.call().dump() + "\n");
    (void)test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                            60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", job.name + ":" + std::to_string(step)}});
  };

  kill_at(all[0], 5);
  auto left = test::entries_named(folder, kWorkingPrefix);
  ASSERT_EQ(left.size(), 1u);
  fs::remove_all(folder / left[0]);
  fs::create_directory_symlink(decoy, folder / left[0]);
  restart();
  EXPECT_EQ(read_file(decoy / "canary.txt"), "canary");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / left[0]))) << "the link itself is taken away";

  // the import had put its first files in when it died; the first of them,
  // r.0, is now a link out
  kill_at(all[3], 5);
  fs::remove(folder / "world" / "region" / "r.0.mca");
  fs::create_symlink(home() / "canary-file.txt", folder / "world" / "region" / "r.0.mca");
  restart();
  EXPECT_EQ(read_file(home() / "canary-file.txt"), "canary file");
  EXPECT_EQ(read_file(folder / "world" / "region" / "r.1.mca"), "old 1") << "the rest is put back";
  // the old r.0 cannot return over the link: it stays kept, never erased
  left = test::entries_named(folder, kWorkingPrefix);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(read_file(folder / left[0] / "old" / "world" / "region" / "r.0.mca"), "old 0");
  fs::remove(folder / "world" / "region" / "r.0.mca");
  restart();
  EXPECT_EQ(read_file(folder / "world" / "region" / "r.0.mca"), "old 0") << "the next start puts it back";
  EXPECT_EQ(test::entries_named(folder, kWorkingPrefix), std::vector<std::string>{});
  EXPECT_EQ(test::entries_named(app_dir() / "working-jobs", ""), std::vector<std::string>{});
}

// A server copy killed at each of its steps, from its first file to the
// saving of its registration, then a start: either the copy is a registered
// server holding the whole folder, or nothing named like a copy is left.
TEST_F(WholeJobs, ACopyKilledAtEachStepIsRegisteredWholeOrGone) {
  ServerInstance s = add_server(home() / "servers");
  fs::path folder = s.path, parent = folder.parent_path();
  write_file(folder / "world" / "level.dat", "level");
  write_file(folder / "plugins" / "a.yml", "a");
  // the port in server.properties is the copy's own
  auto without_port = [](std::map<std::string, std::string> files) {
    files.erase("server.properties");
    return files;
  };
  const auto source = without_port(test::folder_files(folder));
  int files = 1;  // server.properties
  for (const auto& [path, bytes] : source) files += !path.ends_with('/');
  auto copies = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent))
      if (entry.path().filename().string().starts_with("s1 - 복사본")) names.push_back(entry.path().filename());
    return names;
  };
  auto others = [] {
    auto list = load_instances();
    EXPECT_TRUE(list) << list.error();
    std::vector<ServerInstance> out;
    for (const ServerInstance& one : list.value_or(std::vector<ServerInstance>{}))
      if (one.id != "s1") out.push_back(one);
    return out;
  };
  fs::path input = home() / "copy-input.jsonl";
  write_file(input, window("duplicate_instance", {{"id", "s1"}}).dump() + "\n");
  int registered = 0;
  // each file copied, then the copy whole, then named, then registered
  for (int step = 1; step <= files + 3; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "duplicate:" + std::to_string(step)}});
    EXPECT_EQ(killed.out.find("{\"ok\""), std::string::npos) << "no reply: it died first";
    restart();
    EXPECT_EQ(working_left(home()), std::vector<std::string>{});
    std::vector<std::string> left = copies();
    std::vector<ServerInstance> stored = others();
    if (left.empty()) {
      EXPECT_TRUE(stored.empty()) << stored[0].path;
      continue;
    }
    ++registered;
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(stored.size(), 1u) << "a copy left is a registered server";
    EXPECT_EQ(stored[0].path, (parent / left[0]).string());
    EXPECT_EQ(without_port(test::folder_files(parent / left[0])), source) << "and a whole one";
    fs::remove_all(parent / left[0]);
    ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
      std::erase_if(list, [](const ServerInstance& one) { return one.id != "s1"; });
      return {};
    }));
  }
  EXPECT_EQ(registered, 1) << "only a kill after the registration was saved keeps the copy";
  auto done = run({window("duplicate_instance", {{"id", "s1"}})});
  ASSERT_TRUE(done.replies().at(0).contains("ok")) << done.replies().at(0);
  EXPECT_EQ(copies(), std::vector<std::string>{"s1 - 복사본"});
  EXPECT_EQ(others().size(), 1u);
  EXPECT_EQ(working_left(home()), std::vector<std::string>{});
}

// A folder of the server that cannot be read fails the copy, which leaves
// nothing: the copy runs without the rights that let root read anything.
TEST_F(WholeJobs, ACopyOfAFolderThatCannotBeReadLeavesNothing) {
  ServerInstance s = add_server(home() / "servers");
  fs::path folder = s.path, parent = folder.parent_path();
  write_file(folder / "world" / "level.dat", "level");
  write_file(folder / "locked.dat", "locked");
  fs::permissions(folder / "world", fs::perms::none);
  fs::permissions(folder / "locked.dat", fs::perms::none);
  for (const char* what : {"folder", "file"}) {
    SCOPED_TRACE(what);
    if (std::string_view(what) == "file") fs::permissions(folder / "world", fs::perms::owner_all);
    fs::path input = home() / "copy-input.jsonl";
    write_file(input, window("duplicate_instance", {{"id", "s1"}}).dump() + "\n");
    auto failed = test::run_program({"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search",
                                     "/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s);
    ASSERT_NE(failed.out.find("{\"err\""), std::string::npos) << failed.out << failed.err;
    EXPECT_EQ(test::entries_named(parent, "s1 - 복사본"), std::vector<std::string>{});
    EXPECT_EQ(working_left(home()), std::vector<std::string>{});
    EXPECT_EQ(load_instances().value_or(std::vector<ServerInstance>{}).size(), 1u);
  }
  fs::permissions(folder / "locked.dat", fs::perms::owner_read | fs::perms::owner_write);
  auto done = run({window("duplicate_instance", {{"id", "s1"}})});
  ASSERT_TRUE(done.replies().at(0).contains("ok")) << done.replies().at(0);
  EXPECT_EQ(read_file(parent / "s1 - 복사본" / "locked.dat"), "locked");
}

TEST_F(WholeJobs, AJobThatFailsOnBadInputLeavesNothing) {
  ServerInstance s = add_server(home() / "servers");
  fs::path folder = s.path;
  auto world_before = test::folder_files(folder / "world");
  // a file, then a folder of the same name below it
  test::write_zip(folder / "clash.zip", {{test::ZipItem::File, "x", "file"}, {test::ZipItem::File, "x/y", "below"}});
  auto unzip = run({window("unzip_server_path", {{"id", "s1"}, {"path", "clash.zip"}})});
  EXPECT_TRUE(unzip.replies().at(0).contains("err")) << unzip.replies().at(0);
  EXPECT_FALSE(fs::exists(folder / "clash"));

  write_file(folder / "world" / "keep.txt", "mine");
  Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"}, {"files", Json::array()},
                {"dependencies", {{"minecraft", "1.21.1"}}}};
  test::write_zip(home() / "clash.mrpack", {{test::ZipItem::File, "modrinth.index.json", index.dump()},
                                            {test::ZipItem::File, "overrides/world/keep.txt", "theirs"},
                                            {test::ZipItem::File, "overrides/x", "file"},
                                            {test::ZipItem::File, "overrides/x/y", "below"}});
  auto pack = run({window("import_mrpack", {{"input", {{"id", "s1"}, {"path", (home() / "clash.mrpack").string()},
                                                        {"includeClientOnly", false}}}})});
  EXPECT_TRUE(pack.replies().at(0).contains("err")) << pack.replies().at(0);
  EXPECT_FALSE(fs::exists(folder / "x"));
  EXPECT_EQ(read_file(folder / "world" / "keep.txt"), "mine");
  EXPECT_EQ(working_left(home()), std::vector<std::string>{});
}

TEST_F(WholeJobs, AJobThatFillsTheDiskLeavesNothingAndWorksOnceThereIsRoom) {
  if (!servers_on_small_disk("4m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  ServerInstance s = add_server(small);
  // more than the disk holds once written out, little as it is packed
  std::string fill(1024 * 1024, 'z');
  std::vector<Job> all = jobs(s, "z");
  // each job's own input grows past the room left: the unzip's and the
  // pack's entries, the added folder's files, the copied server
  test::write_zip(fs::path(s.path) / "pack.zip",
                  {{test::ZipItem::File, "inner/a", fill + fill}, {test::ZipItem::File, "inner/b", fill + fill}});
  for (int i = 0; i < 6; ++i) write_file(home() / "outside" / "pack" / ("big" + std::to_string(i)), fill);
  Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"}, {"files", Json::array()},
                {"dependencies", {{"minecraft", "1.21.1"}}}};
  for (const Job& job : all) {
    SCOPED_TRACE(job.name);
    if (job.name == "duplicate") write_file(fs::path(s.path) / "noise.bin", test::noise(2 * 1024 * 1024, 7));
    if (job.name == "mrpack")
      test::write_zip(home() / "world.mrpack", {{test::ZipItem::File, "modrinth.index.json", index.dump()},
                                                {test::ZipItem::File, "overrides/world/region/r.0.mca", fill + fill},
                                                {test::ZipItem::File, "overrides/world/region/r.1.mca", fill + fill}});
    auto failed = run({job.call()});
    ASSERT_TRUE(failed.replies().at(0).contains("err")) << failed.replies().at(0);
    EXPECT_FALSE(job.half_made());
    EXPECT_EQ(working_left(small), std::vector<std::string>{});
    fs::remove(fs::path(s.path) / "noise.bin");
  }
  grow_small_disk();
  for (const Job& job : all) {
    SCOPED_TRACE(job.name + " with room");
    auto done = run({job.call()});
    EXPECT_TRUE(done.replies().at(0).contains("ok")) << done.replies().at(0);
  }
  EXPECT_EQ(working_left(small), std::vector<std::string>{});
}

// A file and a folder trashed from a server folder on another disk than the
// data folder, the program killed once the copy is whole but not named yet
// ("whole:1") and once it has its name, its source still in place
// ("whole:2"), or with part of the folder's source removed already: the
// next start lists no copy of either, each is whole where it was (what had
// gone put back from the copy), and the same move then works.
TEST_F(WholeJobs, ATrashKilledOnItsWayFromAnotherDiskLeavesTheItemWhereItWas) {
  if (!servers_on_small_disk("8m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  ServerInstance s = add_server(small);
  fs::path folder = s.path;
  write_file(folder / "config" / "a.txt", test::noise(64 * 1024, 5));
  write_file(folder / "logs" / "x.log", "x");
  write_file(folder / "logs" / "deep" / "y.log", "y");
  const auto before = test::folder_files(folder);
  auto trash = [](const std::string& path) { return window("trash_server_path", {{"id", "s1"}, {"path", path}}); };
  auto listed = [&] {
    auto rows = run({test::executor("list_server_trash", {{"id", "s1"}})}).replies().at(0);
    EXPECT_TRUE(rows.contains("ok")) << rows;
    return rows.value("ok", Json::array());
  };
  struct Killed {
    std::string item;
    int step;
    bool cut;  // the removal of its source begun: what it removes first gone
  };
  for (const auto& [item, step, cut] : {Killed{"config/a.txt", 1, false}, Killed{"config/a.txt", 2, false},
                                        Killed{"logs", 1, false}, Killed{"logs", 2, false}, Killed{"logs", 2, true}}) {
    SCOPED_TRACE(item + " killed at whole:" + std::to_string(step) + (cut ? ", its removal begun" : ""));
    fs::path input = home() / "kill-input.jsonl";
    write_file(input, trash(item).dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "whole:" + std::to_string(step)}});
    EXPECT_FALSE(killed.status.success());
    EXPECT_EQ(killed.out, "") << "no reply: it died first";
    size_t named = 0;
    for (const std::string& name : test::names_in(app_dir() / "server-data" / "s1" / "trash"))
      named += name != "목록.json" && !name.starts_with(kWorkingPrefix);
    EXPECT_EQ(named, step == 2 ? 1u : 0u) << "where it died, the copy had its name or not";
    if (cut) {
      fs::remove(folder / "logs" / "deep" / "y.log");
      fs::remove(folder / "logs" / "deep");
      fs::remove(folder / "logs" / "x.log");
    }
    restart();
    EXPECT_EQ(listed(), Json::array()) << "no copy, cut or whole, is listed";
    EXPECT_EQ(test::folder_files(folder), before) << "the item is whole where it was";
    EXPECT_EQ(working_left(app_dir()), std::vector<std::string>{});
    EXPECT_EQ(working_left(folder), std::vector<std::string>{});
  }
  auto done = run({trash("config/a.txt"), trash("logs")});
  for (const Json& reply : done.replies()) EXPECT_TRUE(reply.contains("ok")) << reply;
  Json rows = listed();
  ASSERT_EQ(rows.size(), 2u);
  // the folder's row gives the bytes it holds: x.log and deep/y.log
  for (const Json& row : rows)
    EXPECT_EQ(row["sizeBytes"], row["cameFrom"] == "config/a.txt" ? 64 * 1024 : 2) << row;
  EXPECT_FALSE(fs::exists(folder / "config" / "a.txt"));
  EXPECT_FALSE(fs::exists(folder / "logs"));
}

// A trash across disks whose disk removes the region files and then refuses
// their folder, killed (kill -9) while it puts them back from the copy, a
// file half written under its working name; the next start killed the same
// way while it puts them back in its turn: the start after that leaves the
// folder whole where it was, nothing in the trash and no working file in
// the folder or the app's data, but a file of the folder's own whose name
// only looks like one.
TEST_F(WholeJobs, APutBackKilledHalfwayLeavesTheFolderWholeAtTheNextStart) {
  test::FuseDisk fuse;
  if (!fuse.mount(home() / "fuse")) GTEST_SKIP() << "no FUSE mount here";
  ServerInstance s = add_server(fuse.path());
  fs::path world = fs::path(s.path) / "world";
  for (int i = 0; i < 5; ++i) write_file(world / "region" / ("r." + std::to_string(i) + ".mca"), test::noise(4096, i));
  write_file(world / "level.dat", "level");
  const std::string put_back_names = std::string(kWorkingPrefix) + "back-";
  // a plugin's file of the same kind of name, no put-back's of this run
  const std::string foreign = put_back_names + "0-1-2";
  write_file(world / foreign, "not the app's");
  const auto before = test::folder_files(world);
  auto left_in_world = [&] {
    auto names = test::entries_named(world, put_back_names);
    std::erase(names, foreign);
    return names;
  };
  fuse.fail("fail-rmdir", "region", EIO);

  // one run of the program, killed once a file it puts back is on its way
  auto killed_putting_back = [&](const Json& line) {
    killed_writing(fuse, line, put_back_names);
    EXPECT_NE(test::folder_files(world), before) << "the region files were cut";
    EXPECT_FALSE(left_in_world().empty()) << "a working file was left in the folder";
  };
  {
    SCOPED_TRACE("the trash killed while it puts back");
    killed_putting_back(window("trash_server_path", {{"id", "s1"}, {"path", "world"}}));
  }
  {
    SCOPED_TRACE("the next start killed while it puts back");
    killed_putting_back(test::executor("list_instances"));
  }
  fuse.lift("fail-rmdir");
  restart();
  EXPECT_EQ(test::folder_files(world), before) << "the folder is whole where it was, the plugin's file too";
  EXPECT_EQ(left_in_world(), std::vector<std::string>{});
  EXPECT_EQ(working_left(fuse.path()), std::vector<std::string>{"s1/world/" + foreign});
  EXPECT_EQ(working_left(app_dir()), std::vector<std::string>{});
  auto listed = run({test::executor("list_server_trash", {{"id", "s1"}})}).replies().at(0);
  EXPECT_EQ(listed, (Json{{"ok", Json::array()}}));
}

// A save of server.properties killed (kill -9) with its new text half
// written: the next start leaves the file as it was and no working file in
// the folder or a record in the app's data, but a plugin's files of the
// same shapes, the save's and an older one's, stay.
TEST_F(WholeJobs, ASaveKilledHalfwayLeavesTheFileAsItWasAtTheNextStart) {
  test::FuseDisk fuse;
  if (!fuse.mount(home() / "fuse")) GTEST_SKIP() << "no FUSE mount here";
  ServerInstance s = add_server(fuse.path());
  fs::path folder = s.path;
  write_file(folder / "server.properties", "motd=old\n");
  const std::string plugins_folder = std::string(kWorkingPrefix) + "0-1-2";
  write_file(folder / plugins_folder / "server.properties", "a plugin's");
  write_file(folder / ".ostrivelkane-save-1-0-server.properties", "a plugin's too");
  const auto before = test::folder_files(folder);

  killed_writing(fuse, window("save_editable_file", {{"id", "s1"}, {"path", "server.properties"},
                                                     {"content", std::string(64 * 1024, 'x')}}),
                 "server.properties");
  EXPECT_EQ(test::entries_named(folder, kWorkingPrefix).size(), 2u) << "the save's working folder beside the plugin's";
  restart();
  EXPECT_EQ(test::folder_files(folder), before) << "the file as it was, the plugin's files too";
  EXPECT_EQ(working_left(fuse.path()), std::vector<std::string>{"s1/" + plugins_folder});
  EXPECT_EQ(working_left(app_dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ov
