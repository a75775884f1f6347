// The application's window end to end: the built front end reaches its home
// screen and asks the back end through the bridge and the command table; its
// close guard holds a running server; its import sheet registers a folder
// chosen in the native dialog.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "app/setup.hpp"
#include "app/window_road.hpp"
#include "platform/window_probe.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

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

// A press on the first button inside `scope` whose text is `label`.
std::string click_button(const std::string& scope, const std::string& label) {
  return "(() => { const b = [...document.querySelectorAll('" + scope + " button')].find(b => b.textContent.trim() === '" +
         label + "'); if (!b) return false; b.click(); return true; })()";
}

// Runs the application's window as the program does (events reach the page)
// on this thread and `drive` on another; the run ends once `drive` returns.
// Returns whether the window ended before that.
bool run_app_window(App& app, std::function<void(platform::Window&, const std::atomic<bool>& ended)> drive) {
  WorkPool pool;
  std::atomic<bool> ended{false};
  std::thread driver;
  std::string error;
  size_t listener = 0;
  bool ran = platform::run_window(
      {}, window_invoke_handler(app, pool),
      [&](std::shared_ptr<platform::Window> window) {
        listener = app.events().subscribe(
            [window](std::string_view event, std::string_view payload) { window->emit(event, payload); });
        driver = std::thread([window, &drive, &ended] {
          drive(*window, ended);
          window->quit();
        });
      },
      error);
  ended = true;
  if (driver.joinable()) driver.join();
  if (listener) app.events().unsubscribe(listener);
  EXPECT_TRUE(ran) << error;
  return ran;
}

TEST_F(AppWindowTest, TheFrontEndReachesHomeAndAsksTheBackEnd) {
  App app;
  std::string ready, answer;
  run_app_window(app, [&](platform::Window& window, const std::atomic<bool>&) {
    ready = poll(window, "document.querySelector('[data-ready=\"home\"]') !== null", "true");
    answer = poll(window, "ovBridge.invoke('app_version', {})", "\"0.8.3\"");
  });
  EXPECT_EQ(ready, "true") << "the home screen never marked itself ready";
  EXPECT_EQ(answer, "\"0.8.3\"");
}

class AppWindowWithServers : public test::LocalServerTest {};

// Every close, from the title bar, the window manager or Alt+F4, meets the
// guard while a local server runs; only the user's "stop all and close" ends
// the window, and the program stops the server after that.
TEST_F(AppWindowWithServers, TheCloseGuardHoldsARunningServerUntilTheUserConfirms) {
  ServerInstance server = add_server("guarded", "boot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "guarded"));
  ASSERT_TRUE(ready("guarded"));
  const pid_t group = test::fake_group(server.path);
  ASSERT_GT(group, 1);
  const fs::path stdin_file = fs::path(server.path) / "fake-stdin.txt";

  bool ended_by_confirm = false;
  run_app_window(app, [&](platform::Window& window, const std::atomic<bool>& ended) {
    ASSERT_EQ(poll(window, "document.querySelector('.server-card.running') !== null", "true"), "true");
    const std::vector<std::pair<std::string, std::function<void()>>> roads = {
        {"title bar", [&] { evaluate(window, "document.querySelector('.window-buttons .close').click(), true"); }},
        {"window manager", [&] { platform::request_window_close(window); }},
        {"Alt+F4", [&] { platform::press_window_key(window, "<Alt>F4"); }},
    };
    for (const auto& [road, close] : roads) {
      SCOPED_TRACE(road);
      close();
      EXPECT_EQ(poll(window, "document.querySelector('.close-guard .close-guard-list')?.textContent ?? ''",
                     "\"Test guarded실행 중\""),
                "\"Test guarded실행 중\"");
      EXPECT_FALSE(ended);
      EXPECT_EQ(::kill(-group, 0), 0) << "the server still runs";
      EXPECT_TRUE(running("guarded"));
      ASSERT_EQ(evaluate(window, click_button(".close-guard", "확인")), "true");
      EXPECT_EQ(poll(window, "document.querySelector('.close-guard') === null", "true"), "true");
    }
    EXPECT_EQ(test::read_file(stdin_file), "") << "nothing asked the server to stop yet";
    ASSERT_EQ(evaluate(window, "document.querySelector('.window-buttons .close').click(), true"), "true");
    ASSERT_EQ(poll(window, "document.querySelector('.close-guard') !== null", "true"), "true");
    evaluate(window, click_button(".close-guard", "모두 정지하고 닫기"));
    const auto deadline = Clock::now() + 15s;
    while (!ended && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ended_by_confirm = ended;
  });
  ASSERT_TRUE(ended_by_confirm) << "the window closed once the user confirmed";
  shutdown_app(app);
  EXPECT_EQ(test::read_file(stdin_file), "stop\n");
  EXPECT_FALSE(running("guarded"));
  EXPECT_TRUE(test::eventually([&] { return ::kill(-group, 0) != 0; }, 10s)) << "the server's processes are gone";
}

TEST_F(AppWindowWithServers, TheImportSheetRegistersAFolderChosenInTheNativeDialog) {
  const fs::path folder = home() / "elsewhere" / "old-survival";
  test::write_file(folder / "server.jar", "not really a jar");
  test::write_file(folder / "server.properties", "server-port=25601\n");

  std::string notice;
  run_app_window(app, [&](platform::Window& window, const std::atomic<bool>&) {
    ASSERT_EQ(poll(window, "document.querySelector('[data-ready=\"home\"]') !== null", "true"), "true");
    ASSERT_EQ(poll(window, click_button(".topbar", "서버 가져오기"), "true"), "true");
    ASSERT_EQ(poll(window, "document.querySelector('.modal-import') !== null", "true"), "true");
    ASSERT_EQ(evaluate(window,
                       "(() => { const b = [...document.querySelectorAll('.import-choice')].find(b => "
                       "b.textContent.startsWith('서버 폴더 선택')); b.click(); return true; })()"),
              "true");
    ASSERT_TRUE(test::eventually([] { return test::window_titled_on_display("서버 폴더 선택"); }, 15s))
        << "the native folder dialog is shown";
    platform::answer_open_dialog(window, std::vector<std::string>{folder.string()});
    EXPECT_EQ(poll(window, "document.querySelectorAll('.server-card').length", "1"), "1");
    notice = poll(window, "document.querySelector('.notice-stack [role=status]')?.textContent ?? ''",
                  "\"서버를 가져왔어요.\"");
  });
  EXPECT_EQ(notice, "\"서버를 가져왔어요.\"");
  auto listed = load_instances();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(fs::path(listed->front().path), folder) << "kept where it was";
  EXPECT_EQ(listed->front().port, 25601);
}

}  // namespace
}  // namespace ov
