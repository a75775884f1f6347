// The program itself under a private X server. These run alone, since they
// measure how promptly the program answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ProgramTest : public test::TempHomeTest {};

bool window_listed(const std::string& title) {
  auto listing = test::run_program({"xwininfo", "-root", "-children"}, 5s);
  return listing.out.find("\"" + title + "\"") != std::string::npos;
}

// A program run for a test, its standard error collected; ended (with what
// it started) when the test is done with it.
struct Running {
  explicit Running(std::vector<std::string> argv) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.pipe_stdin = request.pipe_stdout = false;
    auto spawned = platform::Child::spawn(request);
    EXPECT_TRUE(spawned) << spawned.error();
    if (!spawned) return;
    child = std::move(*spawned);
    reader = std::thread([this] { errors = test::drain(child->stderr_fd()); });
  }
  ~Running() {
    if (child && !child->try_wait()) child->kill_tree();
    if (reader.joinable()) reader.join();
  }
  std::optional<platform::Child> child;
  std::string errors;
  std::thread reader;
};

// Waits (30 s at most) until the program's window is on the display.
bool window_appeared(Running& app, const std::string& title) {
  auto deadline = Clock::now() + 30s;
  while (!window_listed(title) && Clock::now() < deadline && app.child && !app.child->try_wait())
    std::this_thread::sleep_for(50ms);
  return window_listed(title);
}

TEST_F(ProgramTest, SigtermEndsAnIdleProgramWithinASecond) {
  Running running({OV_BINARY_DIR "/ostrivelkane"});
  ASSERT_TRUE(running.child);
  platform::Child* app = &*running.child;
  const std::string& errors = running.errors;
  ASSERT_TRUE(window_appeared(running, "Drovank")) << "the window never appeared; exit "
                                                   << (app->try_wait() ? app->try_wait()->code.value_or(-1) : -2)
                                                   << "; stderr: " << errors;

  std::this_thread::sleep_for(1500ms);  // the page has loaded: the program is idle
  ASSERT_FALSE(app->try_wait()) << errors;

  auto sent = Clock::now();
  kill(app->pid(), SIGTERM);
  while (!app->try_wait() && Clock::now() - sent < 5s) std::this_thread::sleep_for(5ms);
  auto took = Clock::now() - sent;
  auto status = app->try_wait();
  if (!status) app->kill_tree();
  ASSERT_TRUE(status) << "still running 5 s after SIGTERM";
  EXPECT_EQ(status->code, 0) << "signal " << status->signal.value_or(0);
  EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// How far from the top a top-level window stands: its line in the root's
// list of children, which xwininfo prints topmost first; -1 when absent.
int place_from_top(const std::string& title) {
  auto listing = test::run_program({"xwininfo", "-root", "-children"}, 5s);
  size_t at = listing.out.find("\"" + title + "\"");
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::count(listing.out.begin(), listing.out.begin() + static_cast<long>(at), '\n'));
}

// A second start of the program while its window is open brings that window
// above the others and ends; the first one runs on.
TEST_F(ProgramTest, ASecondStartBringsTheOpenWindowToTheFront) {
  Running app({OV_BINARY_DIR "/ostrivelkane"});
  ASSERT_TRUE(app.child);
  ASSERT_TRUE(window_appeared(app, "Drovank")) << app.errors;
  std::this_thread::sleep_for(1500ms);  // its start-up is done: the door is open
  Running cover({"xmessage", "-geometry", "1600x1000+0+0", "covering"});
  ASSERT_TRUE(window_appeared(cover, "xmessage"));
  ASSERT_GT(place_from_top("Drovank"), place_from_top("xmessage")) << "the other window lies on top";

  auto second = test::run_program({OV_BINARY_DIR "/ostrivelkane"}, 20s);
  EXPECT_EQ(second.status.code, 0) << second.err;
  EXPECT_NE(second.err.find("Drovank이 이미 열려 있어서 그 창을 앞으로 가져왔어요."), std::string::npos) << second.err;
  auto raised = Clock::now() + 5s;
  while (place_from_top("Drovank") > place_from_top("xmessage") && Clock::now() < raised)
    std::this_thread::sleep_for(20ms);
  EXPECT_LT(place_from_top("Drovank"), place_from_top("xmessage"));
  EXPECT_FALSE(app.child->try_wait()) << "the first program runs on";
}

}  // namespace
}  // namespace ov
