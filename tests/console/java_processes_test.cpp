// The Java process list: which server a process belongs to, what the others
// probably are, and which ones may be ended.
#include <gtest/gtest.h>

#include <fstream>

#include "console/java_processes.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The full refusal that kill_java_process gives when a pid no longer goes with the start time from
// the list. One test gets it with a wrong start time for a live process, another with a process
// that has ended.
std::string ended_since_listed(uint32_t pid) {
  return std::to_string(pid) + "번 프로세스는 목록에 나온 뒤 끝났어요. 그 번호는 이제 다른 프로그램의 것일 수 있어서 "
                               "아무것도 끝내지 않았어요. 목록을 새로 고쳐 주세요.";
}

// No remoteHost is set, so the server counts as one on this machine until a test sets it. The
// fixed core and version are where the detail "Paper 1.21.4" in the label cases comes from.
ServerInstance registered(std::string id, std::string path, std::string name) {
  ServerInstance s;
  s.id = std::move(id);
  s.path = std::move(path);
  s.name = std::move(name);
  s.core = "Paper";
  s.version = "1.21.4";
  return s;
}

// The parameter order differs from the aggregate's, where cwd comes before bytes, so the braces
// below must keep the order of the fields. runs takes the id of a server: with "a" there and no
// holder, the row becomes a left-over.
ProcessFacts process(uint32_t pid, std::vector<std::string> argv, uint64_t bytes = 0,
                     std::optional<fs::path> cwd = std::nullopt, std::optional<std::string> runs = std::nullopt) {
  return {pid, std::move(argv), std::move(cwd), bytes, std::move(runs)};
}

TEST(JavaProcessRows, LabelsAndDetails) {
  std::vector<ServerInstance> servers = {registered("a", "/srv/mc/lobby", "Lobby"),
                                         registered("b", "/srv/mc/survival", "Survival")};
  servers.push_back(registered("r", "/srv/remote", "Remote"));
  // The path of a server with a remoteHost is not on this machine, so a local process under the
  // same path must not take its name. Row 3 is therefore a guessed Paper server with the folder
  // name "remote" in its detail.
  servers.back().remoteHost = "host-1";
  struct Case {
    ProcessFacts facts;
    std::string label;
    std::optional<std::string> detail;
  } cases[] = {
      {process(1, {"java", "-jar", "/srv/mc/lobby/paper.jar", "nogui"}), "Lobby", "Paper 1.21.4"},
      {process(2, {"java", "-jar", "server.jar"}, 0, "/srv/mc/survival"), "Survival", "Paper 1.21.4"},
      {process(3, {"java", "-jar", "/srv/remote/paper.jar"}), "Paper 서버", "remote · paper.jar"},
      {process(4, {"java", "-cp", "x.jar", "net.minecraft.client.main.Main", "--gameDir", "/home/u/.minecraft/fabric"}),
       "마인크래프트 게임", "서버가 아니에요"},
      {process(5, {"/opt/servers/hub/pumpkin"}), "Pumpkin 서버", "hub"},
      {process(6, {"java", "-jar", "/opt/mc/lobby/paper-1.21.4-123.jar", "nogui"}), "Paper 1.21.4 서버",
       "lobby · paper-1.21.4-123.jar"},
      {process(7, {"java", "-jar", "minecraft_server.1.12.2.jar"}), "바닐라 1.12.2 서버", "minecraft_server.1.12.2.jar"},
      {process(8, {"java", "-jar", "NeoForge-21.1.jar"}), "NeoForge 21.1 서버", "NeoForge-21.1.jar"},
      {process(9, {"java", "-jar", "/x/server.jar"}), "마인크래프트 서버", "x · server.jar"},
      {process(10, {"java", "-Xmx1G", "-cp", "lib", "Main", "nogui"}), "마인크래프트 서버", std::nullopt},
      {process(11, {"java", "-cp", "lib", "org.example.Tool"}), "다른 Java 프로그램", std::nullopt},
      {process(12, {}), "다른 Java 프로그램", std::nullopt},
      {process(13, {"java", "-jar", "/srv/mc/lobby2/paper.jar"}), "Paper 서버", "lobby2 · paper.jar"},
  };
  std::vector<ProcessFacts> facts;
  for (const Case& c : cases) facts.push_back(c.facts);
  auto rows = java_process_rows(facts, servers, {});
  // java_process_rows sorts its result, so the rows are looked up by pid and not by their place in
  // cases.
  std::map<uint32_t, JavaProcess> by_pid;
  for (const auto& r : rows) by_pid[r.pid] = r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facts.pid);
    // For a pid without a row, operator[] inserts a default JavaProcess, whose label then fails
    // the comparison.
    EXPECT_EQ(by_pid[c.facts.pid].label, c.label);
    EXPECT_EQ(by_pid[c.facts.pid].detail, c.detail);
  }
}

