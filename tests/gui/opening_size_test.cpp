// The program's window on screens of their own: it opens at its own size
// where the screen's work area holds it, and within the area where that is
// smaller, so that no control opens off screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <thread>

#include "support/desktop_work_area.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An X server of the test's own with one screen of the given size ("1280x800").
class PrivateScreen {
 public:
  explicit PrivateScreen(const std::string& size) {
    // a number of its own, picked at random: one left to Xvfb may be that of
    // a server ending beside it, which then takes the new one's socket along
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
      const std::string number = std::to_string(std::uniform_int_distribution(100, 999)(pick));
      platform::SpawnRequest request;
      // kept as it is when its last client leaves: a look at the screen before
      // the program is there would start the server over, and a program
      // connecting meanwhile is turned away
      request.argv = {"Xvfb", ":" + number, "-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"};
      request.pipe_stdin = request.pipe_stderr = false;
      auto started = platform::Child::spawn(request);
      if (!started) continue;
      pollfd ready{started->stdout_fd(), POLLIN, 0};
      char line[16] = {};
      if (::poll(&ready, 1, 20'000) == 1 && ::read(started->stdout_fd(), line, sizeof line - 1) > 0) {
        display_ = ":" + std::to_string(std::atoi(line));
        server_ = std::move(*started);
      } else {
        started->kill_tree();
        started->wait();
      }
    }
  }
  ~PrivateScreen() {
    if (!server_) return;
    server_->kill_tree();
    server_->wait();
  }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::optional<platform::Child> server_;
};

struct Box {
  int x = -1, y = -1, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

void PrintTo(const Box& box, std::ostream* out) {
  *out << box.width << "x" << box.height << " at " << box.x << "," << box.y;
}

// Where the program's window stands on the display, as the X server has it.
std::optional<Box> window_box(const std::string& display) {
  auto seen = test::run_program({"xwininfo", "-name", "Drovank"}, 5s, {{"DISPLAY", display}});
  if (!seen.status.success()) return std::nullopt;
  Box box;
  const std::pair<const char*, int*> fields[] = {
      {"Absolute upper-left X", &box.x}, {"Absolute upper-left Y", &box.y}, {"Width", &box.width}, {"Height", &box.height}};
  for (auto [name, into] : fields) {
    std::smatch found;
    if (!std::regex_search(seen.out, found, std::regex(std::string(name) + ":\\s+(-?\\d+)"))) return std::nullopt;
    *into = std::stoi(found[1]);
  }
  return box;
}

class OpeningSizeTest : public test::TempHomeTest {};

TEST_F(OpeningSizeTest, TheWindowOpensAtItsSizeOrWithinTheScreensWorkArea) {
  struct Case {
    const char* what;
    std::string screen;
    std::optional<Box> work_area;  // what a desktop leaves of the screen
    Box opens;
  } cases[] = {
      {"a screen that holds it", "1920x1080", std::nullopt, {0, 0, 1500, 950}},
      {"a laptop's screen", "1280x800", std::nullopt, {0, 0, 1280, 800}},
      // the window's least size gives way as well
      {"a screen below its least size", "1024x700", std::nullopt, {0, 0, 1024, 700}},
      // a desktop places the window itself: only the size is the program's
      {"a desktop's panels take off height", "1920x1080", Box{0, 40, 1920, 900}, {0, 0, 1500, 900}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateScreen screen(c.screen);
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    std::optional<test::DesktopWorkArea> desktop;
    if (c.work_area) {
      desktop.emplace(screen.display(), c.work_area->x, c.work_area->y, c.work_area->width, c.work_area->height);
      ASSERT_TRUE(desktop->held());
    }
    platform::SpawnRequest request;
    request.argv = {OV_BINARY_DIR "/ostrivelkane"};
    request.env = {{"DISPLAY", screen.display()}};
    request.unset_env = {"WAYLAND_DISPLAY"};
    request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
    auto program = platform::Child::spawn(request);
    ASSERT_TRUE(program) << program.error();
    // the window is mapped first and sized as the toolkit settles it
    std::optional<Box> box;
    for (auto deadline = Clock::now() + 30s; Clock::now() < deadline && !program->try_wait();) {
      box = window_box(screen.display());
      if (box && box->width == c.opens.width && box->height == c.opens.height) break;
      std::this_thread::sleep_for(50ms);
    }
    program->kill_tree();
    program->wait();
    // its helpers go with it before the next case starts the program on the same data folder,
    // which one still holding that folder would turn away
    for (int i = 0; i < 500 && platform::process_group_alive(program->pid()); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(box) << "the window never appeared";
    if (c.work_area) {
      EXPECT_EQ(std::pair(box->width, box->height), std::pair(c.opens.width, c.opens.height));
    } else {
      EXPECT_EQ(*box, c.opens);
    }
  }
}

}  // namespace
}  // namespace ov
