// Start is refused while a process outside the app runs the server in its
// folder, judged by what the process is and holds, and only then.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "backups/backup_fixtures.hpp"
#include "backups/local_backup.hpp"
#include "console/java_processes.hpp"
#include "console/running_in_folder.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "tools/tiny_server.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tests compare the whole sentence, so a change to the wording in the program has to be made
// here too. Core and version are fixed in the text, which ties it to servers that the fixture
// registers as Paper 1.21.1.
std::string refusal(pid_t pid, const std::string& server) {
  return "이 서버가 앱 밖에서 아직 돌고 있어요: " + std::to_string(pid) + "번 프로세스, " + server +
         " (Paper 1.21.1). 같은 폴더에서 하나 더 띄우면 두 프로세스가 한 월드를 함께 써요. 자바 프로세스 화면에서 그 "
         "프로세스를 끝내기로 끝낸 다음 다시 시작해주세요.";
}

// Start of a server whose world another server's Java holds.
std::string shared_world_refusal(pid_t pid, const std::string& other) {
  // Here the name is that of the server whose Java holds the world, not of the one being started;
  // refusal() names the one being started. Which of the two sentences comes back is part of what
  // the shared-world tests check.
  return "이 서버의 월드를 다른 서버가 쓰고 있어요: " + std::to_string(pid) + "번 프로세스, " + other +
         " (Paper 1.21.1). 링크로 이어진 한 월드를 두 서버가 함께 쓸 수는 없어요. 그 서버를 먼저 정지한 다음 다시 "
         "시작해주세요.";
}

std::string not_a_java(pid_t pid) {
  return std::to_string(pid) + "번 프로세스는 Java가 아니라서 끝내지 않았어요. 서버를 돌리는 Java·Pumpkin 프로세스만 "
                               "끝낼 수 있어요.";
}

// A process beside the server, and what it holds.
struct Beside {
  // Goes into SCOPED_TRACE, so a failure inside check() names its row.
  std::string what;
  std::vector<std::string> argv;
  fs::path cwd;
  // What Start of "my" has to answer while the process lives. It also picks the half of check()
  // that the row goes through.
  bool refused;
  std::string ready = "ready";  // the line it prints once it holds what it holds
  // Id of a second server that has to start while the process still runs; empty skips that step.
  std::string also_starts = "";
  // Read only for rows that are not refused: whether the Java list must show the process. If
  // false, the kill must turn it down as well.
  bool java = true;
  bool named_mine = true;  // listed, its row may carry the name My Server as a guess from its line
};

// Lays out two registered servers, "my" in My Server and "lobby" in Lobby, and beside them two
// unregistered folders whose names differ only by a suffix or by case, My Server 2 and LOBBY. A
// test that matched folders by prefix or without regard to case would take a process there for one
// of the registered servers. The tests hand rows to check(), which runs each process and asks
// Start, the Java list and the kill about it in turn.
class RunningInFolder : public test::LocalServerTest {
 protected:
  fs::path srv, mine;

  void SetUp() override {
    LocalServerTest::SetUp();
    srv = home() / "srv";
    mine = srv / "My Server";
    register_as("my", "My Server");
    register_as("lobby", "Lobby");
    for (const char* beside : {"My Server 2", "LOBBY"}) {
      fs::create_directories(srv / beside / "world");
      test::write_file(srv / beside / "server.jar", "another jar");
    }
    fs::create_directories(mine / "world");
    // The "Done (" in this line is what the tail row waits for as its sign of being ready.
    test::write_file(mine / "logs" / "latest.log", "[12:00:01] [Server thread/INFO]: Done (0.5s)!\n");
  }
  void register_as(const std::string& id, const std::string& folder) {
    ServerInstance s = test::local_server(srv, folder, "boot\ndone\n");
    s.id = id;
    // The refusals quote this name, so "my" appears in them as "Test My Server" and never by its
    // bare folder name.
    s.name = "Test " + folder;
    folders.push_back(s.path);
    test::register_servers({s});
  }
  // A copy of the stand-in, so that its program file has the row's name.
  fs::path java_named(const std::string& name) {
    fs::path program = home() / "jdk" / "bin" / name;
    fs::create_directories(program.parent_path());
    std::error_code ec;
    // skip_existing lets several tests and rows ask for the same name; the first call makes the
    // copy and later ones reuse it.
    fs::copy_file(fs::path(OV_BINARY_DIR) / "holding-java", program, fs::copy_options::skip_existing, ec);
    return program;
  }
  // Start works: the server runs, and is ended again.
  Result<> start(const std::string& id) {
    // Counted before the start, because check() calls this many times for one id. The wait below
    // asks for one more than this, so a "stopped" left from an earlier row cannot satisfy it: with
    // 2 already seen, it waits for the third.
    size_t stopped = events.count("server-status", R"({"serverId":")" + id + R"(","status":"stopped"})");
    auto started = start_instance(app, Road::Window, id);
    // A refusal goes back as it is. Nothing was started, so there is nothing to wait for or to
    // stop.
    if (!started) return started;
    // ready, so that its log holds its whole start again (the stand-in
    // begins the log anew, and a later row reads it)
    EXPECT_TRUE(ready(id, 30s));
    EXPECT_TRUE(force_stop_instance(app, id));
    EXPECT_TRUE(events.wait("server-status", R"({"serverId":")" + id + R"(","status":"stopped"})", 15s, stopped + 1));
    // The event alone is not enough: the next start of the same id would be refused while the app
    // still counts it as running.
    EXPECT_TRUE(test::eventually([&] { return !running(id); }, 5s));
    return {};
  }

