// Console commands to a local server: what it receives, what is kept, what
// the audit log holds.
#include <gtest/gtest.h>
#include <signal.h>

#include "console/console_input.hpp"
#include "console/console_log.hpp"
#include "core/settings_store.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "power/process_table.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ConsoleInput : public test::LocalServerTest {
 protected:
  fs::path folder;
  void SetUp() override {
    LocalServerTest::SetUp();
    folder = add_server("c1", "boot\ndone\n").path;
    ASSERT_TRUE(start_instance(app, Road::Window, "c1"));
    ASSERT_TRUE(ready("c1"));
  }
  std::string received() { return test::read_file(folder / "fake-stdin.txt"); }
  bool stop_marked() {
    return app.processes().with([](auto& t) { return t.at("c1").stop_requested_at.has_value(); });
  }
};

TEST_F(ConsoleInput, ACommandArrivesTrimmedWithOneLineFeedAndIsEchoedButNotAudited) {
  ASSERT_TRUE(send_console_command(app, "c1", "  list  "));
  ASSERT_TRUE(test::eventually([&] { return received() == "list\n"; }, 15s)) << received();
  auto lines = get_console_logs(app, "c1");
  auto echo = std::find_if(lines.begin(), lines.end(), [](const ServerLogEvent& e) { return e.stream == "input"; });
  ASSERT_NE(echo, lines.end());
  // numbered after the server's own lines
  EXPECT_EQ(*echo, (ServerLogEvent{"c1", "list", "input", false, "", static_cast<uint64_t>(echo - lines.begin()) + 1}));
  EXPECT_EQ(test::audit_of("c1").back(), "콘솔 명령 전송|명령 내용은 보안상 감사 기록에 저장하지 않아요.");
  EXPECT_TRUE(events.wait("log:batch", R"("line":"list","stream":"input")", 15s));
  EXPECT_TRUE(events.wait("log:batch", "There are 0 of a max of 20 players online", 15s));
  ASSERT_TRUE(send_console_command(app, "c1", "pasted\r\n"));
  ASSERT_TRUE(test::eventually([&] { return received() == "list\npasted\n"; }, 15s));
  EXPECT_FALSE(stop_marked());
}

// The typed line must stand above the server's answer in every console, so
// it is kept before the line reaches the server, whichever thread is faster.
TEST_F(ConsoleInput, TheEchoComesBeforeTheServersAnswer) {
  for (int round = 0; round < 20; ++round) {
    const std::string word = "x" + std::to_string(round);
    ASSERT_TRUE(send_console_command(app, "c1", "echo " + word));
    ASSERT_TRUE(test::eventually(
        [&] {
          auto lines = get_console_logs(app, "c1");
          return std::any_of(lines.begin(), lines.end(), [&](const ServerLogEvent& e) { return e.line.ends_with("]: " + word); });
        },
        5s));
    auto lines = get_console_logs(app, "c1");
    auto echo = std::find_if(lines.begin(), lines.end(), [&](const ServerLogEvent& e) { return e.stream == "input" && e.line == "echo " + word; });
    auto answer = std::find_if(lines.begin(), lines.end(), [&](const ServerLogEvent& e) { return e.line.ends_with("]: " + word); });
    ASSERT_NE(echo, lines.end()) << word;
    EXPECT_LT(echo - lines.begin(), answer - lines.begin()) << word << ": the answer came first";
  }
}

TEST_F(ConsoleInput, ALineBreakIsRefusedYetAStopWordStillMarksTheStop) {
  EXPECT_EQ(send_console_command(app, "c1", "say a\nop me").error(), "콘솔 명령에는 줄바꿈을 넣을 수 없어요.");
  EXPECT_FALSE(stop_marked());
  size_t audited = test::audit_of("c1").size();
  EXPECT_EQ(send_console_command(app, "c1", "stop\nnow").error(), "콘솔 명령에는 줄바꿈을 넣을 수 없어요.");
  EXPECT_TRUE(stop_marked());
  EXPECT_EQ(test::audit_of("c1").size(), audited) << "a refused command leaves no entry";
  for (const auto& e : get_console_logs(app, "c1")) EXPECT_NE(e.stream, "input");
  EXPECT_EQ(received(), "");
}

