// A local server's life as the window, browsers and agents drive it,
// through build/ostrivelkane-call with fake-java standing in for Java.
#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <thread>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "platform/process.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "tools/tiny_server.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::call;
using test::executor;
using test::Json;
using test::sleep_ms;
using test::wait_for;
using test::window;

// Each test registers servers, plays a list of lines through run and checks the replies
// afterwards. Waits and sleeps are answered too, so a reply's index is its line's place in the
// list: adding or removing a line shifts the numbers the later checks use. Lines built with window
// act as the desktop window, those built with executor as a browser or agent, and the application
// does not treat the two alike in every case.
class LocalServerRoads : public test::TempHomeTest {
 protected:
  // Folders whose fake process groups TearDown ends. add fills this; a server made another way has
  // to be pushed by hand, as the first test does, or its processes could outlive the test.
  std::vector<fs::path> folders;
  // The groups are ended before the base class tears down, because they are looked up through
  // server folders that lie under its temporary home.
  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
  // Creates the server folder, remembers it for TearDown and registers the server, so the next run
  // already knows it. The returned copy is separate from what was registered: a test that changes
  // it must call register_servers again for the change to count.
  ServerInstance add(const std::string& id, const std::string& scenario, const std::string& properties = "") {
    ServerInstance s = test::local_server(home() / "servers", id, scenario, properties);
    folders.push_back(s.path);
    test::register_servers({s});
    return s;
  }
  test::CallRun run(const std::vector<Json>& lines) { return call(home() / "calls", lines); }
  // Returns a null Json when no entry has the id. Looking up a field in that gives null, so a
  // missing server shows up as a failed comparison and not as a crash. Entries are read as const,
  // so each must have an "id".
  static Json view_of(const Json& list, const std::string& id) {
    for (const Json& v : list)
      if (v["id"] == id) return v;
    return Json();
  }
  // Success means an "ok" key whose value is not false. A command with nothing to return answers
  // {"ok": null}, which passes; {"ok": false} and {"err": ...} do not.
  static bool ok(const Json& reply) { return reply.contains("ok") && reply["ok"] != false; }
  // list_audit_entries as "action|detail"
  static std::vector<std::string> audit_lines(const Json& reply) {
    std::vector<std::string> out;
    for (const Json& e : reply["ok"]) out.push_back(e["action"].get<std::string>() + "|" + e["detail"].get<std::string>());
    return out;
  }
  // A registered server whose server.jar is the tiny real server and whose
  // Java is the machine's JDK; the error says why a test should skip.
  std::expected<ServerInstance, std::string> real_jdk_server(const std::string& id,
                                                             const std::function<void(ServerInstance&)>& adjust) {
    // Looked up before add, so a machine without Java skips the test with nothing registered.
    auto java = test::on_path("java");
    if (!java) return std::unexpected("no java on PATH");
    ServerInstance s = add(id, "");
    fs::path folder = s.path;
    fs::remove(folder / "server.jar");
    auto built = test::build_tiny_server_jar(home() / "tiny-build", folder / "server.jar");
    if (!built) return std::unexpected(built.error());
    // Links such as /usr/bin/java are resolved here, so the server holds the path of the real
    // executable.
    s.javaPath = fs::canonical(*java).string();
    s.maxMemoryMib = 512;
    s.minMemoryMib = 256;
    // adjust runs after the defaults, so it can override them, and before the second registration,
    // which is the one that carries the Java path, the memory limits and its changes. add
    // registered the server without them.
    adjust(s);
    test::register_servers({s});
    return s;
  }
  // A process that is still listed but marked ended counts as gone, just like one that is not
  // listed.
  static bool process_alive(pid_t pid) {
    for (const auto& p : platform::list_processes())
      if (p.pid == pid) return !p.ended;
    return false;
  }
};