  // A working folder that belongs to no server, for processes that must be judged by what they
  // hold and not by where they run.
  fs::path tmp = fs::temp_directory_path();
  fs::path lock() const { return mine / "world" / "session.lock"; }
  fs::path jar() const { return mine / "server.jar"; }

  // One process beside the server at a time, and what Start, the list and
  // the kill make of it.
  void check(const std::vector<Beside>& rows) {
    for (const Beside& row : rows) {
      SCOPED_TRACE(row.what);
      // Lives for one turn of the loop, so no row sees the process of the row before it. The
      // ASSERTs below return from check() only: the remaining rows are skipped, but the calling
      // test goes on after the call.
      test::ServerRun run(row.cwd, row.argv);
      ASSERT_EQ(run.spawn_error(), "");
      ASSERT_TRUE(run.wait_for_line(row.ready)) << testing::PrintToString(run.err_lines());
      pid_t pid = run.pid();
      // A process that prints "ready 4711" names the pid to expect, here 4711; a bare "ready"
      // leaves the pid of the spawned program. The start script row needs this, since there the
      // spawned program is the shell and the Java is its child.
      for (const std::string& line : run.out_lines())
        if (line.starts_with("ready ")) pid = std::stoi(line.substr(6));

      // Asked while the process runs, and judged only further down. If the start went through,
      // start() has already ended the server again, so the list taken next holds no Java of the
      // app's own making.
      auto started = start("my");
      auto rows_now = list_java_processes(app);
      ASSERT_TRUE(rows_now) << rows_now.error();
      // First row marked as an orphan, or end() if there is none. Both halves below rest on it:
      // end() for a row that is not refused, the very process for one that is.
      auto left = std::find_if(rows_now->begin(), rows_now->end(), [](const JavaProcess& r) { return r.orphan; });
      if (!row.also_starts.empty()) {
        EXPECT_TRUE(start(row.also_starts)) << "a folder named alike is not this one";
      }
      if (!row.refused) {
        EXPECT_TRUE(started) << started.error();
        // The streamed text is evaluated only if the comparison fails, which is when left points
        // at a row, so end() is not dereferenced here.
        EXPECT_EQ(left, rows_now->end()) << left->pid;
        // Looked up by pid and not by orphan, since a Java that runs no server of ours may still
        // be listed, only without a server it belongs to.
        auto listed = std::find_if(rows_now->begin(), rows_now->end(),
                                   [&](const JavaProcess& r) { return r.pid == static_cast<uint32_t>(pid); });
        EXPECT_EQ(listed != rows_now->end(), row.java) << "a program that is no Java is never listed";
        if (listed != rows_now->end()) {
          EXPECT_EQ(listed->belongsTo, std::nullopt);
          if (!row.named_mine) {
            EXPECT_NE(listed->label, "Test My Server");
          }
        }
        if (!row.java) {
          // The pid is given straight to the kill, past the list that does not show it, so the
          // refusal has to come from the kill itself. The short wait then shows that the process
          // was left running.
          EXPECT_EQ(kill_java_process(app, static_cast<uint32_t>(pid), platform::process_start_time(pid).value_or(0))
                        .error(),
                    not_a_java(pid));
          EXPECT_FALSE(run.wait_exit(100ms)) << "it runs on";
        }
        continue;
      }
      // From here on the row is a refused one, and the steps follow the user's way out: the
      // refusal names the pid, the list shows that pid under "my", the kill takes pid and start
      // time from that row, and the next start succeeds.
      ASSERT_FALSE(started);
      EXPECT_EQ(started.error(), refusal(pid, "Test My Server"));
      // it is listed whatever its name, so that it can be ended there
      ASSERT_NE(left, rows_now->end());
      EXPECT_EQ(left->pid, static_cast<uint32_t>(pid));
      EXPECT_EQ(left->belongsTo, "my");
      ASSERT_TRUE(kill_java_process(app, left->pid, left->startTime));
      EXPECT_TRUE(start("my")) << "ended, the server starts";
    }
  }
};

