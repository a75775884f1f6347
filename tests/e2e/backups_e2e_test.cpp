// Backups of a local server as the window and browsers make, list, restore
// and delete them, through build/ostrivelkane-call with fake-java as the
// running server; and a restore killed at its worst moments.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "backups/backup_fixtures.hpp"
#include "core/helpers.hpp"
#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "support/fuse_disk.hpp"
#include "support/program.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::call;
using test::executor;
using test::Json;
using test::wait_for;
using test::window;
using test::write_file;

class BackupRoads : public test::TempHomeTest {
 protected:
  std::vector<fs::path> folders;
  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
  ServerInstance add(const std::string& id, const std::string& scenario) {
    ServerInstance s = test::local_server(home() / "servers", id, scenario);
    folders.push_back(s.path);
    test::register_servers({s});
    write_file(fs::path(s.path) / "world" / "level.dat", "level of " + id);
    write_file(fs::path(s.path) / "world" / "region" / "r.0.0.mca", std::string(300000, 'r'));
    return s;
  }
  fs::path backups(const std::string& id) const { return app_dir() / "server-data" / id / "backups"; }
  test::CallRun run(const std::vector<Json>& lines) { return call(home() / "calls", lines); }
  // A backup of the server, then its world changed: a region file added and
  // level.dat rewritten. The archive's name.
  std::string back_up_then_change(const ServerInstance& s) {
    auto made = run({window("create_backup", {{"id", s.id}, {"note", ""}})});
    std::string archive = made.replies().at(0)["ok"]["fileName"];
    write_file(fs::path(s.path) / "world" / "region" / "r.5.5.mca", "made after the backup");
    write_file(fs::path(s.path) / "world" / "level.dat", "changed");
    return archive;
  }
  static std::string error_of(const Json& reply) { return reply.value("err", std::string()); }
};