// Two runs of the program share one home: the first creates the server, the second finds it again
// by id and takes it from launch settings to a finished stop. In between, the test writes the port
// and the scenario into the new folder itself, because this server did not come from add.
TEST_F(LocalServerRoads, CreateSetJavaStartAndTalkToTheServer) {
  fs::create_directories(home());
  test::write_server_jar(home() / "fixture-server.jar", "net.minecraft.bundler.Main", "1.21.1");
  auto created = run({window("create_instance_from_jar", {{"jarPath", (home() / "fixture-server.jar").string()}})});
  ASSERT_TRUE(ok(created.replies().at(0))) << created.replies().at(0);
  Json server = created.replies()[0]["ok"];
  std::string id = server["id"];
  fs::path folder = server["path"].get<std::string>();
  folders.push_back(folder);
  uint16_t port = test::free_game_port();
  test::write_file(folder / "server.properties", "server-port=" + std::to_string(port) + "\n");
  test::write_file(folder / "fake-scenario.txt", "lifetime 120\nboot\ndone\n");
  std::string java = test::fake_java_link(home()).string();

  // The third argument of wait_for is a limit in milliseconds. The text is matched against the
  // event as JSON, where a quote inside a string is written \", hence the doubled escaping around
  // help. The padded "  list  " has to reach the server as "list", and the command holding a line
  // break has to be refused whole.
  auto life = run({
      window("update_launch_settings",
             {{"input", {{"id", id}, {"maxMemoryMib", 2048}, {"minMemoryMib", 1024}, {"jvmArgs", ""}, {"javaPath", java}}}}),
      window("start_instance", {{"id", id}}),
      wait_for("server-status", R"("status":"running")", 1000),
      wait_for("log:batch", "Done (1.234s)! For help, type \\\"help\\\"", 2000),
      executor("list_instances"),
      executor("send_console_command", {{"id", id}, {"command", "  list  "}}),
      wait_for("log:batch", R"("line":"list","stream":"input")", 2000),
      sleep_ms(300),
      window("send_console_command", {{"id", id}, {"command", "say hi\nop me"}}),
      executor("stop_instance", {{"id", id}}),
      wait_for("server-status", R"("status":"stopped")", 10000),
      executor("list_audit_entries", {{"id", id}}),
      executor("get_console_logs", {{"id", id}}),
  });
  auto r = life.replies();
  ASSERT_EQ(r.size(), 13u);
  // Index 8 is left out because that command must fail; 4, 11 and 12 are checked by their content
  // further down.
  for (size_t i : {0, 1, 2, 3, 5, 6, 7, 9, 10}) EXPECT_TRUE(ok(r[i])) << i << " " << r[i];
  std::string batches;
  for (const Json& b : life.events("log:batch")) batches += b.dump();
  EXPECT_NE(batches.find("There are 0 of a max of 20 players online"), std::string::npos) << "the server answered";
  Json view = view_of(r[4]["ok"], id);
  EXPECT_EQ(view["status"], "running");
  EXPECT_EQ(view["ready"], true);
  EXPECT_EQ(r[8]["err"], "콘솔 명령에는 줄바꿈을 넣을 수 없어요.");
  // The exact input the server got: the trimmed command and one stop. Neither half of the refused
  // two-line command may appear.
  EXPECT_EQ(test::read_file(folder / "fake-stdin.txt"), "list\nstop\n");
  // Compared whole and in order, since Java takes what follows the jar as arguments to the
  // program, not to itself. 1024 and 2048 MiB become -Xms1024M and -Xmx2048M, and with jvmArgs
  // empty -XX:+UseG1GC is still passed.
  EXPECT_EQ(test::file_lines(folder / "fake-java-argv.txt"),
            (std::vector<std::string>{"-Xms1024M", "-Xmx2048M", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
                                      "-Dterminal.ansi=true", "-Duser.language=en", "-Duser.country=US",
                                      "-XX:+UseG1GC", "-jar", server["serverJar"].get<std::string>(), "nogui"}));
  std::vector<std::string> audit = audit_lines(r[11]);
  for (const char* entry : {"서버 시작|서버 프로세스를 시작했어요.", "정지 요청|콘솔에 stop 명령을 보냈어요.",
                            "콘솔 명령 전송|명령 내용은 보안상 감사 기록에 저장하지 않아요."})
    EXPECT_EQ(std::count(audit.begin(), audit.end(), entry), 1) << entry;
  // The audit says that a command was sent but not which one, so "list" may not turn up in any
  // entry. The console log, checked next, does keep it as an input line.
  for (const std::string& a : audit) EXPECT_EQ(a.find("list"), std::string::npos) << a;
  bool echoed = false;
  for (const Json& e : r[12]["ok"]) echoed |= e["stream"] == "input" && e["line"] == "list";
  EXPECT_TRUE(echoed);
  EXPECT_EQ(life.statuses(id), (std::vector<std::string>{"running", "stopping", "stopped"}));
}