TEST_F(RunningInFolder, StartIsRefusedOnlyWhereAProcessRunsAServerInThatVeryFolder) {
  std::string java = java_named("java").string();
  // The echo after the Java line gives the shell something left to do, so it stays as the parent
  // and Java runs as its child with another pid. The row then shows that the child is found, not
  // the script.
  test::write_file(mine / "run.sh", "\"" + java + "\" -jar server.jar nogui\necho ended\n");
  // Read the rows as pairs. A Java working in the folder is refused, while a shell or tail working
  // there is not; a Java elsewhere is refused once it holds the world's session.lock, while one
  // that merely names the folder in its arguments and has a log of it open is not. The tail row
  // comes after rows that started "my", so it relies on start() leaving a log that again contains
  // "Done (".
  check({
      {"a Java of My Server 2",
       {java, "-jar", "server.jar", "nogui", "--open", (srv / "My Server 2" / "server.jar").string(), "--lock",
        (srv / "My Server 2" / "world" / "session.lock").string()},
       srv / "My Server 2", false},
      {"a Java of LOBBY",
       {java, "-jar", "server.jar", "--open", (srv / "LOBBY" / "server.jar").string(), "--lock",
        (srv / "LOBBY" / "world" / "session.lock").string()},
       srv / "LOBBY", false, "ready", "lobby"},
      {"a tool in the temp folder naming the folder",
       {java, "-Dtool.logs=" + (mine / "logs").string(), "-jar", "/opt/render/tool.jar", "--source", mine.string(),
        "--open", (mine / "logs" / "latest.log").string()},
       tmp, false},
      {"a shell in the folder", {"/bin/sh", "-c", "echo ready $$; read line"}, mine, false, "ready", "", false},
      {"tail -f in the folder", {test::on_path("tail")->string(), "-f", "logs/latest.log"}, mine, false, "Done (", "",
       false},
      {"java21 in the folder", {java_named("java21").string(), "-jar", "server.jar", "nogui"}, mine, true},
      {"a Java that renamed itself", {java, "-jar", "server.jar", "nogui", "--rename", "minecraft"}, mine, true},
      {"a Java holding the world's session.lock, working elsewhere", {java, "--lock", lock().string()}, tmp, true},
      // the system lists it as a zombie, yet its other threads run the world
      {"a Java whose first thread ended, the lock held by another",
       {java, "-jar", "server.jar", "nogui", "--lock", lock().string(), "--end-main"}, mine, true},
      {"a Java with the folder's jar open, running from elsewhere with the world's lock",
       {java, "-jar", jar().string(), "--open", jar().string(), "--lock", lock().string()}, tmp, true},
      {"a start script whose child is Java", {"/bin/sh", "run.sh"}, mine, true},
  });
}

// An IDE indexing the folder, a file manager's preview, a backup tool, the
// user's tail: what only reads the server's jar runs no server, and no more
// does a Java elsewhere with a world of its own whose jar is this one's.
TEST_F(RunningInFolder, WhatHasTheJarOpenRunsNoServerUnlessItIsAJavaOfTheFolderOrItsWorld) {
  std::string java = java_named("java").string();
  // One line of text instead of a real archive, because the tail row waits for exactly this line
  // to know that the jar is open.
  test::write_file(jar(), "a jar, as tail shows it\n");
  // an unregistered copy of the server sharing its jar's bytes (cp -al, a deduplicating tool)
  fs::path copy = srv / "copy";
  fs::create_directories(copy / "world");
  // A hard link gives both names the same device and inode, so no comparison of file identity can
  // tell the two jars apart. Only the working folder and the world's lock are left to separate the
  // copy from My Server.
  fs::create_hard_link(jar(), copy / "server.jar");
  // With sh -c the argument after the script becomes $0, which brings the jar's path in without
  // quoting it into the script. Descriptor 3 then keeps the jar open, and the read on stdin keeps
  // the process alive. The last row leaves named_mine at its default: its command line names My
  // Server's own jar, so the list may guess that name, though it must not say the process belongs
  // there.
  check({
      {"a program holding the jar open, working elsewhere",
       {"/bin/sh", "-c", "exec 3<\"$0\"; echo ready $$; read line", jar().string()}, tmp, false, "ready", "", false,
       false},
      {"a Python reader of the jar, working elsewhere",
       {test::on_path("python3")->string(), "-c",
        "import sys; f = open(sys.argv[1], 'rb'); print('ready', flush=True); sys.stdin.read()", jar().string()},
       tmp, false, "ready", "", false, false},
      {"tail -f of the jar from elsewhere", {test::on_path("tail")->string(), "-f", jar().string()}, tmp, false,
       "a jar, as tail shows it", "", false, false},
      {"a Java elsewhere whose jar is a hard link of this one's",
       {java, "-jar", "server.jar", "nogui", "--open", (copy / "server.jar").string(), "--lock",
        (copy / "world" / "session.lock").string()},
       copy, false, "ready", "", true, false},
      {"a Java elsewhere running the folder's jar, its world its own",
       {java, "-jar", jar().string(), "--open", jar().string()}, tmp, false},
  });
}

