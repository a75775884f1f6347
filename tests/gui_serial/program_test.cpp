// The program itself under a private X server. These run alone, since they
// measure how promptly the program answers.
#include <gtest/gtest.h>
#include <signal.h>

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

TEST_F(ProgramTest, SigtermEndsAnIdleProgramWithinASecond) {
  platform::SpawnRequest request;
  request.argv = {OV_BINARY_DIR "/ostrivelkane"};
  request.pipe_stdin = request.pipe_stdout = false;
  auto app = platform::Child::spawn(request);
  ASSERT_TRUE(app) << app.error();
  std::string errors;
  std::thread reader([&] { errors = test::drain(app->stderr_fd()); });
  struct Join {
    std::thread& t;
    platform::Child& c;
    ~Join() {
      if (!c.try_wait()) c.kill_tree();
      t.join();
    }
  } join{reader, *app};

  auto deadline = Clock::now() + 30s;
  while (!window_listed("Drovank") && Clock::now() < deadline && !app->try_wait())
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(window_listed("Drovank")) << "the window never appeared; exit "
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

}  // namespace
}  // namespace ov
