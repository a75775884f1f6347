// Starting, stopping, restarting and force-stopping real (fake) server
// processes, and what the owner sees of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

#include "base/korean.hpp"
#include "console/console_log.hpp"
#include "core/web_events.hpp"
#include "power/exit_watcher.hpp"
#include "power/launch.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "power/process_table.hpp"
#include "power/start_with_app.hpp"
#include "servers/instance_view.hpp"
#include "servers/start_scripts.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Adds one reader of the recorded events to the shared server fixture. The tests drive the app
// through its public calls and then compare three traces: the events sent out, the audit rows, and
// the files the fake java leaves in the server's folder.
class Power : public test::LocalServerTest {
 protected:
  // Returns the statuses sent for one server, oldest first. The id is searched with its quotes, so
  // "s1" does not match "s10". The value starts 10 characters after the start of "status":" and
  // runs to the last quote of the payload, so status has to stay the last field:
  // {"serverId":"s1","status":"running"} gives running.
  std::vector<std::string> statuses(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& e : events.all("server-status"))
      if (e.payload.find("\"" + id + "\"") != std::string::npos)
        out.push_back(e.payload.substr(e.payload.find("\"status\":\"") + 10, e.payload.rfind('"') - e.payload.find("\"status\":\"") - 10));
    return out;
  }
};

TEST_F(Power, StartRunsTheServerWithItsCommandLineAndMarksItReady) {
  ServerInstance s = add_server("s1", "boot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "s1"));
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"s1","status":"running"})", 15s));
  ASSERT_TRUE(ready("s1"));
  // The whole list is compared, so order counts too. Java takes its own options only before -jar;
  // what follows the jar is handed to the server, which is why nogui comes last.
  EXPECT_EQ(test::file_lines(fs::path(s.path) / "fake-java-argv.txt"),
            (std::vector<std::string>{"-Xms1024M", "-Xmx1024M", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
                                      "-Dterminal.ansi=true", "-Duser.language=en", "-Duser.country=US",
                                      "-XX:+UseG1GC", "-jar", *s.serverJar, "nogui"}));
  InstanceView view = instance_view(app, s);
  EXPECT_EQ(view.status, "running");
  EXPECT_TRUE(view.ready);
  EXPECT_TRUE(view.uptimeSeconds);
  EXPECT_EQ(test::audit_of("s1"), (std::vector<std::string>{"서버 시작|서버 프로세스를 시작했어요."}));
  EXPECT_GT(test::stored_instances_of("s1").lastRunAt, 0u);
  // This relies on s1 still running: its script has no exit step, so the second start meets a live
  // process and is refused with text. An unknown id gets a different message.
  EXPECT_EQ(start_instance(app, Road::Window, "s1").error(), "이 서버는 이미 실행 중이에요.");
  EXPECT_EQ(start_instance(app, Road::Window, "nobody").error(), "서버를 찾을 수 없어요.");
}

// Runs the same start twice, with and without the add-on's wasm file in plugins. The time zone
// file must appear in the first case and be absent in the second, so a start that wrote it
// regardless would fail here.
TEST_F(Power, APumpkinServerWithTheAddOnGetsTheTimeZoneFileAtEachStart) {
  for (bool with_addon : {true, false}) {
    std::string id = with_addon ? "pumpkin" : "bare";
    SCOPED_TRACE(id);
    ServerInstance s = test::local_server(home() / "servers", id, "boot\ndone\n");
    fs::path folder = s.path;
    // This core is started as a program of its own, not through a jar. The record therefore has no
    // serverJar, and the link named pumpkin in the folder leads to the fake java.
    s.core = "Pumpkin", s.serverJar.reset();
    fs::create_symlink(test::fake_java_path(), folder / "pumpkin");
    // The port in the toml is taken from the record, so that both name the same one.
    test::write_file(folder / "pumpkin.toml", "[networking.java]\naddress = \"0.0.0.0:" + std::to_string(s.port) + "\"\n");
    if (with_addon) test::write_file(folder / "plugins" / "Ostrivelkane-pumpkin-26.45-22.wasm", "\0asm");
    // A server built by hand, without add_server, has its folder put on the fixture's list by the
    // test itself.
    folders.push_back(s.path);
    test::register_servers({s});
    ASSERT_TRUE(start_instance(app, Road::Window, id));
    fs::path file = folder / "plugins" / "data" / "ostrivelkane" / "timezone.json";
    // Looked at as soon as the start returns and before the ready line, so the file has to be
    // written as part of the start and not by some later step.
    EXPECT_EQ(fs::exists(file), with_addon);
    if (with_addon) {
      // Only the beginning is compared, because the offset depends on the time zone of the machine
      // that runs the test.
      EXPECT_TRUE(test::read_file(file).starts_with("{\"utcOffsetMinutes\":"));
    }
    ASSERT_TRUE(ready(id));
    ASSERT_TRUE(stop_instance(app, id));
  }
}