// Two copies of the app over one folder (two data folders on one host):
// what the one runs is no server of the other's.
TEST_F(RunningInFolder, AServerAnotherCopyOfTheAppRunsIsRefusedThere) {
  ASSERT_TRUE(start_instance(app, Road::Window, "my"));
  ASSERT_TRUE(ready("my"));
  pid_t pid = test::fake_java_pid(mine);
  // Same id and same folder asked through two App objects. The one that started the server answers
  // that it is already running; the other has no such run and so reports the process as one from
  // outside, by pid.
  App other;
  EXPECT_EQ(start_instance(other, Road::Window, "my").error(), refusal(pid, "Test My Server"));
  EXPECT_EQ(start_instance(app, Road::Window, "my").error(), "이 서버는 이미 실행 중이에요.") << "its own is no orphan";
  EXPECT_TRUE(start("lobby"));
}

// Two imported servers, B's world a link to A's: B is refused while A's
// Java holds that world's lock, whoever runs it, and B's backup says the
// world was left out.
TEST_F(RunningInFolder, AWorldSharedThroughALinkIsRefusedWhileAnotherServerHoldsIt) {
  register_as("a", "A");
  register_as("b", "B");
  fs::path a = srv / "A", b = srv / "B", tmp = fs::temp_directory_path();
  fs::create_directories(a / "world");
  test::write_file(a / "world" / "level.dat", "A's world");
  // A link cannot be created over an existing name, so whatever stands at B's world/ has to go
  // first.
  fs::remove_all(b / "world");
  // A relative target is resolved from the folder that holds the link, so from srv/B it leads to
  // srv/A/world. The backup message at the end quotes this spelling, so it cannot be swapped for
  // an absolute path.
  fs::create_directory_symlink("../A/world", b / "world");
  fs::path lock = a / "world" / "session.lock";
  std::string java = java_named("java").string();
  auto other = [](pid_t pid) { return shared_world_refusal(pid, "Test A"); };
  struct Row {
    std::string what;
    fs::path cwd;
    std::string error_for;  // "other": A's server; else this server's, outside the app
  } rows[] = {
      {"A's Java outside the app, in A's folder", a, "other"},
      {"a Java holding that lock, working elsewhere", tmp, "Test B"},
  };
  // Both processes hold the same lock, which is A's world and B's at once. Working in A's folder
  // settles that the holder is A's server, and B's refusal names A. Working in the temp folder,
  // nothing points to A more than to B, so the refusal speaks of the server being started, "Test
  // B".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ServerRun run(row.cwd, {java, "-jar", "server.jar", "nogui", "--lock", lock.string()});
    ASSERT_TRUE(run.wait_for_line("ready")) << testing::PrintToString(run.err_lines());
    pid_t pid = run.pid();
    auto started = start("b");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), row.error_for == "other" ? other(pid) : refusal(pid, row.error_for));
    auto rows_now = list_java_processes(app);
    ASSERT_TRUE(rows_now) << rows_now.error();
    auto listed = std::find_if(rows_now->begin(), rows_now->end(),
                               [&](const JavaProcess& r) { return r.pid == static_cast<uint32_t>(pid); });
    ASSERT_NE(listed, rows_now->end());
    EXPECT_TRUE(listed->orphan);
    if (row.error_for == "other") {
      EXPECT_EQ(listed->belongsTo, "a") << "it works in A's folder";
    }
  }

  // A run by the app, its Java holding its world's lock
  test::write_file(a / "fake-scenario.txt", "lifetime 120\nlock world/session.lock\nboot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "a"));
  ASSERT_TRUE(ready("a"));
  pid_t a_java = test::fake_java_pid(a);
  EXPECT_EQ(start_instance(app, Road::Window, "b").error(), other(a_java));
  ASSERT_TRUE(force_stop_instance(app, "a"));
  // B would still be refused while A's Java has the lock, so the end of A is awaited before B is
  // tried.
  ASSERT_TRUE(test::eventually([&] { return !running("a"); }, 15s));
  EXPECT_TRUE(start("b")) << "A stopped, B starts";

  // Taken before the backup, so that an alert raised earlier is not mistaken for the one this
  // backup has to send.
  size_t alerts = events.count("server-alert");
  auto server_b = find_instance("b");
  ASSERT_TRUE(server_b);
  auto backup = back_up_local_server(app, *server_b, "손으로", false, "백업");
  ASSERT_TRUE(backup) << backup.error();
  ASSERT_TRUE(events.wait("server-alert", R"("serverId":"b")", 10s, alerts + 1));
  // Reads the newest alert, so nothing that raises another may be put between the wait and this
  // line.
  auto said = nlohmann::json::parse(events.all("server-alert").back().payload);
  EXPECT_EQ(said["kind"], "백업");
  EXPECT_EQ(said["message"],
            "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: world → ../A/world");
}