// The stop is sent right after the start, while the scenario is still pausing between boot and
// done. Without that pause the ready line could come first, and the stop would no longer be one
// that has to be held back.
TEST_F(LocalServerRoads, AStopBeforeReadyWaitsForItThenEndsStopped) {
  ServerInstance s = add("slow", "boot\nsleep 1500\ndone\n");
  auto life = run({
      window("start_instance", {{"id", "slow"}}),
      window("stop_instance", {{"id", "slow"}}),
      wait_for("server-status", R"("status":"stopped")", 10000),
      window("list_audit_entries", {{"id", "slow"}}),
  });
  auto r = life.replies();
  ASSERT_TRUE(ok(r[2])) << "ended";
  EXPECT_EQ(test::read_file(fs::path(s.path) / "fake-stdin.txt"), "stop\n") << "sent once, after the ready line";
  auto audit = audit_lines(r[3]);
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "정지 요청|다 켜진 뒤에 정지하도록 눌러 두었어요."), 1);
  EXPECT_EQ(life.statuses("slow"), (std::vector<std::string>{"running", "stopping", "stopped"}));
}

// "hang" ignores stop and has a process of its own below it, so ending it takes the force stop and
// has to reach the whole group. "again" shows that a restart finishes the old run before the new
// one begins.
TEST_F(LocalServerRoads, ForceStopLeavesNothingOfTheGroupAndRestartKeepsItsOrder) {
  ServerInstance hang = add("hang", "hang-on-stop\nboot\ngrandchild\ndone\n");
  ServerInstance again = add("again", "boot\ndone\n");
  auto life = run({
      window("start_instance", {{"id", "hang"}}),
      wait_for("log:batch", "Done (", 5000),
      window("stop_instance", {{"id", "hang"}}),
      sleep_ms(500),
      window("force_stop_instance", {{"id", "hang"}}),
      wait_for("server-status", R"({"serverId":"hang","status":"stopped"})", 5000),
      window("start_instance", {{"id", "again"}}),
      wait_for("log:batch", R"("serverId":"again")", 5000),
      sleep_ms(300),
      executor("restart_instance", {{"id", "again"}}),
      wait_for("server-status", R"({"serverId":"again","status":"stopped")", 100),
      window("stop_instance", {{"id", "again"}}),
      wait_for("server-status", R"({"serverId":"again","status":"stopped"})", 10000),
  });
  for (const Json& reply : life.replies()) EXPECT_TRUE(ok(reply)) << reply;
  pid_t group = test::fake_group(hang.path);
  // Checked before the group is probed, because 0 and 1 have special meanings when a process group
  // is signalled and would say nothing about this server.
  ASSERT_GT(group, 1);
  EXPECT_FALSE(platform::process_group_alive(group));
  std::ifstream grand(fs::path(hang.path) / "fake-grandchild-pid.txt");
  long grandchild = 0;
  // A pid that could not be read would stay 0, which process_alive reports as gone, so the check
  // after it would pass without having looked at anything.
  ASSERT_TRUE(grand >> grandchild);
  EXPECT_FALSE(process_alive(static_cast<pid_t>(grandchild))) << "the grandchild is gone";
  EXPECT_EQ(life.statuses("hang"), (std::vector<std::string>{"running", "stopping", "stopped"}));
  EXPECT_EQ(life.statuses("again"),
            (std::vector<std::string>{"running", "stopping", "stopped", "running", "stopping", "stopped"}));
}

