// The console websocket's two limits: a frame of more than 4 MiB ends the
// session without a line of it, and a node that does not finish its
// handshake within 15 s is given up before the token is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/console_log.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_console.hpp"
#include "panel/panel_state.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr size_t kFrameLimit = 4 * 1024 * 1024;

class PanelConsoleLimits : public test::TempHomeTest {
 protected:
  test::FakePanel fake;
  App app;
  std::string id;

  void SetUp() override {
    test::TempHomeTest::SetUp();
    id = fake.register_server();
  }
  void TearDown() override {
    app.panel().stop_and_join();
    test::TempHomeTest::TearDown();
  }

  bool session_running() {
    return app.panel().sessions.with([&](auto& set) { return set.contains(id); });
  }
  size_t frames_received() {
    size_t count = 0;
    for (const auto& entry : fake.log()) count += entry["method"] == "WS";
    return count;
  }
  std::vector<std::string> console_lines() {
    std::vector<std::string> out;
    for (const auto& line : console::get_console_logs(app, id)) out.push_back(line.line);
    return out;
  }
};

// A console frame of exactly `size` bytes whose one line is all "x".
std::string frame_of(size_t size) {
  std::string head = R"({"event":"console output","args":[")", tail = R"("]})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(PanelConsoleLimits, AFrameAboveFourMebibytesEndsTheSessionWithoutItsLines) {
  struct Row {
    size_t size;
    bool taken;
  };
  // the refused frame first: its session ends by itself and leaves the console empty
  for (const Row& row : {Row{kFrameLimit + 1, false}, Row{kFrameLimit, true}}) {
    SCOPED_TRACE(row.size);
    fake.configure({{"states", {{"abc123", "running"}}},
                    {"ws_script", {frame_of(row.size), {{"event", "console output"}, {"args", {"after\r\n"}}}}}});
    attach_panel_console(app, *find_instance(id));
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (row.taken ? console_lines().size() >= 2 : !session_running()) break;
      std::this_thread::sleep_for(25ms);
    }
    if (row.taken) {
      auto lines = console_lines();
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], std::string(1024 * 1024, 'x'));  // the line cap still holds
      EXPECT_EQ(lines[1], "after");
    } else {
      EXPECT_FALSE(session_running());
      EXPECT_TRUE(console_lines().empty());
    }
  }
}

TEST_F(PanelConsoleLimits, AHandshakeThatStallsIsGivenUpAfterFifteenSecondsWithoutTheToken) {
  fake.configure({{"states", {{"abc123", "running"}}}, {"ws_stall", 40.0}});
  ::testing::internal::CaptureStderr();
  auto began = std::chrono::steady_clock::now();
  attach_panel_console(app, *find_instance(id));
  while (session_running() && std::chrono::steady_clock::now() - began < 30s) std::this_thread::sleep_for(50ms);
  auto took = std::chrono::steady_clock::now() - began;
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(session_running());
  EXPECT_GE(took, 14s);
  EXPECT_LT(took, 25s);
  EXPECT_NE(said.find("콘솔에 붙다가 시간이 지났어요."), std::string::npos) << said;
  EXPECT_EQ(frames_received(), 0u);
}

}  // namespace
}  // namespace ov::panel