// level-name=worlds/main: the server opens its world in a subfolder, and
// what holds that world's lock runs it, working in the folder above too,
// while a lock on the world/ it no longer opens says nothing.
TEST_F(RunningInFolder, AWorldInASubfolderIsJudgedWhereTheServerOpensIt) {
  // SetUp has made world/ too, so both folders exist and only the level-name decides which lock
  // counts.
  test::write_file(mine / "server.properties", "motd=mine\nlevel-name=worlds/main\n");
  fs::create_directories(mine / "worlds" / "main");
  std::string java = java_named("java").string();
  // Both rows work in srv, the parent of every server folder, so the working folder proves nothing
  // and the lock is the only difference between them.
  check({
      {"a Java in the parent folder holding worlds/main's lock",
       {java, "-jar", "server.jar", "nogui", "--lock", (mine / "worlds" / "main" / "session.lock").string()}, srv,
       true},
      {"a Java holding the lock of the world/ it no longer opens",
       {java, "-jar", "server.jar", "nogui", "--lock", lock().string()}, srv, false},
  });
}

// server.properties a link, into config/ or to a file beside the folder:
// the server reads the level-name through it, and so do Start's test, the
// Java list and a worlds-only backup.
TEST_F(RunningInFolder, ALinkedServerPropertiesIsReadAsTheServerReadsIt) {
  std::string java = java_named("java").string();
  fs::create_directories(mine / "worlds" / "main");
  test::write_file(mine / "worlds" / "main" / "level.dat", "main's level");
  test::write_file(mine / "config" / "server.properties", "level-name=worlds/main\n");
  test::write_file(srv / "shared.properties", "level-name=worlds/main\n");
  for (const char* link : {"config/server.properties", "../shared.properties"}) {
    SCOPED_TRACE(link);
    // Removes the link itself and not the file it leads to, so the second turn can put its own
    // link in the same place.
    fs::remove(mine / "server.properties");
    fs::create_symlink(link, mine / "server.properties");
    // The row holds the lock from the temp folder, so it can be refused only if the level-name was
    // read through the link. check() also kills the process and starts and stops the server, so
    // the backup below finds nothing running.
    check({{"a Java holding worlds/main's lock, working elsewhere",
            {java, "--lock", (mine / "worlds" / "main" / "session.lock").string()}, tmp, true}});
    auto server = find_instance("my");
    ASSERT_TRUE(server);
    auto backup = back_up_local_server(app, *server, "손으로", true, "백업");
    ASSERT_TRUE(backup) << backup.error();
    auto view = test::python_zip_view(app_dir() / "server-data" / "my" / "backups" / backup->made.fileName, true);
    // Entries are named by their path within the server folder. Had the link not been followed,
    // the worlds-only backup would have gone by the default world/ and this entry would be
    // missing.
    EXPECT_NE(std::find(view.names.begin(), view.names.end(), "worlds/main/level.dat"), view.names.end())
        << testing::PrintToString(view.names);
  }
}

// level-name=../A/world: B plays A's world. B is refused while A runs it,
// in the app or outside it, and every backup of B says that world is not
// in it, where B's unused world/ was archived without a word.
TEST_F(RunningInFolder, AServerPlayingAnotherServersWorldByItsLevelNameIsRefusedWhileThatOneRunsIt) {
  register_as("a", "A");
  register_as("b", "B");
  fs::path a = srv / "A", b = srv / "B";
  // No link is involved in this test: B has a real world/ of its own, and only its level-name
  // leads to A. A judgement that looked at B's world/ would find it free and let B start.
  test::write_file(a / "world" / "level.dat", "A's world");
  test::write_file(b / "world" / "level.dat", "B's unused world");
  test::write_file(b / "server.properties", "level-name=../A/world\n");
  std::string java = java_named("java").string();
  {
    // Confined to the block so that this process is gone before the app starts A, which would
    // otherwise be refused because of it.
    test::ServerRun outside(a, {java, "-jar", "server.jar", "nogui", "--lock", (a / "world" / "session.lock").string()});
    ASSERT_TRUE(outside.wait_for_line("ready")) << testing::PrintToString(outside.err_lines());
    EXPECT_EQ(start("b").error(), shared_world_refusal(outside.pid(), "Test A")) << "A's Java outside the app";
  }
  test::write_file(a / "fake-scenario.txt", "lifetime 120\nlock world/session.lock\nboot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "a"));
  ASSERT_TRUE(ready("a"));
  pid_t a_java = test::fake_java_pid(a);
  EXPECT_EQ(start_instance(app, Road::Window, "b").error(), shared_world_refusal(a_java, "Test A"));

  auto server_b = find_instance("b");
  ASSERT_TRUE(server_b);
  // Runs while A is still up: a running A blocks B's start but not B's backup. Both kinds of
  // backup must send the same warning, so the alert count is taken afresh in each turn.
  for (bool worlds_only : {false, true}) {
    SCOPED_TRACE(worlds_only ? "worlds only" : "whole");
    size_t alerts = events.count("server-alert");
    auto backup = back_up_local_server(app, *server_b, "손으로", worlds_only, "백업");
    ASSERT_TRUE(backup) << backup.error();
    ASSERT_TRUE(events.wait("server-alert", R"("serverId":"b")", 10s, alerts + 1));
    auto said = nlohmann::json::parse(events.all("server-alert").back().payload);
    EXPECT_EQ(said["kind"], "백업");
    // Speaks of a world outside the folder, where the linked world of the test before gets the
    // sentence about links that are not followed. The path is quoted as the level-name has it.
    EXPECT_EQ(said["message"], "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 1개를 담지 않았어요: ../A/world");
  }
  ASSERT_TRUE(force_stop_instance(app, "a"));
  ASSERT_TRUE(test::eventually([&] { return !running("a"); }, 15s));
  EXPECT_TRUE(start("b")) << "A stopped, B starts";
}

// stat follows links, so the id of a link is that of the file it leads to. The cases below depend
// on this when they expect a lock outside the folder. If stat fails, the expectation is recorded
// and an id made from a zeroed struct is returned.
platform::FileId id_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return platform::file_id(st);
}