// Each start crashes shortly after it is ready, so one start plus three restarts gives four
// crashes, and the fourth is left alone. A wait takes the next match for its own text even if the
// event came earlier: the first wait for "running" is met by the original start, although
// "crashed" has been waited for already.
TEST_F(LocalServerRoads, CrashesAreReportedAndRestartedUpToTheLimit) {
  ServerInstance s = add("boom", "boot\ndone\nsleep 100\ncrash 1\n");
  auto life = run({
      window("set_crash_restart", {{"id", "boom"}, {"on", true}}),
      window("start_instance", {{"id", "boom"}}),
      wait_for("server-status", R"("status":"crashed")", 5000),
      wait_for("server-alert", "서버 프로세스가 비정상 종료했어요.", 1000),
      window("list_instances"),
      // not before about 5 s, then the restart
      wait_for("server-status", R"("status":"running")", 1000),
      wait_for("server-status", R"("status":"running")", 3500),
      wait_for("server-status", R"("status":"running")", 5000),
      wait_for("server-status", R"("status":"crashed")", 5000),
      wait_for("server-status", R"("status":"running")", 8000),
      wait_for("server-status", R"("status":"crashed")", 5000),
      wait_for("server-status", R"("status":"running")", 8000),
      wait_for("server-status", R"("status":"crashed")", 5000),
      wait_for("server-alert", "10분 안에 세 번 크래시가 나서 자동 재시작을 멈췄어요. 로그를 확인해주세요.", 3000),
      wait_for("server-status", R"("status":"running")", 7000),
      window("list_audit_entries", {{"id", "boom"}}),
  });
  auto r = life.replies();
  ASSERT_EQ(r.size(), 16u);
  EXPECT_TRUE(ok(r[2])) << "crashed";
  EXPECT_TRUE(ok(r[3])) << "the crash alert";
  Json view = view_of(r[4]["ok"], "boom");
  EXPECT_EQ(view["status"], "crashed");
  EXPECT_EQ(view["crashReason"], "종료 코드 1");
  EXPECT_EQ(r[5]["ok"], true) << "the first start";
  // This wait begins soon after the crash and must run out. The next one allows 5 s more, so the
  // restart has to fall between roughly 3.5 s and 8.5 s after the crash.
  EXPECT_EQ(r[6]["err"], "timeout") << "no restart within the first 3.5 s";
  EXPECT_TRUE(ok(r[7])) << "the restart about 5 s after the crash";
  for (size_t i = 8; i <= 13; ++i) EXPECT_TRUE(ok(r[i])) << i << " " << r[i];
  // The wait lasted 7 s, longer than the delay of about 5 s before a restart, so a fifth start
  // would have been seen.
  EXPECT_EQ(r[14]["err"], "timeout") << "the fourth crash is not restarted";
  auto audit = audit_lines(r[15]);
  for (const char* entry : {"크래시 뒤 자동 재시작|크래시로 꺼져서 다시 켰어요 (1/3).",
                            "크래시 뒤 자동 재시작|크래시로 꺼져서 다시 켰어요 (2/3).",
                            "크래시 뒤 자동 재시작|크래시로 꺼져서 다시 켰어요 (3/3).",
                            "자동 재시작 멈춤|10분 안에 세 번 크래시가 났어요."})
    EXPECT_EQ(std::count(audit.begin(), audit.end(), entry), 1) << entry;
  EXPECT_EQ(life.statuses("boom"), (std::vector<std::string>{"running", "crashed", "running", "crashed", "running",
                                                             "crashed", "running", "crashed"}));
}

// Two separate limits are at work: lines leave for the window in batches of at most 500, and the
// console keeps the last consoleLineLimit lines. The flood must arrive complete through the first
// although the second drops most of it.
TEST_F(LocalServerRoads, AFloodArrivesInBatchesAndTheLineLimitBoundsTheConsole) {
  add("flood", "boot\ndone\nsleep 500\nflood 1200\n");
  // The settings are read first and sent back whole with one field changed, so the others keep
  // their values.
  auto settings = run({window("get_app_settings")}).replies().at(0)["ok"];
  settings["consoleLineLimit"] = 200;
  auto life = run({
      window("set_app_settings", {{"settings", settings}}),
      window("start_instance", {{"id", "flood"}}),
      wait_for("log:batch", "Flood line 1200 of 1200", 10000),
      sleep_ms(200),
      executor("get_console_logs", {{"id", "flood"}}),
  });
  auto r = life.replies();
  ASSERT_TRUE(ok(r[2]));
  std::vector<size_t> sizes;
  size_t flood_lines = 0;
  for (const Json& batch : life.events("log:batch")) {
    size_t n = 0;
    for (const Json& line : batch) n += line["line"].get<std::string>().find("Flood line") != std::string::npos;
    // The size counts every line of a batch, not just flood lines. The scenario's pause before the
    // flood keeps the start-up lines in an earlier batch; mixed in, they would change the sizes.
    if (n) sizes.push_back(batch.size());
    flood_lines += n;
  }
  // 1200 lines split into 500 + 500 + 200.
  EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 200}));
  EXPECT_EQ(flood_lines, 1200u);
  Json kept = r[4]["ok"];
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.back()["line"].get<std::string>().substr(kept.back()["line"].get<std::string>().find("Flood")),
            "Flood line 1200 of 1200");
}

