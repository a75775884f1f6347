// The whole program's MCP endpoint under the limit a desktop session gives
// (1,024 descriptors, hard and soft): another local program holds idle
// connections open on it, or programs with the agent's own token send
// requests that stall or that the endpoint refuses, and the agent's calls
// with its token go on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "platform/descriptors.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "support/descriptors.hpp"
#include "support/ports.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::Client;
using test::HttpReply;
using test::Json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class McpDoor : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::raise_descriptor_limit();  // the idle connections are this process's too
    // the agent the app starts for a server: a stand-in where the app looks for it
    fs::create_directories(home() / ".local" / "bin");
    fs::create_symlink(fs::path(OV_SOURCE_DIR) / "tests" / "tools" / "fake_claude.py", home() / ".local" / "bin" / "claude");
    // a server that runs the stand-in Java when started, printing `kScenario`
    server = test::local_server(home() / "servers", "A", kScenario);
    test::register_servers({server});
    port = test::closed_port();
    backend.emplace(test::desktop_descriptor_limit(1024),
                    std::vector<std::pair<std::string, std::string>>{
                        {"OSTRIVELKANE_CALL_MCP_PORT", std::to_string(port)},
                        {"FAKE_CLAUDE_LOG", (home() / "fake-claude.jsonl").string()}});
    Json opened = backend->run(test::window("claude_open", {{"server", "A"}, {"fresh", true}, {"cols", 80}, {"rows", 24}}));
    ASSERT_TRUE(opened.contains("ok")) << opened.dump() << backend->errors();
    // the token the app gave the agent, as the agent reads it
    Json config = Json::parse(test::read_file(app_dir() / "claude-mcp-A.json"));
    std::string bearer = config["mcpServers"]["drovank"]["headers"]["Authorization"];
    token = bearer.substr(7);
  }
  void TearDown() override {
    backend.reset();
    test::end_fake_groups({server.path});
    // the stand-in's own child, should the app's end have missed it
    std::ifstream log(home() / "fake-claude.jsonl");
    for (std::string line; std::getline(log, line);)
      if (Json start = Json::parse(line, nullptr, false); start.contains("sleep")) ::kill(start["sleep"].get<pid_t>(), SIGKILL);
    TempHomeTest::TearDown();
  }

  // Its console floods for a while once it is started.
  static inline const std::string kScenario = [] {
    std::string scenario = "boot\ndone\n";
    for (int i = 0; i < 600; ++i) scenario += "flood 400\nsleep 50\n";
    return scenario;
  }();

  // A request of the agent's as its MCP client sends it.
  std::string request(std::string_view body) const {
    return "POST /mcp?server=A HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }
  HttpReply tools_list() {
    Client client(port);
    client.send(request(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    return client.read_reply(5s);
  }

  ServerInstance server;
  std::optional<test::LiveCall> backend;
  uint16_t port = 0;
  std::string token;
};

// Keeps `count` connections open, each having sent `sent` (nothing: idle
// ones), opening new ones in place of those the endpoint answers or closes,
// every `pause`, while it lives.
class OnTheDoor {
 public:
  OnTheDoor(uint16_t port, size_t count, std::string sent = "", std::chrono::milliseconds pause = 20ms)
      : thread_([=, this](std::stop_token stop) {
          std::vector<std::unique_ptr<Client>> held;
          while (!stop.stop_requested()) {
            std::erase_if(held, [](const auto& c) {
              if (!c->connected()) return true;
              if (!c->answered(0ms)) return false;
              c->read_reply(100ms);  // a refusal is read out, as a client does
              return true;
            });
            while (held.size() < count) {
              held.push_back(std::make_unique<Client>(port));
              if (!sent.empty()) held.back()->send(sent);
            }
            opened_ = true;
            std::this_thread::sleep_for(pause);
          }
        }) {
    while (!opened_) std::this_thread::sleep_for(10ms);
  }

 private:
  std::atomic<bool> opened_{false};
  std::jthread thread_;
};

TEST_F(McpDoor, SixtyFourIdleConnectionsLeaveTheAgentsCallsAnsweredWithinASecond) {
  ASSERT_EQ(tools_list().status, 200) << "before";
  OnTheDoor idle(port, 64);
  std::vector<Clock::duration> took;
  // over twice the time a head may take, so that idle ones are closed and opened anew meanwhile
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1s);
    auto began = Clock::now();
    HttpReply listed = tools_list();
    took.push_back(Clock::now() - began);
    EXPECT_EQ(listed.status, 200) << i << ": " << listed.head;
    EXPECT_TRUE(listed.json()["result"]["tools"].is_array()) << listed.body.substr(0, 200);
  }
  int in_time = static_cast<int>(std::count_if(took.begin(), took.end(), [](auto t) { return t < 1s; }));
  Clock::duration slowest = *std::max_element(took.begin(), took.end());
  EXPECT_EQ(in_time, 10) << "the slowest took " << slowest / 1ms << " ms";
  std::cout << "[ mcp door ] 64 idle connections held; the agent's slowest tools/list " << slowest / 1ms << " ms\n";
}