// The files that show a folder in use: its Pumpkin program beneath it and
// nowhere else, whatever the folder holds in its place; the world's lock as
// the server opens it, through a link to another server's world too; and
// no jar, which anything may read.
TEST(ServerPlaces, AreTheFolderItsPumpkinProgramAndItsWorldsLockAsTheServerOpensIt) {
  test::TempDir dir;
  fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "world");
  test::write_file(outside / "shared.jar", "jar");
  test::write_file(outside / "pumpkin", "program");
  test::write_file(outside / "world" / "session.lock", "");
  // Dropping the registered jar leaves the program to be looked for inside the folder, under the
  // name pumpkin.
  auto pumpkin = [](ServerInstance& s) {
    s.core = "Pumpkin";
    s.serverJar.reset();
  };
  struct Case {
    std::string what;
    // Runs after the default folder and its entry are complete, so a case changes only what it is
    // about and may remove or replace the defaults.
    std::function<void(const fs::path&, ServerInstance&)> make;
    std::optional<fs::path> program, lock;  // beneath the folder, or where they lead
  } cases[] = {
      {"a Java server: the world's lock, and no jar", [](const fs::path&, ServerInstance&) {}, std::nullopt,
       "world/session.lock"},
      {"the world that server.properties names",
       [](const fs::path& f, ServerInstance&) {
         // The default world/session.lock stays in place, so an answer that ignored the level-name
         // would give the wrong file and not just nothing.
         test::write_file(f / "server.properties", "level-name=survival\n");
         test::write_file(f / "survival" / "session.lock", "");
       },
       std::nullopt, "survival/session.lock"},
      {"a world in a subfolder",
       [](const fs::path& f, ServerInstance&) {
         test::write_file(f / "server.properties", "level-name=worlds/main\n");
         test::write_file(f / "worlds" / "main" / "session.lock", "");
       },
       std::nullopt, "worlds/main/session.lock"},
      {"the level-name as Java reads it",
       [](const fs::path& f, ServerInstance&) {
         test::write_file(f / "server.properties", "level-name=first\n  level-name = surv\\\n  \\u0069val\n");
         test::write_file(f / "survival" / "session.lock", "");
       },
       std::nullopt, "survival/session.lock"},
      {"a level-name leading out: the world there",
       [](const fs::path& f, ServerInstance&) { test::write_file(f / "server.properties", "level-name=../outside/world\n"); },
       std::nullopt, outside / "world" / "session.lock"},
      {"an absolute level-name",
       [&](const fs::path& f, ServerInstance&) {
         test::write_file(f / "server.properties", "level-name=" + (outside / "world").string() + "\n");
       },
       std::nullopt, outside / "world" / "session.lock"},
      {"a level-name through a link",
       [&](const fs::path& f, ServerInstance&) {
         test::write_file(f / "server.properties", "level-name=linked/world\n");
         fs::create_directory_symlink(outside, f / "linked");
       },
       std::nullopt, outside / "world" / "session.lock"},
      {"a level-name holding a NUL is no world, not the one before the NUL",
       [](const fs::path& f, ServerInstance&) { test::write_file(f / "server.properties", "level-name=world\\u0000x\n"); },
       std::nullopt, std::nullopt},
      {"a level-name longer than any path",
       [](const fs::path& f, ServerInstance&) {
         // Far beyond Linux's limits of 255 bytes for a name and 4096 for a path, so no such
         // folder can be looked up. The expected answer is no lock at all, not a fall back to
         // world/.
         test::write_file(f / "server.properties", "level-name=" + std::string(70000, 'w') + "\n");
       },
       std::nullopt, std::nullopt},
      {"a file where the world should be",
       [](const fs::path& f, ServerInstance&) {
         fs::remove_all(f / "world");
         test::write_file(f / "world", "");
       },
       std::nullopt, std::nullopt},
      {"a FIFO where the world should be",
       [](const fs::path& f, ServerInstance&) {
         fs::remove_all(f / "world");
         // An ASSERT in such a lambda returns from the lambda only; the loop below still calls
         // place_of on the folder as it stands.
         ASSERT_EQ(::mkfifo((f / "world").c_str(), 0644), 0);
       },
       std::nullopt, std::nullopt},
      {"server.properties a link into config/: the world it names",
       [](const fs::path& f, ServerInstance&) {
         test::write_file(f / "config" / "server.properties", "level-name=worlds/main\n");
         fs::create_symlink("config/server.properties", f / "server.properties");
         test::write_file(f / "worlds" / "main" / "session.lock", "");
       },
       std::nullopt, "worlds/main/session.lock"},
      {"server.properties a link to a file beside the folder: the world it names",
       [&](const fs::path& f, ServerInstance&) {
         // The file lies beside the folders of all cases, so its name carries the folder's own:
         // for folder s3 it is s3-shared.properties, which no other case can pick up.
         test::write_file(f.parent_path() / (f.filename().string() + "-shared.properties"), "level-name=worlds/main\n");
         fs::create_symlink("../" + f.filename().string() + "-shared.properties", f / "server.properties");
         test::write_file(f / "worlds" / "main" / "session.lock", "");
       },
       std::nullopt, "worlds/main/session.lock"},
      {"server.properties a link to a FIFO: no wait, the default world",
       [&](const fs::path& f, ServerInstance&) {
         // A blocking open of a FIFO for reading waits until someone opens it for writing, and
         // nobody does here. Code that opened it that way would hang the test instead of failing
         // it.
         ASSERT_EQ(::mkfifo((f / "props-fifo").c_str(), 0644), 0);
         fs::create_symlink("props-fifo", f / "server.properties");
       },
       std::nullopt, "world/session.lock"},
      {"server.properties past 4 MiB: the default world",
       [](const fs::path& f, ServerInstance&) {
         // 5 << 20 is 5,242,880 bytes of filler, past the 4,194,304 of 4 MiB. The level-name
         // stands on the first line and its world exists, so the default world as the answer shows
         // that an oversized file is set aside as a whole, not read up to the limit.
         test::write_file(f / "server.properties", "level-name=survival\n" + std::string(5 << 20, '#'));
         test::write_file(f / "survival" / "session.lock", "");
       },
       std::nullopt, "world/session.lock"},
      {"server.properties a FIFO: no wait for a writer",
       [](const fs::path& f, ServerInstance&) { ASSERT_EQ(::mkfifo((f / "server.properties").c_str(), 0644), 0); },
       std::nullopt, "world/session.lock"},
      {"the lock a link out of the folder: the file the server locks",
       [&](const fs::path& f, ServerInstance&) {
         // The regular lock file made for each case has to go before a link can take its name.
         fs::remove(f / "world" / "session.lock");
         fs::create_symlink(outside / "world" / "session.lock", f / "world" / "session.lock");
       },
       std::nullopt, outside / "world" / "session.lock"},
      {"the lock a FIFO",
       [](const fs::path& f, ServerInstance&) {
         fs::remove(f / "world" / "session.lock");
         ASSERT_EQ(::mkfifo((f / "world" / "session.lock").c_str(), 0644), 0);
       },
       std::nullopt, std::nullopt},
      {"the world a link to another server's: that world's lock",
       [&](const fs::path& f, ServerInstance&) {
         fs::remove_all(f / "world");
         fs::create_directory_symlink("../outside/world", f / "world");
       },
       std::nullopt, outside / "world" / "session.lock"},
      {"the world a link to nothing",
       [&](const fs::path& f, ServerInstance&) {
         fs::remove_all(f / "world");
         // Creating a link does not need its target to exist. With nothing behind it there is no
         // lock file to identify.
         fs::create_directory_symlink(outside / "gone", f / "world");
       },
       std::nullopt, std::nullopt},
      {"Pumpkin: its program",
       [&](const fs::path& f, ServerInstance& s) {
         pumpkin(s);
         test::write_file(f / "pumpkin", "program");
       },
       "pumpkin", "world/session.lock"},
      {"Pumpkin: its program a link out of the folder",
       [&](const fs::path& f, ServerInstance& s) {
         pumpkin(s);
         // id_of would follow this link and find a file, yet no program is expected: one that
         // really lies outside does not show that this folder is in use.
         fs::create_symlink(outside / "pumpkin", f / "pumpkin");
       },
       std::nullopt, "world/session.lock"},
      {"Pumpkin: a program registered outside, which other servers may share",
       [&](const fs::path& f, ServerInstance& s) {
         pumpkin(s);
         // A program does lie in the folder here, but the entry names another one outside, and the
         // expected answer is none rather than the unused one.
         test::write_file(f / "pumpkin", "program");
         s.serverJar = (outside / "pumpkin").string();
       },
       std::nullopt, "world/session.lock"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, s1, s2 and so on, so links and files left by one case cannot
    // reach the next.
    fs::path folder = dir.path() / ("s" + std::to_string(++n));
    fs::create_directories(folder / "world");
    test::write_file(folder / "server.jar", "jar");
    test::write_file(folder / "world" / "session.lock", "");
    ServerInstance s;
    s.id = "s";
    s.path = folder.string();
    s.core = "Paper";
    s.serverJar = (folder / "server.jar").string();
    c.make(folder, s);
    auto place = place_of(s);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->folder, id_of(folder));
    // Joining a path with an absolute one yields the absolute one, so a case can give
    // "world/session.lock" for a file in the folder and outside / "world" / "session.lock" for one
    // beyond it. Files are compared by identity, not by spelling.
    EXPECT_EQ(place->program, c.program ? std::optional(id_of(folder / *c.program)) : std::nullopt);
    EXPECT_EQ(place->world_lock, c.lock ? std::optional(id_of(folder / *c.lock)) : std::nullopt);
  }
  ServerInstance gone;
  gone.path = (dir.path() / "gone").string();
  // A folder that does not exist gives no place at all, which differs from a place with neither
  // program nor lock.
  EXPECT_EQ(place_of(gone), std::nullopt);
}

