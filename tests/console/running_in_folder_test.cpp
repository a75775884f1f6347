// Start is refused while a process outside the app runs the server in its
// folder, judged by what the process is and holds, and only then.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>

#include "console/java_processes.hpp"
#include "console/running_in_folder.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "tools/tiny_server.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string refusal(pid_t pid, const std::string& server) {
  return "이 서버가 앱 밖에서 아직 돌고 있어요: " + std::to_string(pid) + "번 프로세스, " + server +
         " (Paper 1.21.1). 같은 폴더에서 하나 더 띄우면 두 프로세스가 한 월드를 함께 써요. 자바 프로세스 화면에서 그 "
         "프로세스를 끝내기로 끝낸 다음 다시 시작해주세요.";
}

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
    test::write_file(mine / "logs" / "latest.log", "[12:00:01] [Server thread/INFO]: Done (0.5s)!\n");
  }
  void register_as(const std::string& id, const std::string& folder) {
    ServerInstance s = test::local_server(srv, folder, "boot\ndone\n");
    s.id = id;
    s.name = "Test " + folder;
    folders.push_back(s.path);
    test::register_servers({s});
  }
  // A copy of the stand-in, so that its program file has the row's name.
  fs::path java_named(const std::string& name) {
    fs::path program = home() / "jdk" / "bin" / name;
    fs::create_directories(program.parent_path());
    std::error_code ec;
    fs::copy_file(fs::path(OV_BINARY_DIR) / "holding-java", program, fs::copy_options::skip_existing, ec);
    return program;
  }
  // Start works: the server runs, and is ended again.
  Result<> start(const std::string& id) {
    size_t stopped = events.count("server-status", R"({"serverId":")" + id + R"(","status":"stopped"})");
    auto started = start_instance(app, Road::Window, id);
    if (!started) return started;
    EXPECT_TRUE(force_stop_instance(app, id));
    EXPECT_TRUE(events.wait("server-status", R"({"serverId":")" + id + R"(","status":"stopped"})", 15s, stopped + 1));
    EXPECT_TRUE(test::eventually([&] { return !running(id); }, 5s));
    return {};
  }
};

TEST_F(RunningInFolder, StartIsRefusedOnlyWhereAProcessRunsAServerInThatVeryFolder) {
  fs::path tmp = fs::temp_directory_path(), lock = mine / "world" / "session.lock";
  std::string java = java_named("java").string();
  test::write_file(mine / "run.sh", "\"" + java + "\" -jar server.jar nogui\necho ended\n");
  struct Row {
    std::string what;
    std::vector<std::string> argv;
    fs::path cwd;
    bool refused;
    std::string ready = "ready";  // the line it prints once it holds what it holds
    std::string also_starts = "";
  } rows[] = {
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
      {"a shell in the folder", {"/bin/sh", "-c", "echo ready $$; read line"}, mine, false},
      {"tail -f in the folder", {test::on_path("tail")->string(), "-f", "logs/latest.log"}, mine, false, "Done ("},
      {"java21 in the folder", {java_named("java21").string(), "-jar", "server.jar", "nogui"}, mine, true},
      {"a Java that renamed itself", {java, "-jar", "server.jar", "nogui", "--rename", "minecraft"}, mine, true},
      {"a Java holding the world's session.lock, working elsewhere", {java, "--lock", lock.string()}, tmp, true},
      // the system lists it as a zombie, yet its other threads run the world
      {"a Java whose first thread ended, the lock held by another",
       {java, "-jar", "server.jar", "nogui", "--lock", lock.string(), "--end-main"}, mine, true},
      {"a Java with the folder's jar open, working elsewhere",
       {java, "-jar", (mine / "server.jar").string(), "--open", (mine / "server.jar").string()}, tmp, true},
      {"a start script whose child is Java", {"/bin/sh", "run.sh"}, mine, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ServerRun run(row.cwd, row.argv);
    ASSERT_EQ(run.spawn_error(), "");
    ASSERT_TRUE(run.wait_for_line(row.ready)) << testing::PrintToString(run.err_lines());
    pid_t pid = 0;
    for (const std::string& line : run.out_lines())
      if (line.starts_with("ready ")) pid = std::stoi(line.substr(6));

    auto started = start("my");
    auto rows_now = list_java_processes(app);
    ASSERT_TRUE(rows_now) << rows_now.error();
    auto left = std::find_if(rows_now->begin(), rows_now->end(), [](const JavaProcess& r) { return r.orphan; });
    if (!row.also_starts.empty()) EXPECT_TRUE(start(row.also_starts)) << "a folder named alike is not this one";
    if (!row.refused) {
      EXPECT_TRUE(started) << started.error();
      EXPECT_EQ(left, rows_now->end()) << left->pid;
      continue;
    }
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), refusal(pid, "Test My Server"));
    // it is listed whatever its name, so that it can be ended there
    ASSERT_NE(left, rows_now->end());
    EXPECT_EQ(left->pid, static_cast<uint32_t>(pid));
    EXPECT_EQ(left->belongsTo, "my");
    ASSERT_TRUE(kill_java_process(app, left->pid));
    EXPECT_TRUE(start("my")) << "ended, the server starts";
  }
}