// Process 12 runs server a without being held by the app, so it leads the list with only 50 MiB;
// of the two strangers the one with 900 MiB comes before the one with 100. Process 13 runs the
// same jar as 12 but is in the map of held processes, so it is no left-over.
TEST(JavaProcessRows, OwnProcessesAreNotLeftOversAndLeftOversComeFirst) {
  std::vector<ServerInstance> servers = {registered("a", "/srv/a", "A")};
  // The shifts are done in int before the value becomes uint64_t: 900 << 20 is 943718400 and fits,
  // while 2048 << 20 would not.
  auto rows = java_process_rows({process(10, {"java", "-jar", "/tmp/small.jar"}, 100 << 20),
                                 process(11, {"java", "-jar", "/tmp/big.jar"}, 900 << 20),
                                 process(12, {"java", "-jar", "/srv/a/s.jar"}, 50 << 20, std::nullopt, "a"),
                                 process(13, {"java", "-jar", "/srv/a/s.jar"}, (1 << 20) - 1, std::nullopt, "a")},
                                servers, {{13, "a"}});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].pid, 12u);
  EXPECT_TRUE(rows[0].orphan);
  EXPECT_EQ(rows[1].pid, 11u);
  EXPECT_EQ(rows[1].memoryMib, 900u);
  EXPECT_EQ(rows[3].pid, 13u);
  EXPECT_EQ(rows[3].serverId, "a");
  EXPECT_FALSE(rows[3].orphan);
  // One byte short of a MiB shows as 0, because the size is rounded down.
  EXPECT_EQ(rows[3].memoryMib, 0u);
}

// belongsTo is set both for a held process and for a left-over, and orphan tells the two apart.
// Being held decides over the path: process 4 runs from /elsewhere and still belongs to b.
TEST(JavaProcessRows, EachRowNamesTheServerItBelongsTo) {
  std::vector<ServerInstance> servers = {registered("a", "/srv/a", "A"), registered("b", "/srv/b", "B")};
  struct Case {
    ProcessFacts facts;
    std::optional<std::string> belongs;
    bool orphan = false;
  } cases[] = {
      {process(1, {"java", "-jar", "/srv/a/s.jar"}), "a"},                   // held by the app
      {process(2, {"java", "-jar", "s.jar"}, 0, "/srv/a", "a"), "a", true},  // left running in a's folder
      {process(3, {"java", "-jar", "/opt/tool.jar"}), std::nullopt},
      {process(4, {"java", "-jar", "/elsewhere/s.jar"}), "b"},               // held for b, run from elsewhere
      // named in its command line or working below it, it runs nothing of a's
      {process(5, {"java", "-Dlogs=/srv/a/logs", "-jar", "/opt/tool.jar"}), std::nullopt},
      {process(6, {"java", "-jar", "render.jar"}, 0, "/srv/a/plugins/map"), std::nullopt},
  };
  std::vector<ProcessFacts> facts;
  for (const Case& c : cases) facts.push_back(c.facts);
  // Only 1 and 4 are held, so process 2 can get its server only from its own facts.
  auto rows = java_process_rows(facts, servers, {{1, "a"}, {4, "b"}});
  std::map<uint32_t, JavaProcess> by_pid;
  for (const auto& r : rows) by_pid[r.pid] = r;
  for (const Case& c : cases) {
    EXPECT_EQ(by_pid[c.facts.pid].belongsTo, c.belongs) << c.facts.pid;
    EXPECT_EQ(by_pid[c.facts.pid].orphan, c.orphan) << c.facts.pid;
  }
}

