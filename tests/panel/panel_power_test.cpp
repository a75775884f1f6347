// Power, console lines and the console websocket of a panel server, against
// the loopback panel and its hand-written websocket endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/console_input.hpp"
#include "console/console_log.hpp"
#include "core/audit_log.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_console.hpp"
#include "panel/panel_state.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_view.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using test::FakePanel;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Drives start, stop, kill, console commands and polling through the app, then checks what the
// fake panel received and what the app now shows. The fake is steered with configure(): "states"
// is what the panel answers about a server, and "ws_script" is what its websocket says to a
// session. Sessions run beside the test, so their effects are awaited with eventually() rather
// than read at once. Two further tests need neither app nor panel and check the rules for home
// hosts and addresses from tables.
class PanelPowerTest : public test::TempHomeTest {
 protected:
  FakePanel fake;
  App app;
  std::string id;

  void SetUp() override {
    test::TempHomeTest::SetUp();
    id = fake.register_server();
  }

  // Frames are parsed here and dumped again by the tests; nlohmann's default object sorts its
  // keys, so "args" comes before "event" in the expected texts whatever order was sent.
  Json frames() {
    Json out = Json::array();
    for (const auto& entry : fake.log())
      if (entry["method"] == "WS") out.push_back(Json::parse(entry["body"].get<std::string>()));
    return out;
  }

  // Polls up to 200 times, 25 ms apart, so a condition has about 5 s to come true. The caller
  // asserts the result, because false means only that time ran out.
  template <class F>
  bool eventually(F&& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
};

TEST_F(PanelPowerTest, StartSendsTheSignalAndTheConsoleStreamsLines) {
  // The state has to be "offline", as a running or stopping server refuses the start. The scripted
  // output "a\r\n\r\nb\r\n" holds three line endings but yields two log lines, "a" and "b": the
  // blank one between them is dropped.
  fake.configure({{"states", {{"abc123", "offline"}}},
                  {"ws_script", {{{"event", "console output"}, {"args", {"a\r\n\r\nb\r\n"}}},
                                 {{"event", "status"}, {"args", {"starting"}}}}}});
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  // what the panel's figures say once the signal is in, so that the 5 s poll
  // and the websocket agree whichever comes last
  fake.configure({{"states", {{"abc123", "starting"}}}});
  auto power = fake.requests_to("/api/client/servers/wings/abc123/power");
  ASSERT_EQ(power.size(), 1u);
  EXPECT_EQ(power[0]["method"], "POST");
  EXPECT_EQ(Json::parse(power[0]["body"].get<std::string>()), Json({{"signal", "start"}}));
  auto audit = read_audit_entries().value();
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit.back().action, "패널로 시작");
  EXPECT_EQ(audit.back().detail, "abc123");

  ASSERT_TRUE(eventually([&] { return console::get_console_logs(app, id).size() >= 2; }));
  auto lines = console::get_console_logs(app, id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, "a");
  EXPECT_EQ(lines[1].line, "b");
  EXPECT_EQ(lines[0].stream, "stdout");
  // The auth frame comes first and the request for the log second, with a null argument. Both are
  // awaited, since console lines can be in before the test sees the frames.
  ASSERT_TRUE(eventually([&] { return frames().size() >= 2; }));
  Json sent = frames();
  EXPECT_EQ(sent[0].dump(), R"({"args":["tok"],"event":"auth"})");
  EXPECT_EQ(sent[1].dump(), R"({"args":[null],"event":"send logs"})");
  auto ws = fake.requests_to("/ws");
  EXPECT_EQ(ws[0]["headers"]["origin"], fake.url());

  // "status" reaches the server list
  ASSERT_TRUE(eventually([&] { return instance_view(app, *find_instance(id)).status == "running"; }));
  // The socket's "starting" is listed as status "running" but not yet ready.
  EXPECT_FALSE(instance_view(app, *find_instance(id)).ready);

  // a second session of the same run asks for the log no more
  app.panel().sessions.with([](auto& set) { set.clear(); });
  // With the session set emptied, attaching opens a new session; its auth is the third frame.
  attach_panel_console(app, *find_instance(id));
  ASSERT_TRUE(eventually([&] { return frames().size() >= 3; }));
  // A second "send logs" would follow the auth frame, so the test waits a little before counting.
  std::this_thread::sleep_for(200ms);
  int asks = 0;
  for (const auto& frame : frames()) asks += frame["event"] == "send logs";
  EXPECT_EQ(asks, 1);
}