// "instant" prints the ready line as its very first output, and "colours" sends colour codes and
// bytes that are not UTF-8 before its own. Both must still be recognised as ready.
TEST_F(LocalServerRoads, OddFirstLinesStillReachReady) {
  add("instant", "print [12:00:00] [Server thread/INFO]: Done (0.001s)! For help, type \"help\"\nconsole\n");
  add("colours", test::read_file(test::fake_fixture("colours.txt")));
  auto life = run({
      window("start_instance", {{"id", "instant"}}),
      window("start_instance", {{"id", "colours"}}),
      wait_for("log:batch", R"("serverId":"colours")", 5000),
      sleep_ms(800),
      window("list_instances"),
      window("get_console_logs", {{"id", "colours"}}),
  });
  auto r = life.replies();
  EXPECT_EQ(view_of(r[4]["ok"], "instant")["ready"], true);
  EXPECT_EQ(view_of(r[4]["ok"], "colours")["ready"], true) << "a bad byte before the ready line silences nothing";
  bool coloured = false, replaced = false;
  for (const Json& e : r[5]["ok"]) {
    // An entry carries the text twice: "line" without the colour codes, so it ends in a plain
    // hello, and "ansi" with them, here the code for green.
    coloured |= e["line"].get<std::string>().ends_with("hello") && e["ansi"].get<std::string>().find("\x1b[32m") != std::string::npos;
    // EF BF BD is U+FFFD, the replacement character: bytes that are not UTF-8 are replaced and the
    // rest of the line is kept.
    replaced |= e["line"].get<std::string>().find("caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD") != std::string::npos;
  }
  EXPECT_TRUE(coloured);
  EXPECT_TRUE(replaced);
}

// Three servers cover the outcomes: "net" answers both RCON and the ping, "deaf" opens no port,
// and "wrongpw" expects the password right while its properties say wrong. In a properties file,
// pa\:ss word stands for pa:ss word, so the password has both an escape and a space in it.
TEST_F(LocalServerRoads, RconAndThePingAgainstTheServer) {
  uint16_t rcon = test::free_game_port();
  ServerInstance s = add("net", "players 3 20\nboot\nping\nrcon\ndone\n",
                         "enable-rcon=true\nrcon.port=" + std::to_string(rcon) + "\nrcon.password=pa\\:ss word\n");
  add("deaf", "boot\ndone\n");
  uint16_t other = test::free_game_port();
  add("wrongpw", "boot\nrcon " + std::to_string(other) + " right\ndone\n",
      "enable-rcon=true\nrcon.port=" + std::to_string(other) + "\nrcon.password=wrong\n");
  auto life = run({
      window("start_instance", {{"id", "net"}}),
      window("start_instance", {{"id", "deaf"}}),
      window("start_instance", {{"id", "wrongpw"}}),
      sleep_ms(1500),
      executor("send_rcon_command", {{"id", "net"}, {"command", "list"}}),
      executor("send_rcon_command", {{"id", "net"}, {"command", std::string(501, 'x')}}),
      executor("get_rcon_status", {{"id", "net"}}),
      executor("get_server_ping", {{"id", "net"}}),
      executor("get_server_ping", {{"id", "deaf"}}),
      executor("send_rcon_command", {{"id", "wrongpw"}, {"command", "list"}}),
  });
  auto r = life.replies();
  // Drops the replies to the three starts and the sleep, so r[0] is the answer to the first RCON
  // command.
  r.erase(r.begin(), r.begin() + 4);
  EXPECT_EQ(r[0]["ok"], "There are 3 of a max of 20 players online: ");
  // 501 characters is one more than the limit allows.
  EXPECT_EQ(r[1]["err"], "명령은 줄 바꿈 없이 500자 이하로 입력해주세요.");
  // The status tells that a password is set but does not contain it.
  EXPECT_EQ(r[2]["ok"], (Json{{"enabled", true}, {"hasPassword", true}, {"port", rcon}}));
  EXPECT_EQ(r[3]["ok"], (Json{{"max", 20}, {"online", 3}}));
  EXPECT_EQ(r[4]["err"], "서버 포트 127.0.0.1:" + std::to_string(test::stored_instances_of("deaf").port) + "에 연결할 수 없어요.");
  // the handshake exactly as specified: frame length, id 0, protocol -1, host, port, status
  std::string host = "127.0.0.1";
  // 0x13 is 19, the bytes that follow in the frame: 1 for the id, 5 for -1 as a VarInt, 1 for the
  // host's length, 9 for the host, 2 for the port and 1 for the next state. The port goes high
  // byte first, so 25565 would be 63 DD. The closing 01 00 is a second frame, the status request.
  // The lengths 8 and 3 are given because the strings contain zero bytes, where a plain literal
  // would be cut off.
  std::string expected = std::string("\x13\x00\xff\xff\xff\xff\x0f\x09", 8) + host +
                         std::string{static_cast<char>(s.port >> 8), static_cast<char>(s.port & 0xff)} +
                         std::string("\x01\x01\x00", 3);
  EXPECT_EQ(test::read_file(fs::path(s.path) / "fake-ping-received.bin"), expected);
  EXPECT_EQ(r[5]["err"], "RCON 비밀번호가 맞지 않아요.");
}