// Six requests with the agent's token that declare 100,000 bytes of body,
// send one and then nothing, opened anew as the endpoint closes them, and
// six event-stream GETs with the token in a reconnect loop: the agent's
// tools/list is answered every time.
TEST_F(McpDoor, StalledBodiesAndReconnectingEventStreamsOfTheAgentsTokenLeaveItsCallsAnswered) {
  ASSERT_EQ(tools_list().status, 200) << "before";
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  OnTheDoor stalled(port, 6,
                    "POST /mcp?server=A HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                        "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
  OnTheDoor streams(port, 6, "GET /mcp?server=A HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "Accept: text/event-stream\r\n\r\n",
                    1ms);
  std::vector<Clock::duration> took;
  int answered = 0;
  // longer than a stalled body's read may wait, so that some are closed and opened anew meanwhile
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1700ms);
    auto began = Clock::now();
    HttpReply listed = tools_list();
    took.push_back(Clock::now() - began);
    bool listed_tools = listed.status == 200 && listed.json()["result"]["tools"].is_array();
    answered += listed_tools;
    EXPECT_TRUE(listed_tools) << i << ": " << listed.head << listed.body.substr(0, 200);
  }
  EXPECT_EQ(answered, 10);
  std::cout << "[ mcp door ] 6 stalled bodies and 6 reconnecting event streams; the agent's slowest tools/list "
            << *std::max_element(took.begin(), took.end()) / 1ms << " ms\n";
}

// Ten MCP clients of the agent's token each calling read_console in a loop
// while the server floods its console: more calls at once than the token
// has places for, and every one of them answered.
TEST_F(McpDoor, TenClientsReadingAFloodingConsoleGetEveryCallAnswered) {
  ASSERT_TRUE(backend->run(test::window("start_instance", {{"id", "A"}})).contains("ok")) << backend->errors();
  ASSERT_TRUE(backend->saw("log:batch", "Flood line", 30s)) << "the console floods";
  const std::string call =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"read_console","arguments":{"lines":200}}})";
  std::atomic<int> replied{0}, unanswered{0}, other{0};
  std::atomic<int64_t> slowest_ms{0};
  std::atomic<bool> done{false};
  std::vector<std::jthread> clients;
  for (int c = 0; c < 10; ++c)
    clients.emplace_back([&] {
      while (!done) {
        auto began = Clock::now();
        Client client(port);
        client.send(request(call));
        HttpReply reply = client.read_reply(30s);
        int64_t ms = (Clock::now() - began) / 1ms;
        for (int64_t was = slowest_ms; ms > was && !slowest_ms.compare_exchange_weak(was, ms);) {
        }
        if (reply.status == 0) ++unanswered;
        else if (reply.status == 200 && reply.json()["result"]["content"][0]["text"].get<std::string>().find("Flood line") !=
                                            std::string::npos)
          ++replied;
        else
          ++other;
      }
    });
  std::this_thread::sleep_for(8s);
  done = true;
  clients.clear();
  EXPECT_EQ(unanswered, 0) << "calls whose connection ended without a reply";
  EXPECT_EQ(other, 0) << "calls answered with something other than the console";
  EXPECT_GT(replied, 100);
  std::cout << "[ mcp door ] " << replied << " read_console calls of 10 clients answered under a console flood, "
            << unanswered << " without a reply; the slowest " << slowest_ms << " ms\n";
}

}  // namespace
}  // namespace ov