// Two copies of the app over one folder (two data folders on one host):
// what the one runs is no server of the other's.
TEST_F(RunningInFolder, AServerAnotherCopyOfTheAppRunsIsRefusedThere) {
  ASSERT_TRUE(start_instance(app, Road::Window, "my"));
  ASSERT_TRUE(ready("my"));
  pid_t pid = test::fake_java_pid(mine);
  App other;
  EXPECT_EQ(start_instance(other, Road::Window, "my").error(), refusal(pid, "Test My Server"));
  EXPECT_EQ(start_instance(app, Road::Window, "my").error(), "이 서버는 이미 실행 중이에요.") << "its own is no orphan";
  EXPECT_TRUE(start("lobby"));
}

platform::FileId id_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return platform::file_id(st);
}

// The files that show a folder in use are found beneath it and nowhere else,
// whatever the folder holds in their places.
TEST(ServerPlaces, AreTheFolderItsProgramAndItsWorldsLockBeneathIt) {
  test::TempDir dir;
  fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "world");
  test::write_file(outside / "shared.jar", "jar");
  test::write_file(outside / "world" / "session.lock", "");
  struct Case {
    std::string what;
    std::function<void(const fs::path&, ServerInstance&)> make;
    std::optional<std::string> program, lock;  // beneath the folder
  } cases[] = {
      {"the registered jar and the world's lock", [](const fs::path&, ServerInstance&) {}, "server.jar",
       "world/session.lock"},
      {"the world that server.properties names",
       [](const fs::path& f, ServerInstance&) {
         test::write_file(f / "server.properties", "level-name=survival\n");
         test::write_file(f / "survival" / "session.lock", "");
       },
       "server.jar", "survival/session.lock"},
      {"a level-name leading out is the usual world",
       [](const fs::path& f, ServerInstance&) { test::write_file(f / "server.properties", "level-name=../outside/world\n"); },
       "server.jar", "world/session.lock"},
      {"server.properties a FIFO: no wait for a writer",
       [](const fs::path& f, ServerInstance&) { ASSERT_EQ(::mkfifo((f / "server.properties").c_str(), 0644), 0); },
       "server.jar", "world/session.lock"},
      {"the lock a link out of the folder",
       [&](const fs::path& f, ServerInstance&) {
         fs::remove(f / "world" / "session.lock");
         fs::create_symlink(outside / "world" / "session.lock", f / "world" / "session.lock");
       },
       "server.jar", std::nullopt},
      {"the lock a FIFO",
       [](const fs::path& f, ServerInstance&) {
         fs::remove(f / "world" / "session.lock");
         ASSERT_EQ(::mkfifo((f / "world" / "session.lock").c_str(), 0644), 0);
       },
       "server.jar", std::nullopt},
      {"the world a link out of the folder",
       [&](const fs::path& f, ServerInstance&) {
         fs::remove_all(f / "world");
         fs::create_directory_symlink(outside / "world", f / "world");
       },
       "server.jar", std::nullopt},
      {"the jar a link out of the folder",
       [&](const fs::path& f, ServerInstance&) {
         fs::remove(f / "server.jar");
         fs::create_symlink(outside / "shared.jar", f / "server.jar");
       },
       std::nullopt, "world/session.lock"},
      {"a jar registered outside, which other servers may share",
       [&](const fs::path&, ServerInstance& s) { s.serverJar = (outside / "shared.jar").string(); }, std::nullopt,
       "world/session.lock"},
      {"no jar registered: the one the folder holds",
       [](const fs::path& f, ServerInstance& s) {
         s.serverJar.reset();
         fs::remove(f / "server.jar");
         test::write_file(f / "paper-1.21.4.jar", "jar");
       },
       "paper-1.21.4.jar", "world/session.lock"},
      {"Pumpkin: its program",
       [](const fs::path& f, ServerInstance& s) {
         s.core = "Pumpkin";
         s.serverJar.reset();
         test::write_file(f / "pumpkin", "program");
       },
       "pumpkin", "world/session.lock"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
    EXPECT_EQ(place->program, c.program ? std::optional(id_of(folder / *c.program)) : std::nullopt);
    EXPECT_EQ(place->world_lock, c.lock ? std::optional(id_of(folder / *c.lock)) : std::nullopt);
  }
  ServerInstance gone;
  gone.path = (dir.path() / "gone").string();
  EXPECT_EQ(place_of(gone), std::nullopt);
}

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
  test::write_file(lock, "");
  ServerPlace place = place_in(dir.path());
  fs::path java = fs::path(OV_BINARY_DIR) / "holding-java";
  test::ServerRun holder(elsewhere.path(), {java.string(), "--lock", lock.string()});
  test::ServerRun bystander(elsewhere.path(), {java.string()});
  ASSERT_TRUE(holder.wait_for_line("ready") && bystander.wait_for_line("ready"));
  std::vector<pid_t> pids = {holder.pid(), bystander.pid()};

  std::vector<platform::FileLock> locks = platform::file_locks();
  EXPECT_EQ(processes_running({place}, pids, locks, false), (std::map<pid_t, std::string>{{holder.pid(), "s"}}));
  auto held = std::find_if(locks.begin(), locks.end(), [&](const auto& l) { return l.holder == holder.pid(); });
  ASSERT_NE(held, locks.end());
  platform::FileId other_device{makedev(major(held->file.device) + 7, 3), held->file.inode};
  std::vector<platform::FileLock> renamed = {{holder.pid(), other_device}, {bystander.pid(), other_device}};
  EXPECT_EQ(processes_running({place}, pids, renamed, false), (std::map<pid_t, std::string>{{holder.pid(), "s"}}));
  EXPECT_EQ(processes_running({place}, pids, {}, false), (std::map<pid_t, std::string>{}));
}

// A Pumpkin server is no Java: its program is the folder's own.
TEST(ServersRunning, APumpkinServerIsKnownByItsProgram) {
  test::TempDir dir, elsewhere;
  auto sleep = test::on_path("sleep");
  ASSERT_TRUE(sleep);
  fs::copy_file(*sleep, dir.path() / "pumpkin");
  ServerPlace place = place_in(dir.path(), "Pumpkin");
  ASSERT_TRUE(place.program);
  test::ServerRun pumpkin(elsewhere.path(), {(dir.path() / "pumpkin").string(), "30"});
  test::ServerRun other(dir.path(), {sleep->string(), "30"});
  ASSERT_TRUE(test::eventually([&] { return platform::HeldProcess::open(pumpkin.pid())->program() == place.program; },
                               5s));
  EXPECT_EQ(processes_running({place}, {other.pid(), pumpkin.pid()}, {}, false),
            (std::map<pid_t, std::string>{{pumpkin.pid(), "s"}}));
}

}  // namespace
}  // namespace ov::console
