// The whole program's MCP endpoint under the limit a desktop session gives
// (1,024 descriptors, hard and soft): another local program holds idle
// connections open on it, and the agent's calls with its token go on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "platform/descriptors.hpp"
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
    fs::create_directories(home() / "door");
    ASSERT_TRUE(test::add_local_server("A", home() / "door"));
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
    // the stand-in's own child, should the app's end have missed it
    std::ifstream log(home() / "fake-claude.jsonl");
    for (std::string line; std::getline(log, line);)
      if (Json start = Json::parse(line, nullptr, false); start.contains("sleep")) ::kill(start["sleep"].get<pid_t>(), SIGKILL);
    TempHomeTest::TearDown();
  }

  HttpReply tools_list() {
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    Client client(port);
    client.send("POST /mcp?server=A HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return client.read_reply(5s);
  }

  std::optional<test::LiveCall> backend;
  uint16_t port = 0;
  std::string token;
};

// Keeps `count` idle connections open, opening new ones in place of those
// the endpoint closes, while it lives.
class IdleOnTheDoor {
 public:
  IdleOnTheDoor(uint16_t port, size_t count)
      : thread_([=, this](std::stop_token stop) {
          std::vector<std::unique_ptr<Client>> held;
          while (!stop.stop_requested()) {
            std::erase_if(held, [](const auto& c) { return !c->connected() || c->closed_by_server(0ms); });
            while (held.size() < count) held.push_back(std::make_unique<Client>(port));
            opened_ = true;
            std::this_thread::sleep_for(20ms);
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
  IdleOnTheDoor idle(port, 64);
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

}  // namespace
}  // namespace ov
