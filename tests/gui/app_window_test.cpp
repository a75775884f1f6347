// The application's window end to end: the built front end reaches its home
// screen and asks the back end through the bridge and the command table.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app.hpp"
#include "app/window_road.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class AppWindowTest : public test::TempHomeTest {};

std::string evaluate(platform::Window& window, const std::string& script) {
  auto result = std::make_shared<std::promise<std::string>>();
  auto future = result->get_future();
  window.evaluate(script, [result](std::string text) { result->set_value(text); });
  return future.wait_for(5s) == std::future_status::ready ? future.get() : "";
}

// Polls the page until the expression gives `want` (JSON text).
std::string poll(platform::Window& window, const std::string& script, const std::string& want) {
  auto deadline = Clock::now() + 30s;
  std::string got;
  while (Clock::now() < deadline) {
    got = evaluate(window, script);
    if (got == want) break;
    std::this_thread::sleep_for(20ms);
  }
  return got;
}

TEST_F(AppWindowTest, TheFrontEndReachesHomeAndAsksTheBackEnd) {
  App app;
  WorkPool pool;
  std::string ready, answer;
  std::thread driver;
  std::string error;
  bool ran = platform::run_window(
      {}, window_invoke_handler(app, pool),
      [&](std::shared_ptr<platform::Window> window) {
        driver = std::thread([window, &ready, &answer] {
          ready = poll(*window, "document.querySelector('[data-ready=\"home\"]') !== null", "true");
          answer = poll(*window, "ovBridge.invoke('app_version', {})", "\"0.8.3\"");
          window->quit();
        });
      },
      error);
  if (driver.joinable()) driver.join();
  ASSERT_TRUE(ran) << error;
  EXPECT_EQ(ready, "true") << "the home screen never marked itself ready";
  EXPECT_EQ(answer, "\"0.8.3\"");
}

}  // namespace
}  // namespace ov