// No line asks for a stop: the list just ends, and the closing program has to send stop itself,
// wait, and then end the whole group.
TEST_F(LocalServerRoads, ShutdownEndsAServerThatIgnoresStop) {
  ServerInstance s = add("stubborn", "hang-on-stop\nboot\ngrandchild\ndone\n");
  auto life = run({
      window("start_instance", {{"id", "stubborn"}}),
      wait_for("log:batch", "Done (", 5000),
  });
  ASSERT_TRUE(life.exited) << "the application exits";
  // took covers the whole run, start included. At least 25 s shows the server was not cut short,
  // and the 3 s on top of 26 s leave room for starting it.
  EXPECT_GE(life.took, 25s) << "the server was given its time";
  EXPECT_LT(life.took, 26s + 3s) << "gone within 26 s of the end, plus the start";
  pid_t group = test::fake_group(s.path);
  EXPECT_FALSE(platform::process_group_alive(group));
  EXPECT_EQ(test::read_file(fs::path(s.path) / "fake-stdin.txt"), "stop\n");
}

// The real launch path: the machine's JDK runs a real jar with the flags,
// arguments and working folder the application gives it.
TEST_F(LocalServerRoads, ARealJarRunsUnderTheRealJdk) {
  auto s = real_jdk_server("real", [](ServerInstance&) {});
  if (!s) GTEST_SKIP() << s.error();
  fs::path folder = s->path;

  // The pattern leaves out the seconds in the ready line, since a real start takes a different
  // time on each run.
  auto life = run({
      window("start_instance", {{"id", "real"}}),
      wait_for("log:batch", "s)! For help, type \\\"help\\\"", 30000),
      window("list_instances"),
      window("send_console_command", {{"id", "real"}, {"command", "list"}}),
      wait_for("log:batch", "There are 0 of a max of 20 players online", 10000),
      window("stop_instance", {{"id", "real"}}),
      wait_for("server-status", R"("status":"stopped")", 30000),
  });
  auto r = life.replies();
  ASSERT_EQ(r.size(), 7u);
  for (const Json& reply : r) EXPECT_TRUE(ok(reply)) << reply;
  EXPECT_EQ(view_of(r[2]["ok"], "real")["ready"], true);
  // The tiny server writes down how it was launched. The folder is compared in canonical form,
  // because a process sees its working folder with links resolved.
  auto launch = test::file_lines(folder / "tiny-server-launch.txt");
  for (const std::string& line : std::vector<std::string>{"jvm -Xms256M", "jvm -Xmx512M", "jvm -Dstdout.encoding=UTF-8",
                           "command " + (folder / "server.jar").string() + " nogui", "arg nogui",
                           "dir " + fs::canonical(folder).string()})
    EXPECT_EQ(std::count(launch.begin(), launch.end(), line), 1) << line;
  // This line shows the server went through its own shutdown and was not simply killed.
  EXPECT_NE(test::read_file(folder / "logs" / "latest.log").find("Stopping the server"), std::string::npos);
  EXPECT_EQ(life.statuses("real"), (std::vector<std::string>{"running", "stopping", "stopped"}));
}