TEST_F(BackupRoads, MakeListAndDeleteBackups) {
  ServerInstance s = add("s1", "boot\ndone\n");
  write_file(fs::path(s.path) / ".ostrivelkane-trash" / "old.txt", "trash");
  // no pruning: the archive of second 123 is kept
  write_file(app_dir() / "settings.json", R"({"keepBackupDays": 0})");
  for (const char* name : {"123-a_b.zip", ".x.zip.making", "ABC-x.zip"}) write_file(backups("s1") / name, "z");

  auto done = run({window("create_backup", {{"id", "s1"}, {"note", "  "}}),
                   executor("list_backups", {{"id", "s1"}}),
                   window("delete_backup", {{"id", "s1"}, {"fileName", "../x"}}),
                   executor("delete_backup", {{"id", "s1"}, {"fileName", "999-none.zip"}}),
                   window("delete_backup", {{"id", "s1"}, {"fileName", "123-a_b.zip"}}),
                   window("create_backup", {{"id", "nobody"}, {"note", ""}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 6u);
  Json made = replies[0]["ok"];
  ASSERT_TRUE(made.is_object()) << replies[0];
  std::string name = made["fileName"];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(^\d+-손으로\.zip$)"))) << name;
  EXPECT_EQ(made["note"], "손으로");
  EXPECT_EQ(made["worldsOnly"], false);
  std::string said;
  EXPECT_TRUE(test::unzip_tests_clean(backups("s1") / name, &said)) << said;
  auto view = test::python_zip_view(backups("s1") / name, true);
  EXPECT_EQ(view.bad, "");
  for (const std::string& entry : view.names) EXPECT_EQ(entry.find(".ostrivelkane-trash"), std::string::npos) << entry;
  EXPECT_EQ(test::entry_before_its_folder(view.names), "");
  EXPECT_NE(std::find(view.names.begin(), view.names.end(), "world/region/r.0.0.mca"), view.names.end());

  Json listed = replies[1]["ok"];
  ASSERT_EQ(listed.size(), 2u) << listed;
  EXPECT_EQ(listed[0]["fileName"], name);
  EXPECT_EQ(listed[1]["fileName"], "123-a_b.zip");
  EXPECT_EQ(listed[1]["createdAt"], 123);
  EXPECT_EQ(listed[1]["note"], "a b");
  EXPECT_EQ(error_of(replies[2]), "백업 이름이 형식이 맞지 않아요.");
  EXPECT_EQ(error_of(replies[3]), "그 백업을 찾을 수 없어요.");
  EXPECT_EQ(replies[4]["ok"], nullptr);
  EXPECT_FALSE(fs::exists(backups("s1") / "123-a_b.zip"));
  EXPECT_EQ(error_of(replies[5]), "서버를 찾을 수 없어요.");
  EXPECT_EQ(test::audit_of("s1"), (std::vector<std::string>{"백업|" + name, "백업 삭제|123-a_b.zip"}));
}

TEST_F(BackupRoads, RestoreWaitsForAStoppedServerAndPutsTheWorldBack) {
  ServerInstance s = add("s1", "boot\ndone\n");
  fs::path folder = s.path;
  std::string archive = back_up_then_change(s);
  write_file(folder / "extra.txt", "not in the archive");

  auto done = run({window("start_instance", {{"id", "s1"}}),
                   wait_for("log:batch", "Done (", 5000),
                   window("restore_backup", {{"id", "s1"}, {"fileName", archive}}),
                   window("stop_instance", {{"id", "s1"}}),
                   wait_for("server-status", R"("status":"stopped")", 10000),
                   window("restore_backup", {{"id", "s1"}, {"fileName", archive}}),
                   executor("list_backups", {{"id", "s1"}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 7u);
  EXPECT_EQ(error_of(replies[2]), "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");
  Json safety = replies[5]["ok"];
  ASSERT_TRUE(safety.is_object()) << replies[5];
  EXPECT_EQ(safety["note"], "되돌리기 전");
  EXPECT_NE(safety["fileName"], archive);
  EXPECT_EQ(test::read_file(folder / "world" / "region" / "r.5.5.mca"), "made after the backup")
      << "what the backup lacks stays";
  EXPECT_EQ(test::read_file(folder / "world" / "level.dat"), "level of s1");
  EXPECT_EQ(test::read_file(folder / "extra.txt"), "not in the archive");
  EXPECT_FALSE(fs::exists(folder / ".ostrivelkane-restoring")) << "no old copy is left";
  EXPECT_EQ(replies[6]["ok"].size(), 2u);
  EXPECT_EQ(test::audit_of("s1").back(), "백업 복원|" + archive);

  // an archive whose entry climbs out of the folder (recent: pruning at
  // start-up would take an old one)
  std::string crafted_name = std::to_string(unix_time_secs()) + "-crafted.zip";
  test::write_zip(backups("s1") / crafted_name,
                  {{test::ZipItem::File, "../evil.txt", "evil"}, {test::ZipItem::File, "extra.txt", "crafted"}});
  auto crafted = run({window("restore_backup", {{"id", "s1"}, {"fileName", crafted_name}})});
  EXPECT_TRUE(crafted.replies().at(0).contains("ok")) << crafted.replies().at(0);
  EXPECT_FALSE(fs::exists(folder.parent_path() / "evil.txt"));
  EXPECT_EQ(test::read_file(folder / "extra.txt"), "crafted");
}

// The items of the archive below, in the order they are swapped:
// fake-scenario.txt, server.jar, server.properties, world. Step 1: unpacked;
// 8: the old world moved aside, the restored one not yet in its place;
// 9: the restored world in place; 10: the region file made after the backup
// back in it, no commit mark yet; 11: committed.
TEST_F(BackupRoads, ARestoreKilledAtAnyMomentLeavesTheOldWorldOrTheRestoredOne) {
  ServerInstance s = add("s1", "");
  fs::path folder = s.path;
  std::string archive = back_up_then_change(s);
  auto world_before = test::folder_files(folder / "world");
  auto world_restored = world_before;
  world_restored["level.dat"] = "level of s1";

  for (int step : {1, 8, 9, 10, 11}) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    fs::path input = home() / "kill-input.jsonl";
    write_file(input, window("restore_backup", {{"id", "s1"}, {"fileName", archive}}).dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_RESTORE_STEP", std::to_string(step)}});
    EXPECT_EQ(killed.out, "") << "no reply: it died first";
    ASSERT_TRUE(fs::exists(folder / ".ostrivelkane-restoring")) << "its staging was left behind";

    auto next = run({executor("list_backups", {{"id", "s1"}})});
    EXPECT_TRUE(next.replies().at(0).contains("ok"));
    EXPECT_FALSE(fs::exists(folder / ".ostrivelkane-restoring")) << "the next start removed the staging";
    EXPECT_EQ(test::folder_files(folder / "world"), step < 11 ? world_before : world_restored);
    write_file(folder / "world" / "level.dat", "changed");
  }
  auto again = run({window("restore_backup", {{"id", "s1"}, {"fileName", archive}})});
  ASSERT_TRUE(again.replies().at(0).contains("ok")) << again.replies().at(0);
  EXPECT_EQ(test::folder_files(folder / "world"), world_restored);
}

// A restore killed while it makes its working folder beside the server's
// items, at each step: its journal claimed (1), the folder made (2), the
// journal's head written (3), its "new" and "old" made (4). The next start
// leaves none of it in the server folder or the app's data, the world as it
// was, and the restore then works.
TEST_F(BackupRoads, ARestoreKilledWhileItMakesItsWorkingFolderLeavesNoneOfItBehind) {
  ServerInstance s = add("s1", "");
  fs::path folder = s.path;
  std::string archive = back_up_then_change(s);
  auto world_before = test::folder_files(folder / "world");
  fs::path journals = app_dir() / "server-data" / "s1" / "restoring";
  for (int step : {1, 2, 3, 4}) {
    SCOPED_TRACE("killed at restore-begin:" + std::to_string(step));
    fs::path input = home() / "kill-input.jsonl";
    write_file(input, window("restore_backup", {{"id", "s1"}, {"fileName", archive}}).dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "restore-begin:" + std::to_string(step)}});
    EXPECT_EQ(killed.out, "") << "no reply: it died first";
    EXPECT_EQ(test::names_in(journals).size(), 1u) << "its journal was left behind";
    EXPECT_EQ(fs::exists(folder / ".ostrivelkane-restoring"), step >= 2) << "and its folder, once made";
    // the leftover of the last step once stood through two starts
    for (int start = 0; start < (step == 4 ? 2 : 1); ++start) {
      auto next = run({executor("list_backups", {{"id", "s1"}})});
      EXPECT_TRUE(next.replies().at(0).contains("ok"));
      EXPECT_FALSE(fs::exists(folder / ".ostrivelkane-restoring")) << "start " << start;
      EXPECT_EQ(test::names_in(journals), std::vector<std::string>{}) << "start " << start;
      EXPECT_EQ(test::folder_files(folder / "world"), world_before);
    }
  }
  auto again = run({window("restore_backup", {{"id", "s1"}, {"fileName", archive}})});
  ASSERT_TRUE(again.replies().at(0).contains("ok")) << again.replies().at(0);
  EXPECT_FALSE(fs::exists(folder / ".ostrivelkane-restoring"));
}

// The file commands a browser or the window can send, aimed at a restore's
// working folder and the hidden names archives are written under, on both
// roads: each is refused. What a plugin may write there itself (a forged
// journal naming the world and a file behind a link to a decoy folder) is
// never acted on by the next start or by a restore.
TEST_F(BackupRoads, NoFileCommandReachesTheAppsWorkingNamesAndNoForgedJournalErasesAnything) {
  ServerInstance s = add("s1", "");
  fs::path folder = s.path;
  std::string archive = back_up_then_change(s);
  for (int i = 0; i < 3; ++i) write_file(home() / "decoy" / ("canary" + std::to_string(i) + ".txt"), "canary");
  fs::create_symlink(home() / "decoy", folder / "lnk");
  write_file(folder / "notes.txt", "notes");
  // a plugin's folder of that name and a link leading into it
  fs::create_directories(folder / ".ostrivelkane-restoring" / "9");
  fs::create_symlink(".ostrivelkane-restoring", folder / "way");

  const std::vector<std::pair<std::string, Json>> attempts = {
      {"create_server_folder", {{"path", ""}, {"name", ".ostrivelkane-restoring"}}},
      {"create_server_folder", {{"path", ".ostrivelkane-restoring"}, {"name", "123"}}},
      {"create_server_folder", {{"path", "way"}, {"name", "new"}}},
      {"create_server_file", {{"path", ".ostrivelkane-restoring/9"}, {"name", "journal"}}},
      {"create_server_file", {{"path", "way/9"}, {"name", "journal.txt"}}},
      {"save_editable_file", {{"path", ".ostrivelkane-restoring/9/journal"}, {"content", "-776f726c64"}}},
      {"save_editable_file", {{"path", "way/9/journal"}, {"content", "-776f726c64"}}},
      {"rename_server_path", {{"path", "notes.txt"}, {"newName", ".ostrivelkane-restoring"}}},
      {"rename_server_path", {{"path", "notes.txt"}, {"newName", ".ostrivelkane-part-1-0"}}},
      {"create_server_file", {{"path", ""}, {"name", ".123-x.zip.making"}}},
      {"trash_server_path", {{"path", ".ostrivelkane-restoring"}}},
  };
  std::vector<Json> lines;
  for (bool web : {false, true})
    for (auto [cmd, args] : attempts) {
      args["id"] = "s1";
      lines.push_back(web ? executor(cmd, args) : window(cmd, args));
    }
  auto tried = run(lines);
  auto replies = tried.replies();
  ASSERT_EQ(replies.size(), lines.size());
  for (size_t i = 0; i < replies.size(); ++i)
    EXPECT_TRUE(replies[i].contains("err")) << lines[i] << " -> " << replies[i];
  EXPECT_EQ(error_of(replies[0]), "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
  EXPECT_EQ(error_of(replies[5]), "파일 경로가 형식이 맞지 않아요.");
  EXPECT_EQ(test::read_file(folder / "notes.txt"), "notes");
  EXPECT_TRUE(fs::is_empty(folder / ".ostrivelkane-restoring" / "9")) << "nothing was written there";

  // what a plugin could write in that folder all the same
  auto hex = [](std::string_view name) {
    std::string out;
    for (unsigned char c : name) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
  };
  fs::create_directories(folder / ".ostrivelkane-restoring" / "9" / "new");
  write_file(folder / ".ostrivelkane-restoring" / "9" / "journal",
             "-" + hex("world") + "\n+" + hex("lnk") + "\n=" + hex("lnk/canary0.txt") + "\n");
  auto world_before = test::folder_files(folder / "world");
  auto restart = run({executor("list_instances")});
  EXPECT_TRUE(restart.replies().at(0).contains("ok"));
  EXPECT_EQ(test::folder_files(folder / "world"), world_before) << "the start erased nothing";
  auto restored = run({window("restore_backup", {{"id", "s1"}, {"fileName", archive}})});
  ASSERT_TRUE(restored.replies().at(0).contains("ok")) << restored.replies().at(0);
  EXPECT_EQ(test::read_file(folder / "world" / "level.dat"), "level of s1");
  EXPECT_EQ(test::read_file(folder / "world" / "region" / "r.5.5.mca"), "made after the backup");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(test::read_file(home() / "decoy" / ("canary" + std::to_string(i) + ".txt")), "canary");
  EXPECT_TRUE(fs::exists(folder / ".ostrivelkane-restoring" / "9" / "journal")) << "left where the plugin put it";
}

// While one program restores (held between its steps), a second start of
// the call tool and of the window finds the data folder held and ends at
// once; neither rolls the restore back or clears the first one's uploads.
TEST_F(BackupRoads, ASecondStartDuringARestoreIsRefusedAndTheRestoreEndsWhole) {
  ServerInstance s = add("s1", "");
  fs::path folder = s.path;
  for (int i = 0; i < 60; ++i)
    write_file(folder / "world" / "region" / ("r." + std::to_string(i) + ".1.mca"), std::string(4096, char('a' + i % 26)));
  std::string archive = back_up_then_change(s);
  auto world_restored = test::folder_files(folder / "world");
  world_restored["level.dat"] = "level of s1";
  ASSERT_EQ(std::distance(fs::directory_iterator(folder / "world" / "region"), fs::directory_iterator()), 62);

  for (int step : {1, 9}) {
    SCOPED_TRACE("held at step " + std::to_string(step));
    write_file(folder / "world" / "level.dat", "changed");
    fs::path hold = home() / ("hold-" + std::to_string(step));
    fs::path input = home() / "first-input.jsonl";
    write_file(input, window("restore_backup", {{"id", "s1"}, {"fileName", archive}}).dump() + "\n");
    platform::SpawnRequest first_run;
    first_run.argv = {"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()};
    first_run.env = {{"OSTRIVELKANE_CALL_HOLD_AT_RESTORE_STEP", std::to_string(step)},
                     {"OSTRIVELKANE_CALL_HOLD_FILE", hold.string()}};
    first_run.pipe_stdin = false;
    auto first = platform::Child::spawn(first_run);
    ASSERT_TRUE(first) << first.error();
    std::string first_out;
    std::thread reader([&] { first_out = test::drain(first->stdout_fd()); });
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(hold.string() + ".reached") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(hold.string() + ".reached"));
    // an upload stashed in the first program's run
    write_file(app_dir() / "uploads" / "77" / "pack.mrpack", "a stashed pack");

    auto second_tool = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < /dev/null")}, 30s);
    EXPECT_EQ(second_tool.status.code, 3);
    EXPECT_NE(second_tool.err.find("Drovank이 이미 열려 있어요."), std::string::npos) << second_tool.err;
    auto second_window = test::run_program({OV_BINARY_DIR "/ostrivelkane"}, 30s, {{"DISPLAY", ":none"}});
    EXPECT_EQ(second_window.status.code, 1) << second_window.err;
    EXPECT_NE(second_window.err.find("Drovank이 이미 열려 있어요. 데이터 폴더 하나는 한 번에 한 프로그램만 쓸 수 있어요: " +
                                     app_dir().string()),
              std::string::npos)
        << second_window.err;

    write_file(hold, "");
    auto ended = first->wait();
    reader.join();
    EXPECT_TRUE(ended.success());
    EXPECT_NE(first_out.find("\"ok\""), std::string::npos) << first_out;
    EXPECT_EQ(test::folder_files(folder / "world"), world_restored) << "the restore ended whole";
    EXPECT_EQ(test::read_file(app_dir() / "uploads" / "77" / "pack.mrpack"), "a stashed pack");
  }
}

// The older layout's add-on data folder is moved at every start; a link
// of that name (a plugin's, or one an imported folder brought) leads to a
// decoy folder outside, which keeps its files.
TEST_F(BackupRoads, AStartMovesNothingThroughALinkNamedLikeTheOldDataFolder) {
  ServerInstance s = add("s1", "");
  fs::path folder = s.path;
  fs::create_directories(folder / "plugins");
  for (int i = 0; i < 3; ++i) write_file(home() / "decoy" / ("canary" + std::to_string(i) + ".txt"), "canary");
  fs::create_symlink(home() / "decoy", folder / "ostrivelkane");
  // beside it a server whose old folder is a real one: the start did move
  ServerInstance other = add("s2", "");
  fs::create_directories(fs::path(other.path) / "plugins");
  write_file(fs::path(other.path) / "ostrivelkane" / "live.json", "{}");
  auto started = run({executor("list_instances")});
  EXPECT_EQ(test::read_file(fs::path(other.path) / "plugins" / "Ostrivelkane" / "live.json"), "{}");
  EXPECT_TRUE(started.replies().at(0).contains("ok"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(test::read_file(home() / "decoy" / ("canary" + std::to_string(i) + ".txt")), "canary");
  EXPECT_FALSE(fs::exists(folder / "plugins" / "Ostrivelkane" / "canary0.txt"));
  EXPECT_TRUE(fs::is_symlink(folder / "ostrivelkane"));
}

// kill -9 while an archive or a store file is being written leaves its
// temporary file; the next start removes it.
TEST_F(BackupRoads, WhatAKilledWriterLeftIsGoneAfterTheNextStart) {
  ServerInstance s = add("s1", "");
  struct Case {
    std::string file;  // the temporary file's path holds this
    Json call;
    std::string left;  // what it leaves: a name ending or a name start
  };
  const Case cases[] = {
      {".making", window("create_backup", {{"id", "s1"}, {"note", ""}}), ".making"},
      {"bookmarks.json",
       window("save_bookmark",
              {{"input", {{"serverId", "s1"}, {"name", "home"}, {"dimension", "overworld"}, {"x", 1}, {"y", 2}, {"z", 3}}}}),
       "bookmarks.json.tmp-"},
      {"instances.json", window("set_crash_restart", {{"id", "s1"}, {"on", true}}), "instances.json.tmp-"},
  };
  auto leftovers = [&](const std::string& left) {
    std::vector<std::string> found;
    for (const fs::path& where : {app_dir(), backups("s1")}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(where, ec)) {
        std::string name = entry.path().filename().string();
        if (name.find(left) != std::string::npos) found.push_back(name);
      }
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path input = home() / "kill-input.jsonl";
    write_file(input, c.call.dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_HELD_FILE", c.file}});
    EXPECT_EQ(killed.out, "") << "no reply: it died first";
    ASSERT_EQ(leftovers(c.left).size(), 1u) << "the killed writer left its file";

    auto next = run({executor("list_backups", {{"id", "s1"}})});
    EXPECT_TRUE(next.replies().at(0).contains("ok"));
    EXPECT_EQ(leftovers(c.left), std::vector<std::string>{}) << "the start's housekeeping removed it";
  }
}

TEST_F(BackupRoads, TasksAndBookmarksThroughBothRoads) {
  add("s1", "boot\ndone\n");
  auto task = [](Json changes) {
    Json t = {{"id", "task-1"}, {"name", "hi"}, {"enabled", true}, {"serverId", "s1"}, {"kind", "command"},
              {"command", "say hi"}, {"schedule", "interval"}, {"intervalMinutes", 60}, {"dailyTime", "04:30"},
              {"lastRunAt", 0}};
    t.update(changes);
    return Json{{"task", t}};
  };
  auto mark = [](std::string name, std::string dimension = "overworld") {
    return Json{{"input", {{"serverId", "s1"}, {"name", name}, {"dimension", dimension}, {"x", 1}, {"y", 2}, {"z", 3}}}};
  };
  auto done = run({window("save_task", task({{"name", "   "}})),
                   executor("save_task", task({{"command", " //say hi "}, {"intervalMinutes", 100000}})),
                   window("save_task", task({{"schedule", "daily"}, {"dailyTime", "24:00"}})),
                   executor("run_task_now", {{"id", "task-1"}}),
                   window("save_bookmark", mark(std::string(61, 'a'))),
                   window("save_bookmark", mark("nether", "Nether")),
                   window("save_bookmark", mark("alpha")),
                   executor("save_bookmark", mark("Zed")),
                   window("list_bookmarks", {{"id", "s1"}}),
                   executor("list_automation_history", {{"id", "s1"}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 10u);
  EXPECT_EQ(error_of(replies[0]), "작업 이름을 적어주세요.");
  Json stored = replies[1]["ok"];
  ASSERT_EQ(stored.size(), 1u) << replies[1];
  EXPECT_EQ(stored[0]["command"], "say hi");
  EXPECT_EQ(stored[0]["intervalMinutes"], 43200);
  EXPECT_EQ(error_of(replies[2]), "시각을 24시간 형식(예: 04:30)으로 적어주세요.");
  EXPECT_EQ(replies[3]["ok"], "서버가 꺼져 있어 건너뛰었어요.");
  EXPECT_EQ(error_of(replies[4]), "북마크 이름은 1~60자로 입력해주세요.");
  EXPECT_EQ(error_of(replies[5]), "차원은 오버월드·네더·엔드 중 하나여야 해요.");
  Json marks = replies[8]["ok"];
  ASSERT_EQ(marks.size(), 2u) << replies[8];
  EXPECT_EQ(marks[0]["name"], "Zed");
  EXPECT_EQ(marks[1]["name"], "alpha");
  EXPECT_EQ(replies[9]["ok"], Json::array()) << "a run by hand is not recorded";
}

// The real program on a disk that refuses RENAME_NOREPLACE (a FUSE disk of
// libfuse 2), data folder and server alike: a backup, the trash both ways
// and an unzip, on both roads.
TEST_F(BackupRoads, EveryMoveWorksOnADiskThatRefusesTheNoReplaceFlag) {
  test::FuseDisk disk;
  if (!disk.mount(data_home())) GTEST_SKIP() << "no FUSE mount here";
  disk.rule("refuse-noreplace");
  ServerInstance s = test::local_server(data_home() / "srv", "s1", "");
  folders.push_back(s.path);
  test::register_servers({s});
  write_file(fs::path(s.path) / "config" / "a.txt", "a");
  test::write_zip(fs::path(s.path) / "pack.zip", {{test::ZipItem::File, "inner/b.txt", "b"}});
  auto done = run({window("create_backup", {{"id", "s1"}, {"note", ""}}),
                   executor("trash_server_path", {{"id", "s1"}, {"path", "config/a.txt"}}),
                   executor("list_server_trash", {{"id", "s1"}}),
                   window("unzip_server_path", {{"id", "s1"}, {"path", "pack.zip"}})});
  auto replies = done.replies();
  ASSERT_EQ(replies.size(), 4u) << done.err;
  for (const Json& reply : replies) EXPECT_TRUE(reply.contains("ok")) << reply;
  EXPECT_TRUE(fs::is_regular_file(backups("s1") / replies[0]["ok"]["fileName"].get<std::string>()));
  EXPECT_EQ(replies[3]["ok"], "pack");
  std::string stored = replies[2]["ok"][0]["stored"];
  auto back = run({window("restore_server_trash", {{"id", "s1"}, {"stored", stored}})});
  EXPECT_EQ(back.replies().at(0)["ok"], "config/a.txt") << back.replies().at(0);
  EXPECT_EQ(test::read_file(fs::path(s.path) / "config" / "a.txt"), "a");
}

}  // namespace
}  // namespace ov