TEST_F(ConsoleInput, StopWords) {
  struct Case {
    std::string_view command;
    bool marks;
  } cases[] = {{"/stop", true}, {"//STOP now", true}, {"End", true},   {"shutdown 30", true},
               {"stopping", false}, {"say stop", false}, {"restart", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    app.processes().with([](auto& t) { t.at("c1").stop_requested_at.reset(); });
    // a refused text still runs the stop-word test first
    (void)send_local_command(app, "c1", std::string(c.command) + "\nx");
    EXPECT_EQ(stop_marked(), c.marks);
  }
  app.processes().with([](auto& t) { t.at("c1").stop_requested_at = WallTime{} + 1s; });
  (void)send_local_command(app, "c1", "stop\nx");
  EXPECT_EQ(app.processes().with([](auto& t) { return *t.at("c1").stop_requested_at; }), WallTime{} + 1s)
      << "the first mark stays";
}

TEST_F(ConsoleInput, OtherFeaturesGetFalseForAServerThatDoesNotRun) {
  EXPECT_EQ(send_local_console(app, "nobody", "save-all"), Result<bool>(false));
  EXPECT_EQ(send_local_console(app, "c1", "save-all"), Result<bool>(true));
  EXPECT_EQ(send_local_console(app, "c1", "a\rb").error(), "콘솔 명령에는 줄바꿈을 넣을 수 없어요.");
  EXPECT_EQ(send_console_command(app, "nobody", "list").error(), "실행 중인 서버가 아니에요.");
  ASSERT_TRUE(test::eventually([&] { return received() == "save-all\n"; }, 15s));
  EXPECT_FALSE(stop_marked());
}

// A Java that ended while a program it started keeps its console open: what
// is typed then would reach that program, and a stop word would turn the
// crash into a stop.
TEST_F(ConsoleInput, AServerWhoseJavaEndedTakesNoCommandAndItsEndStaysAsItCame) {
  ServerInstance s = add_server("ended", "boot\ndone\nhelper 60\nconsole\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "ended"));
  ASSERT_TRUE(ready("ended"));
  auto helper = test::wait_for_file_line(fs::path(s.path) / "fake-helper-pid.txt", 15s);
  ASSERT_TRUE(helper);
  ::kill(test::fake_java_pid(s.path), SIGKILL);
  ASSERT_TRUE(test::eventually(
      [&] { return app.processes().with([&](auto& t) { return t.contains("ended") && t.at("ended").child.ended(); }); },
      10s));
  size_t audited = test::audit_of("ended").size();
  for (std::string_view word : {"stop", "/end", "list"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(send_console_command(app, "ended", std::string(word)).error(), kNotRunning);
  }
  EXPECT_EQ(send_local_console(app, "ended", "save-off"), Result<bool>(false));
  EXPECT_TRUE(app.processes().with([](auto& t) { return !t.contains("ended") || !t.at("ended").stop_requested_at; }))
      << "no stop was asked of it";
  EXPECT_EQ(test::audit_of("ended").size(), audited);
  for (const auto& e : get_console_logs(app, "ended")) EXPECT_NE(e.stream, "input");
  EXPECT_TRUE(events.wait("server-status", R"({"serverId":"ended","status":"crashed"})", 10s));
  EXPECT_EQ(events.count("server-status", R"({"serverId":"ended","status":"stopped"})"), 0u);
  ::kill(static_cast<pid_t>(std::stol(*helper)), SIGKILL);
}

TEST_F(ConsoleInput, TheEchoRespectsTheLineLimit) {
  AppSettings settings = get_app_settings().value();
  settings.consoleLineLimit = 200;
  ASSERT_TRUE(set_app_settings(settings));
  for (int i = 0; i < 250; ++i) echo_console_command(app, "c1", "say " + std::to_string(i));
  auto lines = get_console_logs(app, "c1");
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.back().line, "say 249");
}

}  // namespace
}  // namespace ov::console