TEST_F(PanelPowerTest, AConsoleLineLongerThanOneMebibyteIsCutAtACharacterBoundary) {
  // "가" is three bytes: 1 MiB is not a multiple of three, so the cut falls inside one
  std::string longest;
  // the fake sends it as JSON escapes, six bytes a character: the frame stays under its cap
  while (longest.size() < 1200 * 1024) longest += "가";
  fake.configure({{"states", {{"abc123", "offline"}}},
                  {"ws_script", {{{"event", "console output"}, {"args", {longest + "\r\nshort\r\n"}}}}}});
  ASSERT_TRUE(start_instance(app, Road::Window, id));
  ASSERT_TRUE(eventually([&] { return console::get_console_logs(app, id).size() >= 2; }));
  auto lines = console::get_console_logs(app, id);
  // 1,048,576 is 3 × 349,525 + 1, so the last whole character ends at 1,048,575. Cutting at the
  // full mebibyte would leave one stray byte of the next character.
  EXPECT_EQ(lines[0].line.size(), 1024u * 1024u - 1u);
  EXPECT_EQ(lines[0].line, longest.substr(0, 1024 * 1024 - 1));
  // The part cut off is dropped and does not become a line of its own; the next log line is the
  // next one sent.
  EXPECT_EQ(lines[1].line, "short");
}

TEST_F(PanelPowerTest, ARunningServerIsNotStartedAgain) {
  fake.configure({{"states", {{"abc123", "running"}}}});
  EXPECT_EQ(start_instance(app, Road::Window, id).error(), "이 서버는 이미 돌고 있는 중이에요.");
  fake.configure({{"states", {{"abc123", "stopping"}}}});
  EXPECT_EQ(start_instance(app, Road::Window, id).error(), "이 서버는 이미 정지하는 중이에요.");
  // Both refusals come before a power signal goes out, so the panel has seen no such request.
  EXPECT_TRUE(fake.requests_to("/api/client/servers/wings/abc123/power").empty());

  // Stopping and killing share one signature, so a table of function pointers covers both. The
  // state is still "stopping" from above, and neither action is refused for it.
  struct Case {
    Result<> (*act)(App&, std::string);
    std::string signal, action;
  } cases[] = {{&stop_instance, "stop", "패널로 정지"}, {&force_stop_instance, "kill", "패널로 작업 끝내기"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.act(app, id));
    auto power = fake.requests_to("/api/client/servers/wings/abc123/power");
    // The fake's log keeps growing over the cases, so the newest request is the one that belongs
    // to this case.
    EXPECT_EQ(Json::parse(power.back()["body"].get<std::string>())["signal"], c.signal);
    EXPECT_EQ(read_audit_entries().value().back().action, c.action);
  }
}

TEST_F(PanelPowerTest, ConsoleCommandsGoThroughThePanelAndAreNotRecorded) {
  // The command goes out as a POST body and also shows up as the last line of the local console
  // log, while the audit entry tells that a command was sent and not what it said.
  ASSERT_TRUE(console::send_console_command(app, id, "say hi"));
  auto sent = fake.requests_to("/api/client/servers/wings/abc123/command");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), Json({{"command", "say hi"}}));
  auto audit = read_audit_entries().value().back();
  EXPECT_EQ(audit.action, "패널로 명령");
  EXPECT_EQ(audit.detail, "명령 내용은 보안상 감사 기록에 저장하지 않아요.");
  EXPECT_EQ(console::get_console_logs(app, id).back().line, "say hi");
  // A line break inside the text is refused, so one call cannot carry two commands.
  EXPECT_EQ(console::send_console_command(app, id, "a\nb").error(), "콘솔 명령에는 줄바꿈을 넣을 수 없어요.");
}