// A Forge-style start whose argument file a file edit gave a native agent:
// the machine's JDK would load the library (it leaves a mark when it does).
TEST_F(LocalServerRoads, AnAgentInTheArgumentFileIsNeverLoadedFromTheWeb) {
  // With the core set to Forge the start goes through the argument file written below and not
  // through -jar.
  auto s = real_jdk_server("forge", [](ServerInstance& server) { server.core = "Forge"; });
  if (!s) GTEST_SKIP() << s.error();
  fs::path folder = s->path;
  const std::string args = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt";
  fs::path mark = home() / "agent-mark";
  const std::string agent = "-agentpath:" OV_BINARY_DIR "/libmarker-agent.so=" + mark.string();
  // The file holds what Java needs to run the tiny server, class path and main class, so the agent
  // line is the one thing that stands in the way of a start.
  test::write_file(folder / args, agent + "\n-cp server.jar\nTinyServer\n");
  const std::string refused = "인자 파일 " + args + "의 JVM 인자 " + agent +
                              "은(는) 보안상 웹이나 자동 시작으로는 켤 수 없어요. 이 컴퓨터의 앱에서 한 번 켜 주세요.";

  auto web = run({executor("start_instance", {{"id", "forge"}}), executor("list_instances")});
  ASSERT_EQ(web.replies().size(), 2u);
  EXPECT_EQ(web.replies()[0]["err"], refused);
  EXPECT_EQ(view_of(web.replies()[1]["ok"], "forge")["status"], "stopped");
  EXPECT_FALSE(fs::exists(mark)) << "Java never ran";
  EXPECT_FALSE(fs::exists(folder / "tiny-server-launch.txt"));

  // At this computer the owner may start it: Java loads the agent, and the
  // content is recorded for later starts.
  auto here = run({
      window("start_instance", {{"id", "forge"}}),
      wait_for("log:batch", "s)! For help, type \\\"help\\\"", 30000),
      window("stop_instance", {{"id", "forge"}}),
      wait_for("server-status", R"("status":"stopped")", 30000),
      window("list_audit_entries", {{"id", "forge"}}),
  });
  ASSERT_EQ(here.replies().size(), 5u);
  EXPECT_TRUE(ok(here.replies()[0])) << here.replies()[0];
  EXPECT_TRUE(fs::exists(mark)) << "the mark would show a load";
  auto audit = audit_lines(here.replies()[4]);
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "인자 파일 확인|" + args + ": " + agent), 1);

  // the same content starts from the web now; a changed one does not
  fs::remove(mark);
  auto again = run({
      executor("start_instance", {{"id", "forge"}}),
      wait_for("log:batch", "s)! For help, type \\\"help\\\"", 30000),
      executor("stop_instance", {{"id", "forge"}}),
      wait_for("server-status", R"("status":"stopped")", 30000),
  });
  ASSERT_EQ(again.replies().size(), 4u);
  EXPECT_TRUE(ok(again.replies()[0])) << again.replies()[0];
  EXPECT_TRUE(fs::exists(mark));
  // The mark is removed before each further start, so finding it afterwards proves a load by that
  // very run.
  fs::remove(mark);
  // The agent line is the same as before and just a comment is added, yet the start is refused:
  // the confirmation holds for the file's whole content, not for the agent argument alone.
  test::write_file(folder / args, agent + "\n-cp server.jar\nTinyServer\n# changed\n");
  auto changed = run({executor("start_instance", {{"id", "forge"}})});
  EXPECT_EQ(changed.replies().at(0)["err"], refused);
  EXPECT_FALSE(fs::exists(mark));
}

