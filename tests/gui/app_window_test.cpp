// The application's window end to end: the page asks the back end through
// the bridge and the command table.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app.hpp"
#include "app/window_road.hpp"
#include "platform/assets.hpp"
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

TEST_F(AppWindowTest, ThePageGetsItsAnswerThroughTheCommandTable) {
  if (!platform::find_asset("/main.js")) GTEST_SKIP() << "the placeholder page is not embedded";
  App app;
  WorkPool pool;
  std::string answer;
  std::thread driver;
  std::string error;
  bool ran = platform::run_window(
      {}, window_invoke_handler(app, pool),
      [&](std::shared_ptr<platform::Window> window) {
        driver = std::thread([window, &answer] {
          auto deadline = Clock::now() + 30s;
          while (Clock::now() < deadline) {
            answer = evaluate(*window, "document.getElementById('answer')?.textContent ?? ''");
            if (answer == "\"0.8.3\"") break;
            std::this_thread::sleep_for(20ms);
          }
          window->quit();
        });
      },
      error);
  if (driver.joinable()) driver.join();
  ASSERT_TRUE(ran) << error;
  EXPECT_EQ(answer, "\"0.8.3\"");
}

}  // namespace
}  // namespace ov