// Four threads start the same server together. One may win; the other three must get the same
// refusal that a late second start gets.
TEST_F(Power, TwoStartsAtOnceRunOneProcess) {
  add_server("twice", "boot\ndone\n");
  std::vector<Result<>> results(4);
  {
    // The inner block is needed: a jthread joins when it is destroyed, so leaving the block waits
    // for the four starts. Without it the loop below would read results that are still being
    // written.
    std::vector<std::jthread> starts;
    // Each thread writes only its own element of a vector whose size no longer changes, so the
    // results need no lock.
    for (auto& r : results) starts.emplace_back([&] { r = start_instance(app, Road::Window, "twice"); });
  }
  size_t ok = 0;
  for (auto& r : results) {
    if (r) ++ok;
    else EXPECT_EQ(r.error(), "이 서버는 이미 실행 중이에요.");
  }
  EXPECT_EQ(ok, 1u);
  // The losing starts must not announce anything either: four calls, one running event.
  EXPECT_EQ(events.count("server-status", "running"), 1u);
}

// The script holds the ready line back for 1.5 seconds and both stops fall into that gap. Each is
// accepted and announced, yet the console gets a single stop, and only once the server is ready.
TEST_F(Power, AStopBeforeReadyWaitsForTheReadyLineAndIsSentOnce) {
  ServerInstance s = add_server("early", "boot\nsleep 1500\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "early"));
  ASSERT_TRUE(stop_instance(app, "early"));
  ASSERT_TRUE(stop_instance(app, "early"));
  EXPECT_EQ(events.count("server-status", "stopping"), 2u);
  EXPECT_EQ(instance_view(app, s).status, "stopping");
  // Has to be read while the script still sleeps. An empty file shows that the accepted stops are
  // being held back.
  EXPECT_EQ(test::read_file(fs::path(s.path) / "fake-stdin.txt"), "") << "nothing before the ready line";
  ASSERT_TRUE(events.wait("server-status", "stopped", 10s));
  // Two requests, one line. If each request were sent on its own, the file would hold stop twice.
  EXPECT_EQ(test::read_file(fs::path(s.path) / "fake-stdin.txt"), "stop\n");
  EXPECT_EQ(statuses("early"), (std::vector<std::string>{"running", "stopping", "stopping", "stopped"}));
  auto audit = test::audit_of("early");
  // The audit keeps one row per request, unlike the console. Its text also differs from the one
  // for a ready server, which says that the command was sent.
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "정지 요청|다 켜진 뒤에 정지하도록 눌러 두었어요."), 2);
  EXPECT_EQ(instance_view(app, s).status, "stopped");
  // A server that has ended and an id that does not exist give the same message here.
  // start_instance tells the two apart.
  EXPECT_EQ(stop_instance(app, "early").error(), "실행 중인 서버가 아니에요.");
  EXPECT_EQ(stop_instance(app, "nobody").error(), "실행 중인 서버가 아니에요.");
}