TEST_F(PanelPowerTest, ThePollerAttachesRunningServersAndAJwtErrorEndsTheSession) {
  fake.configure({{"states", {{"abc123", "running"}}}, {"ws_script", {{{"event", "jwt error"}, {"args", {"x"}}}}}});
  // Until the first poll has answered, the view says the server is still being checked.
  EXPECT_TRUE(instance_view(app, *find_instance(id)).checking);
  ::testing::internal::CaptureStderr();
  // Capturing has to begin before this poll: it attaches the session, which may report its end at
  // any moment from then on.
  poll_panel_servers_once(app);
  EXPECT_TRUE(panel_polled_once(app, id));
  auto figures = panel_figures(app, id);
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->figures.state, "running");
  // 1,073,741,824 bytes is 1024³, one gibibyte.
  EXPECT_EQ(figures->figures.memory_bytes, 1073741824.0);
  auto view = instance_view(app, *find_instance(id));
  EXPECT_EQ(view.status, "running");
  EXPECT_TRUE(view.ready);
  EXPECT_FALSE(view.checking);
  // The set of sessions is empty before attaching too, so an empty set proves an ending only once
  // the websocket request has been seen.
  ASSERT_TRUE(eventually([&] { return !fake.requests_to("/ws").empty(); }));
  // The result is kept and asserted later, so that the capture is closed even when the session did
  // not end.
  bool ended = eventually([&] { return app.panel().sessions.with([](auto& s) { return s.empty(); }); });
  // the session's end is told on standard error, without its key
  std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_NE(told.find(" 콘솔이 끊겼어요: "), std::string::npos) << told;
  EXPECT_EQ(told.find("tok"), std::string::npos) << told;

  // an offline server gets no session
  fake.configure({{"states", {{"abc123", "offline"}}}});
  // Counted after the first session has ended; the offline poll must leave this number as it is.
  size_t sockets = fake.requests_to("/ws").size();
  poll_panel_servers_once(app);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake.requests_to("/ws").size(), sockets);
  EXPECT_EQ(instance_view(app, *find_instance(id)).status, "stopped");
}

TEST_F(PanelPowerTest, APollAnsweredAfterTheConsoleSaidMoreDoesNotUndoIt) {
  // The poll's answer is held back while the socket reports a newer state. The order aimed at is:
  // the poll asks, the console attaches, the socket says "starting", and then the poll's answer
  // comes in. Figures from the older question must not replace the newer word.
  fake.configure({{"states", {{"abc123", "offline"}}},
                  {"resources_stall", 1.0},
                  {"ws_script", {{{"event", "status"}, {"args", {"starting"}}}}}});
  std::thread poll([&] { poll_panel_servers_once(app); });
  // Gives the poll time to send its question before the console attaches.
  std::this_thread::sleep_for(100ms);
  attach_panel_console(app, *find_instance(id));
  bool told = eventually([&] {
    auto figures = panel_figures(app, id);
    return figures && figures->figures.state == "starting";
  });
  // later polls agree with the socket
  fake.configure({{"states", {{"abc123", "starting"}}}});
  // Joined before the assertion, because a failed ASSERT leaves the function and destroying a
  // joinable std::thread ends the process.
  poll.join();
  ASSERT_TRUE(told);
  EXPECT_EQ(panel_figures(app, id)->figures.state, "starting");
  EXPECT_EQ(instance_view(app, *find_instance(id)).status, "running");
}

TEST(PanelConsoleRules, MessagesAndHomeHosts) {
  EXPECT_EQ(panel_socket_message("auth", Json::array({"tok"})), R"({"args":["tok"],"event":"auth"})");
  // IPv6 hosts are given in brackets, as in an address. Private ranges, localhost and names under
  // .local or .home.arpa count as home; a public name, a public address and an empty host do not.
  struct Case {
    const char* host;
    bool home;
  } cases[] = {{"192.168.1.20", true}, {"10.0.0.1", true},     {"[fd12::5]", true},   {"[2001:db8::1]", false},
               {"localhost", true},    {"nas.local", true},    {"box.home.arpa", true}, {"example.com", false},
               {"8.8.8.8", false},     {"", false}};
  for (const Case& c : cases) EXPECT_EQ(is_home_network_host(c.host), c.home) << c.host;
}

// A home name passes for ws:// only while each address it resolves to does.
TEST(PanelConsoleRules, ResolvedAddressesOfAHomeName) {
  struct Case {
    const char* address;
    bool home;
  } cases[] = {{"192.168.0.9", true},       {"10.20.30.40", true},      {"172.16.0.1", true},
               {"172.31.255.255", true},    {"172.32.0.1", false},      {"169.254.3.4", true},
               {"127.0.0.1", true},         {"100.64.0.1", false},      {"8.8.8.8", false},
               {"::1", true},               {"fd00::1", true},          {"fe80::1", true},
               {"2001:4860::8888", false},  {"::ffff:192.168.1.1", true}, {"::ffff:1.1.1.1", false},
               {"nas.local", false},        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(is_home_address(c.address), c.home) << c.address;
}

}  // namespace
}  // namespace ov::panel