// Sets no serverJar, so with the core "Pumpkin" the program is looked for inside the folder. If
// there is no place, the expectation fails and an empty one is returned, which lets the calling
// test go on to its own checks.
ServerPlace place_in(const fs::path& folder, const std::string& core = "Paper") {
  ServerInstance s;
  s.id = "s";
  s.path = folder.string();
  s.core = core;
  auto place = place_of(s);
  EXPECT_TRUE(place);
  return place.value_or(ServerPlace{});
}

// On btrfs the lock table names another device than stat gives: the inode
// counts where its holder has that very file open, and only there.
TEST(ServersRunning, ALockOnTheInodeCountsWhereItsHolderHasTheFileOpen) {
  test::TempDir dir, elsewhere;
  fs::path lock = dir.path() / "world" / "session.lock";
  // Has to exist before place_in, because the place keeps the file's identity and not its path.
  test::write_file(lock, "");
  ServerPlace place = place_in(dir.path());
  fs::path java = fs::path(OV_BINARY_DIR) / "holding-java";
  // Both processes work in another folder, so neither can count by where it runs. They are the
  // same program, and only the first opens and locks the file.
  test::ServerRun holder(elsewhere.path(), {java.string(), "--lock", lock.string()});
  test::ServerRun bystander(elsewhere.path(), {java.string()});
  ASSERT_TRUE(holder.wait_for_line("ready") && bystander.wait_for_line("ready"));
  std::vector<pid_t> pids = {holder.pid(), bystander.pid()};

  // Read once both have said they are ready; an earlier reading could miss the lock.
  std::vector<platform::FileLock> locks = platform::file_locks();
  EXPECT_EQ(processes_running({place}, pids, locks, false), (std::map<pid_t, std::string>{{holder.pid(), "s"}}));
  auto held = std::find_if(locks.begin(), locks.end(), [&](const auto& l) { return l.holder == holder.pid(); });
  ASSERT_NE(held, locks.end());
  // Keeps the inode and changes the device: a major number of 8, for instance, becomes 15. A
  // comparison of both numbers would no longer match the place's lock.
  platform::FileId other_device{makedev(major(held->file.device) + 7, 3), held->file.inode};
  // Both processes get the same entry, so the entry itself cannot tell them apart. The bystander
  // is left out because it does not have the file open.
  std::vector<platform::FileLock> renamed = {{holder.pid(), other_device}, {bystander.pid(), other_device}};
  EXPECT_EQ(processes_running({place}, pids, renamed, false), (std::map<pid_t, std::string>{{holder.pid(), "s"}}));
  // The holder still has the file open here, but without an entry in the lock table that counts
  // for nothing.
  EXPECT_EQ(processes_running({place}, pids, {}, false), (std::map<pid_t, std::string>{}));
}