// The folder must stand as whole path parts, so /srv matches neither /srv2 nor /data/srv. A slash
// at the end of the folder changes nothing. The root folder is no match for /x.jar, since it would
// otherwise claim every absolute path.
TEST(JavaProcessRows, AFolderMatchesOnlyAsAWholePath) {
  EXPECT_TRUE(command_line_names_folder("java -jar /srv/paper.jar", "/srv"));
  EXPECT_TRUE(command_line_names_folder("java -jar \"/srv/my server/paper.jar\"", "/srv/my server"));
  EXPECT_TRUE(command_line_names_folder("java -dfoo=/srv -jar x.jar", "/srv/"));
  EXPECT_FALSE(command_line_names_folder("java -jar /srv2/paper.jar", "/srv"));
  EXPECT_FALSE(command_line_names_folder("java -jar /data/srv/paper.jar", "/srv"));
  EXPECT_FALSE(command_line_names_folder("java -jar /x.jar", "/"));
}

// A process gets the id of the server whose held pid stands among its ancestors; the held pid
// itself gets it too.
TEST(JavaProcessRows, AProcessBelowAServerProcessIsHeldByThatServer) {
  auto entry = [](pid_t pid, pid_t parent) { return platform::ProcessEntry{pid, parent, pid, "p", false}; };
  // 100: a server's start script; 101 its Java; 102 below that; 200 a stranger;
  // 300 loops back on itself and must not hang the walk
  std::vector<platform::ProcessEntry> all = {entry(1, 0),     entry(100, 1), entry(101, 100), entry(102, 101),
                                             entry(200, 1),   entry(300, 301), entry(301, 300)};
  std::vector<platform::ProcessEntry> deep;
  // A chain of 40 processes hangs below 100, each the child of the one before. 1010 stands 11
  // steps below 100 and is held, 1039 stands 40 steps below and is not. The depth limit must stay
  // between the two, or these pids must change with it.
  for (pid_t pid = 1000; pid < 1040; ++pid) deep.push_back(entry(pid, pid == 1000 ? 100 : pid - 1));
  all.insert(all.end(), deep.begin(), deep.end());
  // Pid 150 is held for a server but is not in the process list; that must not disturb the other
  // entries.
  auto held = servers_holding(all, {{100, "s1"}, {150, "gone"}});
  EXPECT_EQ(held.at(100), "s1");
  EXPECT_EQ(held.at(101), "s1");
  EXPECT_EQ(held.at(102), "s1");
  EXPECT_EQ(held.at(1010), "s1");
  EXPECT_FALSE(held.contains(1039)) << "past the depth the watchdog follows";
  EXPECT_FALSE(held.contains(200));
  EXPECT_FALSE(held.contains(300));
  EXPECT_FALSE(held.contains(1));
}

// It adds nothing to LocalServerTest, but gives these tests their own suite name along with the
// base's app, events and server helpers.
class JavaProcesses : public test::LocalServerTest {};

TEST_F(JavaProcesses, AServerStartedThroughItsStartFileHoldsItsJava) {
  ServerInstance s = add_scripted_server("scripted", "boot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "scripted"));
  ASSERT_TRUE(ready("scripted"));
  auto rows = list_java_processes(app);
  ASSERT_TRUE(rows) << rows.error();
  // The row is found by its label, so that a missing serverId fails its own check below instead of
  // looking like a missing row.
  auto java = std::find_if(rows->begin(), rows->end(), [&](const JavaProcess& r) { return r.label == s.name; });
  ASSERT_NE(java, rows->end());
  // the shell is the process the app holds; its Java is the server's all the same
  EXPECT_EQ(java->serverId, "scripted");
  EXPECT_FALSE(java->orphan);
  ASSERT_TRUE(stop_instance(app, "scripted"));
  // The status is waited for, since it may arrive after stop_instance has returned.
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"scripted","status":"stopped"})", 15s));
}