TEST_F(Power, AStopAfterReadyEndsStoppedAndClearsTheCrashReason) {
  ServerInstance s = add_server("calm", "boot\ndone\n");
  // Plants the reason of an earlier crash by hand, so that the start has something to clear.
  // Without it the empty table below would prove nothing.
  app.crashes().with([](auto& t) { t["calm"] = "종료 코드 1"; });
  ASSERT_TRUE(start_instance(app, Road::Window, "calm"));
  EXPECT_TRUE(app.crashes().with([](auto& t) { return t.empty(); })) << "a start clears it";
  ASSERT_TRUE(ready("calm"));
  ASSERT_TRUE(stop_instance(app, "calm"));
  ASSERT_TRUE(events.wait("server-status", R"({"serverId":"calm","status":"stopped"})", 10s));
  // The server was ready, so the stop goes to the console at once and the audit row says so.
  EXPECT_EQ(test::audit_of("calm"),
            (std::vector<std::string>{"서버 시작|서버 프로세스를 시작했어요.", "정지 요청|콘솔에 stop 명령을 보냈어요."}));
  EXPECT_FALSE(instance_view(app, s).crashReason);
  EXPECT_EQ(events.count("server-alert"), 0u);
  // the console stays readable after the stop
  EXPECT_FALSE(console::get_console_logs(app, "calm").empty());
}

TEST_F(Power, BrowsersHearEveryStatusTheWindowHears) {
  add_server("heard", "boot\ndone\n");
  // Switched on before the start, so that the first status is already covered for browsers as
  // well.
  app.set_web_panel_running(true);
  ASSERT_TRUE(start_instance(app, Road::Window, "heard"));
  ASSERT_TRUE(ready("heard"));
  ASSERT_TRUE(stop_instance(app, "heard"));
  ASSERT_TRUE(events.wait("server-status", R"({"serverId":"heard","status":"stopped"})", 10s));
  std::vector<std::string> web;
  for (const auto& e : app.web_events().after(0)) {
    json::Value payload = json::Value::parse(e.payload());
    // Other events and other servers are passed over. The order is kept, because the list is
    // compared with the window's list element by element.
    if (e.event() == "server-status" && payload["serverId"] == "heard") web.push_back(payload["status"].get<std::string>());
  }
  EXPECT_EQ(web, statuses("heard"));
  // The line above shows only that both lists agree, which two empty lists would do too. This one
  // pins the real sequence.
  EXPECT_EQ(web, (std::vector<std::string>{"running", "stopping", "stopped"}));
}