// A Pumpkin server is no Java: its program is the folder's own.
TEST(ServersRunning, APumpkinServerIsKnownByItsProgram) {
  test::TempDir dir, elsewhere;
  auto sleep = test::on_path("sleep");
  ASSERT_TRUE(sleep);
  // What runs does not matter, only that its program file is the one in the folder; sleep serves
  // because it stays alive for a set time. The copy comes before place_in, which can only identify
  // a program that is there.
  fs::copy_file(*sleep, dir.path() / "pumpkin");
  ServerPlace place = place_in(dir.path(), "Pumpkin");
  ASSERT_TRUE(place.program);
  // The working folders are crossed on purpose: the folder's own program runs elsewhere, while a
  // foreign program runs in the folder. Only the first may count, so for something that is no Java
  // the program decides and the working folder does not.
  test::ServerRun pumpkin(elsewhere.path(), {(dir.path() / "pumpkin").string(), "30"});
  test::ServerRun other(dir.path(), {sleep->string(), "30"});
  // Until a newly forked process has executed its program, it still shows that of its parent.
  // sleep prints no line to wait for, so the program itself is polled.
  ASSERT_TRUE(test::eventually([&] { return platform::HeldProcess::open(pumpkin.pid())->program() == place.program; },
                               5s));
  // The lock list is empty, so the match can come only from the program.
  EXPECT_EQ(processes_running({place}, {other.pid(), pumpkin.pid()}, {}, false),
            (std::map<pid_t, std::string>{{pumpkin.pid(), "s"}}));
}

}  // namespace
}  // namespace ov::console