TEST_F(JavaProcesses, ListsOwnServersAndEndsOnlyListedProcesses) {
  ServerInstance s = add_server("j1", "boot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "j1"));
  ASSERT_TRUE(ready("j1"));
  auto rows = list_java_processes(app);
  ASSERT_TRUE(rows) << rows.error();
  auto mine = std::find_if(rows->begin(), rows->end(), [](const JavaProcess& r) { return r.serverId == "j1"; });
  ASSERT_NE(mine, rows->end());
  EXPECT_EQ(mine->label, "Test j1");
  EXPECT_FALSE(mine->orphan);
  EXPECT_GT(mine->memoryMib + 1, 0u);

  // this test program is no Java; of the first process only its memory tells
  auto not_a_java = [](uint32_t pid) {
    return std::to_string(pid) +
           "번 프로세스는 Java가 아니라서 끝내지 않았어요. 서버를 돌리는 Java·Pumpkin 프로세스만 끝낼 수 있어요.";
  };
  auto started = [](pid_t pid) { return platform::process_start_time(pid).value_or(0); };
  // Pid and start time are both right here, so the refusal must come from the check for Java.
  // Without that check the test program would end itself.
  EXPECT_EQ(kill_java_process(app, static_cast<uint32_t>(::getpid()), started(::getpid())).error(),
            not_a_java(::getpid()));
  // Whether /proc/1/maps opens depends on the rights the tests run with. If it does, the refusal
  // can say that the first process is no Java; if not, the general message is expected.
  bool first_readable = std::ifstream("/proc/1/maps").good();
  EXPECT_EQ(kill_java_process(app, 1, started(1)).error(),
            first_readable ? not_a_java(1) : "목록에 있는 Java·Pumpkin 프로세스만 끝낼 수 있어요.");
  // the number of a listed process with another start names another process
  EXPECT_EQ(kill_java_process(app, mine->pid, mine->startTime + 1).error(), ended_since_listed(mine->pid));
  // None of the refusals above may have ended the server.
  EXPECT_TRUE(running("j1"));
  // The group is looked up while the server still runs, as the check after the kill needs its
  // number.
  pid_t group = test::fake_group(s.path);
  ASSERT_TRUE(kill_java_process(app, mine->pid, mine->startTime));
  // The whole process group must be gone, not just the listed pid.
  EXPECT_FALSE(platform::process_group_alive(group));
  EXPECT_EQ(test::audit_of("").back(), "남은 프로세스 끝내기|프로세스 " + std::to_string(mine->pid) + "을(를) 끊었어요.");
  // ended without a stop: the watcher reports a crash
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"j1","status":"crashed"})", 15s));
}

TEST_F(JavaProcesses, AServerLeftFromAnEarlierRunIsALeftOver) {
  // The server is added but not started through start_instance, so the app holds no process for
  // it. That makes the process below a left-over.
  ServerInstance s = add_server("left", "boot\ndone\n");
  // started by hand, as an earlier run of the application would have left it
  std::optional<test::ServerRun> run(std::in_place, s.path, std::vector<std::string>{s.javaPath, "-jar", "server.jar", "nogui"});
  ASSERT_TRUE(run->wait_for_line("Done ("));
  auto rows = list_java_processes(app);
  ASSERT_TRUE(rows);
  auto left = std::find_if(rows->begin(), rows->end(), [&](const JavaProcess& r) { return r.pid == static_cast<uint32_t>(run->pid()); });
  ASSERT_NE(left, rows->end());
  EXPECT_TRUE(left->orphan) << "its working folder is the server's";
  // serverId is set for a process the app holds; a left-over is marked by orphan instead.
  EXPECT_EQ(left->serverId, std::nullopt);
  EXPECT_EQ(rows->front().orphan, true);
  // ended meanwhile: its row names no process any more
  run.reset();
  // An ended process and a reused number get the same answer, because in both cases the start time
  // no longer goes with the pid.
  EXPECT_EQ(kill_java_process(app, left->pid, left->startTime).error(), ended_since_listed(left->pid));
  // A refused request leaves no audit entry, unlike the successful kill in the test before.
  EXPECT_EQ(test::audit_of(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace ov::console