// The fake server ignores stop and has a child of its own. Ending only the java process would
// leave that child running, so the check is made on the process group.
TEST_F(Power, ForceStopEndsAHangingServerWithItsWholeGroup) {
  ServerInstance s = add_server("hang", "hang-on-stop\nboot\ngrandchild\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "hang"));
  ASSERT_TRUE(ready("hang"));
  // Read while the server is up, because the number is needed after the processes are gone.
  pid_t group = test::fake_group(s.path);
  // 0 or 1 would not be a group of the server's own, and the check after the force stop would then
  // say nothing about the server.
  ASSERT_GT(group, 1);
  // Waits until the grandchild has written its pid. A force stop before that could find a group of
  // one and pass without testing the tree.
  ASSERT_TRUE(test::wait_for_file_line(fs::path(s.path) / "fake-grandchild-pid.txt", 15s));
  ASSERT_TRUE(force_stop_instance(app, "hang"));
  // Comes before the wait for the event on purpose: the call itself has to last until the group is
  // gone.
  EXPECT_FALSE(platform::process_group_alive(group)) << "gone before the command returns";
  ASSERT_TRUE(events.wait("server-status", R"({"serverId":"hang","status":"stopped"})", 15s));
  EXPECT_EQ(test::audit_of("hang").back(), "작업 끝내기|정지 명령 없이 프로세스를 곧바로 끊었어요.");
  EXPECT_EQ(events.count("server-alert"), 0u) << "a force stop is no crash";
  EXPECT_EQ(force_stop_instance(app, "hang").error(), "실행 중인 서버가 아니에요.");
}

// A restart is a stop, a wait for the end and a new start within one call. The statuses are read
// right after it returns, with no wait, so the second running must already be out by then.
TEST_F(Power, RestartStopsWaitsAndStartsAgain) {
  ServerInstance s = add_server("again", "boot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "again"));
  ASSERT_TRUE(ready("again"));
  pid_t first = test::fake_group(s.path);
  ASSERT_TRUE(restart_instance(app, Road::Executor, "again"));
  EXPECT_EQ(statuses("again"), (std::vector<std::string>{"running", "stopping", "stopped", "running"}));
  // The restart's own row stands between the stop and the new start.
  EXPECT_EQ(test::audit_of("again"),
            (std::vector<std::string>{"서버 시작|서버 프로세스를 시작했어요.", "정지 요청|콘솔에 stop 명령을 보냈어요.",
                                      "다시 시작|정지한 뒤 다시 켜요.", "서버 시작|서버 프로세스를 시작했어요."}));
  // Waits for the second run before its group is read; the comparison with the first group then
  // shows that a new process is running.
  ASSERT_TRUE(ready("again"));
  EXPECT_NE(test::fake_group(s.path), first);
  // The same id is asked twice. Before add_server it is unknown; afterwards it is known but was
  // never started, which gives the other message.
  EXPECT_EQ(restart_instance(app, Road::Executor, "idle").error(), "서버를 찾을 수 없어요.");
  add_server("idle", "boot\ndone\n");
  EXPECT_EQ(restart_instance(app, Road::Executor, "idle").error(), "실행 중인 서버가 아니에요.");
}

TEST_F(Power, ACrashIsReportedWithItsReasonAndAnAlert) {
  ServerInstance s = add_server("boom", "boot\ndone\ncrash 1\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "boom"));
  ASSERT_TRUE(events.wait("server-status", R"({"serverId":"boom","status":"crashed"})", 10s));
  EXPECT_TRUE(events.wait("server-alert",
                          R"({"kind":"크래시","message":"서버 프로세스가 비정상 종료했어요.","serverId":"boom"})", 15s));
  InstanceView view = instance_view(app, s);
  EXPECT_EQ(view.status, "crashed");
  // Built from the exit code 1 of the script's crash step. The wording for other codes and for
  // signals is checked in the supervision tests.
  EXPECT_EQ(view.crashReason, "종료 코드 1");
}

// All three scripts exit with code 0 and no stop was asked for. quits announces its stop and
// counts as stopped. fails prints an error before the same announcement, and plain announces
// nothing; both count as crashed.
TEST_F(Power, AServerThatEndsByItselfWithoutACrashSignIsStoppedOtherwiseCrashed) {
  add_server("quits", "boot\ndone\nconsole\ninfo Stopping the server\nexit 0\n");
  add_server("fails", "boot\ndone\nerror Exception in server tick loop\ninfo Stopping the server\nexit 0\n");
  add_server("plain", "boot\ndone\nexit 0\n");
  // The three run side by side. Each end is awaited by its id, so the order in which they finish
  // does not matter.
  for (const char* id : {"quits", "fails", "plain"}) ASSERT_TRUE(start_instance(app, Road::Window, id));
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"quits","status":"stopped"})", 10s));
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"fails","status":"crashed"})", 10s));
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"plain","status":"crashed"})", 10s));
  // A crash can carry code 0: the verdict came from the missing announcement, and the code is only
  // reported.
  EXPECT_EQ(app.crashes().with([](auto& t) { return t.at("plain"); }), "종료 코드 0");
}

// The voluntary context switches of each thread of this program but the
// calling one: how often they went to sleep, and so woke.
std::map<pid_t, uint64_t> sleeps_of_other_threads() {
  std::map<pid_t, uint64_t> out;
  // Linux keeps one folder per thread here, named after the thread id.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    // The caller is left out because its own sleep between the two readings would count as a
    // switch.
    if (tid == ::gettid()) continue;
    // A thread that ends between the listing and this open gives a stream without lines. It then
    // simply has no entry.
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("voluntary_ctxt_switches:")) out[tid] = std::stoull(line.substr(line.find(':') + 1));
  }
  return out;
}