// A server started, the program killed with SIGKILL, a new program: the
// server's process (which binds no port, so the port check cannot see it)
// runs on outside the app. Start names it and says how to end it, and after
// the Java processes list ended it (from the window, and from a browser),
// Start works. So too for a server registered through a link to its folder,
// whose jar is named within it: the process's folder reads as the link's
// target, and its command line names no folder at all.
TEST_F(LocalServerRoads, AServerLeftRunningByAKilledProgramIsNamedAndStartWaitsUntilItIsEnded) {
  struct Case {
    std::string id;
    bool through_link;
    bool end_from_web;
  };
  // The second case switches both flags on, so two rounds cover the plain and the linked folder as
  // well as both ways of ending the process.
  for (const Case& c : {Case{"left", false, false}, Case{"linked", true, true}}) {
    SCOPED_TRACE(c.id);
    ServerInstance s = add(c.id, "boot\ndone\n");
    if (c.through_link) {
      // The folder moves elsewhere and a link takes its old place, so s.path stays valid for the
      // helpers and for TearDown. The jar is then given by name alone, and the server registered
      // again with that.
      fs::path real = home() / "elsewhere" / c.id;
      fs::create_directories(real.parent_path());
      fs::rename(s.path, real);
      fs::create_directory_symlink(real, s.path);
      s.serverJar = "server.jar";
      test::register_servers({s});
    }
    {
      // The inner block ends this program's life before the next run starts on the same home.
      test::LiveCall first;
      ASSERT_EQ(first.run(window("start_instance", {{"id", c.id}})), (Json{{"ok", nullptr}}));
      ASSERT_TRUE(first.saw("log:batch", "Done (", 10s)) << first.errors();
      first.kill();
    }
    pid_t pid = test::fake_java_pid(s.path);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(process_alive(pid)) << "the server outlived the program";
    const std::string refusal = "이 서버가 앱 밖에서 아직 돌고 있어요: " + std::to_string(pid) + "번 프로세스, Test " + c.id +
                                " (Paper 1.21.1). 같은 폴더에서 하나 더 띄우면 두 프로세스가 한 월드를 함께 써요. 자바 "
                                "프로세스 화면에서 그 프로세스를 끝내기로 끝낸 다음 다시 시작해주세요.";

    auto next = run({
        executor("list_instances"),
        window("start_instance", {{"id", c.id}}),
        executor("start_instance", {{"id", c.id}}),
        executor("list_java_processes"),
    });
    auto r = next.replies();
    ASSERT_EQ(r.size(), 4u) << next.err;
    EXPECT_EQ(view_of(r[0]["ok"], c.id)["status"], "stopped");
    EXPECT_EQ(r[1]["err"], refusal);
    EXPECT_EQ(r[2]["err"], refusal) << "browsers and agents are refused alike";
    std::vector<Json> of_server;
    // The two refused starts must not have left a process behind, so the one found here has to be
    // the pid from before the kill.
    for (const Json& p : r[3]["ok"])
      if (p["belongsTo"] == c.id) of_server.push_back(p);
    ASSERT_EQ(of_server.size(), 1u) << "no second copy ran: " << r[3];
    EXPECT_EQ(of_server[0]["pid"], pid);
    EXPECT_EQ(of_server[0]["orphan"], true);

    // The start time goes along with the pid because the system may give a pid to another process
    // once the first has ended; the two together mean this one.
    Json end = {{"pid", pid}, {"startTime", of_server[0]["startTime"]}};
    auto ended = run({
        c.end_from_web ? executor("kill_java_process", end) : window("kill_java_process", end),
        window("start_instance", {{"id", c.id}}),
        wait_for("log:batch", "Done (", 10000),
        executor("force_stop_instance", {{"id", c.id}}),
        wait_for("server-status", R"("status":"stopped")", 10000),
    });
    auto e = ended.replies();
    ASSERT_EQ(e.size(), 5u) << ended.err;
    EXPECT_EQ(e[0], (Json{{"ok", nullptr}}));
    for (size_t i : {1, 2, 3, 4}) EXPECT_TRUE(ok(e[i]) || e[i]["ok"].is_null()) << i << " " << e[i];
    EXPECT_FALSE(process_alive(pid));
    // Ending the outside process reports no status for the server. The force stop goes from
    // running straight to stopped, with no stopping in between, as no ordinary stop came first.
    EXPECT_EQ(ended.statuses(c.id), (std::vector<std::string>{"running", "stopped"}));
  }
}

// The machine's JDK run by hand in the folder through a link named java21:
// a Java by what it loads, whatever it is called, so Start names it and the
// Java processes list shows it as the server's, to be ended there.
TEST_F(LocalServerRoads, ARealJavaOfAnotherNameRunningInTheFolderIsNamedAndListed) {
  auto s = real_jdk_server("real21", [](ServerInstance&) {});
  if (!s) GTEST_SKIP() << s.error();
  fs::path java21 = home() / "jdk" / "bin" / "java21";
  fs::create_directories(java21.parent_path());
  fs::create_symlink(s->javaPath, java21);
  // Started directly by the test and not by the program. It lives until by_hand goes out of scope,
  // so it is still running while Start is tried.
  test::ServerRun by_hand(s->path, {java21.string(), "-Xmx256M", "-jar", "server.jar", "nogui"});
  ASSERT_TRUE(by_hand.wait_for_line("Done (", 30s)) << testing::PrintToString(by_hand.err_lines());
  auto tried = run({window("start_instance", {{"id", "real21"}}), executor("list_java_processes")});
  auto r = tried.replies();
  ASSERT_EQ(r.size(), 2u) << tried.err;
  EXPECT_EQ(r[0]["err"], "이 서버가 앱 밖에서 아직 돌고 있어요: " + std::to_string(by_hand.pid()) +
                             "번 프로세스, Test real21 (Paper 1.21.1). 같은 폴더에서 하나 더 띄우면 두 프로세스가 한 "
                             "월드를 함께 써요. 자바 프로세스 화면에서 그 프로세스를 끝내기로 끝낸 다음 다시 "
                             "시작해주세요.");
  // Stays null if the pid is not in the list, and the two checks below then fail.
  Json listed;
  for (const Json& p : r[1]["ok"])
    if (p["pid"] == by_hand.pid()) listed = p;
  EXPECT_EQ(listed["orphan"], true) << r[1];
  EXPECT_EQ(listed["belongsTo"], "real21");
}

}  // namespace
}  // namespace ov