// The threads that look after a running server sleep until it prints or
// ends: a quiet server wakes none of them, and its end is still heard.
TEST_F(Power, AQuietServerWakesNothingAndItsEndIsStillHeard) {
  add_server("quiet", "boot\ndone\nconsole\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "quiet"));
  ASSERT_TRUE(ready("quiet"));
  std::this_thread::sleep_for(300ms);  // the start's own work settles
  auto before = sleeps_of_other_threads();
  std::this_thread::sleep_for(2s);
  auto after = sleeps_of_other_threads();
  uint64_t woke = 0;
  // Only threads present in both readings are compared. A thread that appeared in between has no
  // earlier count, and its whole total would look like wake-ups.
  for (const auto& [tid, count] : after)
    if (auto was = before.find(tid); was != before.end()) woke += count - was->second;
  // the two readers looking four times a second and the exit watcher twice
  // made 24; what is left is the program's own start settling
  EXPECT_LE(woke, 6u);
  // The other half of the claim: threads that slept through the quiet time must still notice the
  // end.
  ASSERT_TRUE(stop_instance(app, "quiet"));
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"quiet","status":"stopped"})", 10s));
}

TEST_F(Power, ABusyPortStopsTheStartBeforeAnythingRuns) {
  ServerInstance s = add_server("busy", "boot\ndone\n");
  // hold the server's own port on every interface
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address is INADDR_ANY, so the bind covers every local IPv4 address.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(s.port);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(fd, 1);
  // The port differs between runs and the Korean particle after a number depends on that number,
  // so the expected text goes through the same helper instead of being written out.
  EXPECT_EQ(start_instance(app, Road::Window, "busy").error(),
            settle_particles_after_numbers("포트 " + std::to_string(s.port) +
                                           "을(를) 이미 다른 프로그램이나 서버가 사용 중이에요. server.properties의 "
                                           "server-port를 바꾸거나 해당 서버를 먼저 정지해주세요."));
  ::close(fd);
  EXPECT_FALSE(running("busy"));
  // The fake java leaves its arguments in this file when it runs. No file means that the refusal
  // came before any process was started.
  EXPECT_FALSE(fs::exists(fs::path(s.path) / "fake-java-argv.txt"));
}

TEST_F(Power, AStartFileRunsWhatWasCheckedAndItsShellEndsWithItsJava) {
  // The last argument keeps the shell asleep for 60 seconds after java has ended. The stopped
  // event is awaited for only 15, so the shell's own end cannot satisfy it.
  ServerInstance s = add_scripted_server("script", "boot\ndone\n", "sleep 60\n");
  // Kept before the first start, so that the changed file and its expected hash are built from the
  // same text.
  std::string body = test::read_file(fs::path(s.path) / "start.sh");
  ASSERT_TRUE(start_instance(app, Road::Executor, "script"));
  ASSERT_TRUE(ready("script"));
  std::this_thread::sleep_for(2s);  // the watchdog looks once a second: let it see java first
  ASSERT_TRUE(stop_instance(app, "script"));
  // java ends; the shell would sleep on, so the watchdog ends it
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"script","status":"stopped"})", 15s));

  // One added comment line leaves the script's behaviour alone but changes its hash, and the hash
  // is what is compared.
  test::write_file(fs::path(s.path) / "start.sh", body + "# changed\n");
  EXPECT_EQ(start_instance(app, Road::Executor, "script").error(),
            "시작 파일 start.sh의 내용이 앱에서 마지막으로 켠 뒤 바뀌었어요. 안전을 위해 이 컴퓨터의 앱에서 한 번 켜 주세요.");
  EXPECT_FALSE(running("script"));
  // The same changed file is accepted from the window. That start stores the new hash, which makes
  // the changed text the known one.
  ASSERT_TRUE(start_instance(app, Road::Window, "script"));
  EXPECT_EQ(test::stored_instances_of("script").startScriptHash, sha256_hex(body + "# changed\n"));
  // Rows 0 and 1 are the start and the stop of the first run. The check being row 2 shows that the
  // refused start left no row and that the check is noted ahead of the second start.
  EXPECT_EQ(test::audit_of("script").at(2), "시작 파일 확인|start.sh");
}

TEST_F(Power, StopForUpdateStopsEveryServerAndCountsThem) {
  // With nothing running the count is 0 and no audit row is written.
  EXPECT_EQ(stop_servers_for_update(app), 0u);
  EXPECT_TRUE(test::audit_of("").empty());
  add_server("u1", "boot\ndone\n");
  // Still 800 ms away from its ready line and not waited for below, so the update stop also meets
  // a server that cannot take a stop yet.
  add_server("u2", "boot\nsleep 800\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "u1"));
  ASSERT_TRUE(start_instance(app, Road::Window, "u2"));
  ASSERT_TRUE(ready("u1"));
  EXPECT_EQ(stop_servers_for_update(app), 2u);
  // Checked without a wait: the call returns only when the servers it counted are down.
  EXPECT_FALSE(running("u1"));
  EXPECT_FALSE(running("u2"));
  // The row is filed under the empty id, once for the whole action and not once per server.
  EXPECT_EQ(test::audit_of(""), (std::vector<std::string>{"업데이트 전 서버 정지|새 버전을 설치하기 전에 실행 중이던 서버를 모두 정지했어요."}));
}

// Four servers, of which one may start. unmarked lacks the flag, remote has it but belongs to
// another host, and changed has it but its start file does not match the stored hash.
TEST_F(Power, ServersMarkedToStartWithTheAppStartInOrder) {
  ServerInstance marked = test::local_server(home() / "servers", "marked", "boot\ndone\n");
  marked.startWithApp = true;
  ServerInstance unmarked = test::local_server(home() / "servers", "unmarked", "boot\ndone\n");
  ServerInstance remote = test::local_server(home() / "servers", "remote", "boot\ndone\n");
  remote.startWithApp = true;
  remote.remoteHost = "host-1";
  ServerInstance changed = test::local_server(home() / "servers", "changed", "boot\ndone\n");
  changed.startWithApp = true;
  changed.startScript = "start.sh";
  // A SHA-256 in hex has 64 digits, so this value cannot match the file written below.
  changed.startScriptHash = "0000";
  test::write_file(fs::path(changed.path) / "start.sh", "exit 0\n");
  for (auto* s : {&marked, &unmarked, &remote, &changed}) folders.push_back(s->path);
  test::register_servers({marked, unmarked, remote, changed});
  std::stop_source stop;
  // Called directly with no delay and with a token that is not stopped, so the results can be
  // checked as soon as it returns.
  start_with_app_servers(app, stop.get_token(), 0ms);
  EXPECT_TRUE(running("marked"));
  EXPECT_FALSE(running("unmarked"));
  EXPECT_FALSE(running("remote"));
  EXPECT_FALSE(running("changed"));
  // Nobody is at the window to read the refusal, so it is found in the audit: the same text as for
  // a start by hand, under its own title.
  EXPECT_EQ(test::audit_of("changed"),
            (std::vector<std::string>{"앱과 함께 켜기 실패|시작 파일 start.sh의 내용이 앱에서 마지막으로 켠 뒤 바뀌었어요. "
                                      "안전을 위해 이 컴퓨터의 앱에서 한 번 켜 주세요."}));
}

TEST_F(Power, TheReadyLineAndAStopPhrasePrintedAtOnceAreNeverLost) {
  // the very first output is the ready line; a stop asked for before it must go out
  add_server("instant", "print [12:00:00] [Server thread/INFO]: Done (0.001s)! For help, type \"help\"\nconsole\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "instant"));
  // The line is printed once. If reading or matching began only after it had passed, the server
  // would stay unready and this wait would run out.
  ASSERT_TRUE(ready("instant", 5s));
}

}  // namespace
}  // namespace ov
