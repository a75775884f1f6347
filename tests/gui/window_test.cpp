// The real window under a private X server: the page, the bridge both ways,
// the close guard and the window's shape.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/assets.hpp"
#include "platform/memory.hpp"
#include "platform/system_probe.hpp"
#include "platform/window.hpp"
#include "platform/window_automation.hpp"
#include "platform/window_probe.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Runs the script in the page; nullopt when no result came in time.
std::optional<std::string> eval(Window& window, std::string script,
                                Clock::duration timeout = 10s) {
  // The callback holds the promise through a shared pointer, so an answer that comes after this
  // function has given up still finds a promise to set. A promise on this stack would be gone by
  // then.
  auto result = std::make_shared<std::promise<std::string>>();
  auto future = result->get_future();
  window.evaluate(std::move(script), [result](std::string text) { result->set_value(text); });
  // A bare get() would block for as long as the page stays silent. Returning nullopt also keeps
  // "no result in time" apart from a result that is empty text.
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Evaluates until the result is `expected` (JSON text) or the deadline
// passes; returns the last result.
std::string poll(Window& window, const std::string& script, const std::string& expected,
                 Clock::duration within = 30s) {
  // The deadline is checked between tries and one try may take 5 s, so the call can outlast
  // `within` by about that much. A try that times out leaves `last` as it was, so the caller's
  // failure message shows the last answer the page did give.
  const auto deadline = Clock::now() + within;
  std::string last;
  while (Clock::now() < deadline) {
    if (auto got = eval(window, script, 5s)) {
      last = *got;
      // The texts are compared as JSON: a page string needs its quotes, as in "\"0.8.3\"", while a
      // number is plain, as in "1".
      if (last == expected) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  return last;
}

// A timeout or an empty result turns into the JSON string "no result", which fails the caller's
// comparison and shows up in its message. Other text is parsed, and json::parse throws if it is
// not JSON.
json eval_json(Window& window, const std::string& script) {
  auto text = eval(window, script);
  if (!text || text->empty()) return json("no result");
  return json::parse(*text);
}

bool wait_for_bridge(Window& window) {
  // While the document loads, the expression gives false. After that it gives the type of
  // ovBridge, which is "undefined" until the bridge is there, so only a complete page with its
  // bridge ends the poll early.
  return poll(window, "document.readyState === 'complete' && typeof window.ovBridge", "\"object\"") ==
         "\"object\"";
}

// A quiet page of the test's own, so that the front end's own handlers (its
// close guard above all) stay out of the way.
WindowConfig test_page() {
  WindowConfig config;
  config.page_html = "<!doctype html><html><head><meta charset=utf-8></head><body></body></html>";
  return config;
}

// What run_window returned and the error text it filled in. The tests check `opened` after the
// run, on the test's own thread, and print `error` when it is false.
struct Outcome {
  bool opened = false;
  std::string error;
};

// Runs the window on this thread and `drive` on another; `ended` turns true
// once run_window has returned, and the run is ended after `drive` returns
// in any case, so that a failed assertion cannot hang the test.
Outcome run_driven(InvokeHandler invoke,
                   std::function<void(Window&, const std::atomic<bool>& ended)> drive,
                   WindowConfig config = test_page()) {
  // The driver thread refers to `ended` and `drive` by reference. Both outlive it, because the
  // thread is joined before this function returns.
  std::atomic<bool> ended{false};
  std::thread driver;
  Outcome outcome;
  // This call holds the thread until the window has ended, so the test's steps need a thread of
  // their own. The driver keeps its own shared pointer to the window, which stays valid for the
  // whole of `drive`, even when the window closes halfway.
  outcome.opened = run_window(
      config, std::move(invoke),
      [&](std::shared_ptr<Window> window) {
        driver = std::thread([window, &drive, &ended] {
          drive(*window, ended);
          // An ASSERT in `drive` returns from that function alone, so control still gets here and
          // the window is told to quit. The code after run_driven in the test runs as well.
          window->quit();
        });
      },
      outcome.error);
  // Set before the join: a `drive` that sits in wait_until(ended) learns here that its close
  // worked. With the two lines swapped, the join would wait for that deadline to pass and the wait
  // would report false.
  ended = true;
  // The driver is started only by the callback above. If no window came up, there is no thread and
  // join() would throw.
  if (driver.joinable()) driver.join();
  return outcome;
}

// Returns the flag's value at the end, not whether the deadline was kept, so a flag that turns
// true during the last sleep still counts.
bool wait_until(const std::atomic<bool>& flag, Clock::duration within = 15s) {
  const auto deadline = Clock::now() + within;
  while (!flag && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return flag;
}

// Answers from worker threads, as the command layer does.
class Workers {
 public:
  // Destroying a thread that is still joinable ends the program, so this covers a test that leaves
  // early. The tests also call join() themselves right after run_driven: locals declared after the
  // Workers object are destroyed before it, and the threads may refer to them.
  ~Workers() { join(); }
  void start(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(fn));
  }
  void join() {
    // The lock is held while the threads are joined, so a function handed to start() must not call
    // start() on the same object: it would wait for the lock while join() waits for it.
    std::lock_guard lock(mutex_);
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    // Emptying the list lets join() run twice, once from the test and once from the destructor.
    // The second call finds nothing to do.
    threads_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

class WindowTest : public test::TempHomeTest {};

// First in the file, so that a direct run of the whole binary sees it before
// any display is opened in the process.
TEST_F(WindowTest, WithoutADisplayItSaysSoInsteadOfOpening) {
  const char* display = std::getenv("DISPLAY");
  // The value is copied before the environment changes, since the pointer from getenv may not
  // survive that. Afterwards `display` only tells whether the variable was set.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::string error;
  // Should a window open after all, the callback quits it at once. run_window then returns and the
  // test fails on `opened` instead of hanging.
  const bool opened = run_window(
      {}, nullptr, [](std::shared_ptr<Window> window) { window->quit(); }, error);
  // DISPLAY is put back for the tests that follow in the same process. WAYLAND_DISPLAY stays unset
  // for them.
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(error.empty());
}

TEST_F(WindowTest, PlaceholderShowsTheVersionAnsweredFromAnotherThread) {
  // The embedded index page is recognised by its element with the id "answer". A build that embeds
  // the real front end has no such element there, and the test is skipped rather than failed.
  const EmbeddedAsset* page = find_asset("/index.html");
  if (!page || page->bytes().find("id=\"answer\"") == std::string_view::npos)
    GTEST_SKIP() << "the built front end replaces the placeholder page";

  Workers workers;
  std::atomic<int> version_calls{0};
  std::string version_args;
  // Taken before the window is made, so the time covers opening it, loading the page, the call and
  // the 50 ms the worker sleeps.
  const auto started = Clock::now();
  Clock::duration shown{};
  auto invoke = [&](std::string command, std::string args, Reply reply) {
    if (command != "app_version") return reply(false, "unexpected " + command);
    ++version_calls;
    version_args = args;
    workers.start([reply] {
      std::this_thread::sleep_for(50ms);
      reply(true, "\"0.8.3\"");
    });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    EXPECT_EQ(poll(window, "document.getElementById('answer').textContent", "\"0.8.3\""),
              "\"0.8.3\"");
    // The poll looks about every 10 ms, so the figure is no finer than that. It is printed and
    // recorded but held to no limit, as it depends on the machine.
    shown = Clock::now() - started;
  }, WindowConfig{});
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
  EXPECT_EQ(version_calls, 1);
  // The handler gets the arguments as JSON text; a call that passes nothing of interest still
  // arrives as an empty object.
  EXPECT_EQ(json::parse(version_args), json::object());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(shown).count();
  std::printf("window showed the answer after %lld ms\n", static_cast<long long>(ms));
  RecordProperty("answer_shown_ms", std::to_string(ms));
}

TEST_F(WindowTest, AnErrorReachesThePageAsTheExactRejectionText) {
  Workers workers;
  std::string seen_args;
  auto invoke = [&](std::string command, std::string args, Reply reply) {
    if (command == "start_instance") seen_args = args;
    workers.start([reply] { reply(false, "서버를 찾을 수 없어요."); });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // Both outcomes are turned into objects with different keys, so a promise that resolved with
    // the same text would not pass for a rejection. The type shows that the reason is a plain
    // string and not an Error object.
    json got = eval_json(window,
                         "ovBridge.invoke('start_instance', {id: 'x\"1'}).then("
                         "v => ({resolved: v}), e => ({reason: e, type: typeof e}))");
    EXPECT_EQ(got, (json{{"reason", "서버를 찾을 수 없어요."}, {"type", "string"}}));
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
  // The quote inside the id has to survive being written as JSON by the page and read back here;
  // badly escaped text would fail to parse or give another id.
  EXPECT_EQ(json::parse(seen_args), (json{{"id", "x\"1"}}));
}

// The commands answer the app's own page only: its whole origin, not one
// that merely begins the same, and no other site.
TEST_F(WindowTest, APageOfAnotherOriginGetsTheAccessRuleAnswer) {
  // The three addresses differ from the app's own in one way each: a longer host name that starts
  // the same, a port after the right host, and another scheme and site altogether. A comparison of
  // the first characters alone would let the first two through.
  for (std::string address : {"ostrivelkane://app.x/", "ostrivelkane://app:8080/", "https://evil.example/"}) {
    SCOPED_TRACE(address);
    std::atomic<int> handled{0};
    auto invoke = [&](std::string, std::string, Reply reply) {
      // The handler answers with success, so a call that slipped through would show twice: as a
      // resolved value in the page and in this count.
      ++handled;
      reply(true, "\"should not run\"");
    };
    WindowConfig config = test_page();
    config.page_address = address;
    auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
      ASSERT_TRUE(wait_for_bridge(window));
      EXPECT_EQ(eval_json(window, "location.href"), address) << "the page is where the test put it";
      json got = eval_json(window, "ovBridge.invoke('app_version').then(v => ({resolved: v}), e => ({reason: e}))");
      EXPECT_EQ(got, (json{{"reason", "Command app_version not allowed by ACL"}}));
      // A destructive command gets the same refusal as a harmless one. A call that was allowed
      // would give 1 instead of the text.
      got = eval_json(window, "ovBridge.invoke('delete_web_account', {name: 'root'}).then(v => 1, e => e)");
      EXPECT_EQ(got, "Command delete_web_account not allowed by ACL");
    }, config);
    ASSERT_TRUE(outcome.opened) << outcome.error;
    EXPECT_EQ(handled, 0) << "no command reached the handler";
  }
  // the app's own origin, with a path, is served
  std::atomic<int> handled{0};
  // The counterpart to the loop: with the page at its default address the same command is handed
  // on exactly once. Without it, a bridge that refused everything would pass the checks above.
  auto outcome = run_driven([&](std::string, std::string, Reply reply) {
    ++handled;
    reply(true, "\"1.0\"");
  }, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    EXPECT_EQ(eval_json(window, "ovBridge.invoke('app_version')"), "1.0");
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
  EXPECT_EQ(handled, 1);
}

TEST_F(WindowTest, OverlappingCallsEachGetTheirOwnValue) {
  Workers workers;
  auto invoke = [&](std::string command, std::string args, Reply reply) {
    const int n = json::parse(args).value("n", -1);
    // The sleep is 5 * (20 - n) ms, so call 0 answers after 100 ms and call 19 after 5 ms. A
    // bridge that paired answers with calls by their order of arrival would give nearly all of
    // them the wrong value.
    workers.start([reply, n, command] {
      // later calls answer first
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (20 - n)));
      // Success with empty text stands for "no value". The page must see it as null, which the
      // last check of this test asks for.
      if (command == "empty") return reply(true, "");
      reply(true, json{{"n", n}, {"list", {n, "한"}}}.dump());
      reply(false, "a second answer is ignored");
    });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // Promise.all keeps the order of the calls whatever the order of the answers, so got[n]
    // belongs to call n.
    json got = eval_json(window,
                         "Promise.all(Array.from({length: 20}, (_, n) =>"
                         " ovBridge.invoke('echo', {n})))");
    ASSERT_TRUE(got.is_array()) << got;
    ASSERT_EQ(got.size(), 20u);
    for (int n = 0; n < 20; ++n) EXPECT_EQ(got[n], (json{{"n", n}, {"list", {n, "한"}}}));
    EXPECT_EQ(eval_json(window, "ovBridge.invoke('empty', {n: 1}).then(v => v === null)"),
              json(true));
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// Calls sent together come back together, each with its own answer, once
// the slowest has one: a failure, a dropped reply and a value side by side.
TEST_F(WindowTest, CallsSentTogetherComeBackTogetherEachWithItsOwnAnswer) {
  Workers workers;
  std::atomic<int> handed{0};
  auto invoke = [&](std::string command, std::string args, Reply reply) {
    ++handed;
    // The call returns without storing its Reply, so the last copy goes away here. The page must
    // still get an answer for this slot, the text in kUnansweredCall, or the whole group would
    // never come back.
    if (command == "forget") return;
    const int n = json::parse(args).value("n", -1);
    // With 5 * (10 - n) ms, call 9 is ready after 5 ms, call 2 after 40 ms and call 1 after 45 ms.
    // The first call in the list is therefore the one the group waits for.
    workers.start([reply, n, command] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (10 - n)));
      if (command == "fail") return reply(false, "안 돼요 \"" + std::to_string(n) + "\"");
      reply(true, json{{"n", n}}.dump());
    });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // One slot per call, in the order sent, holding either "ok" with the value or "err" with the
    // text. A failed call fills its own slot and does not reject the group, unlike Promise.all.
    // 'forget' is sent without arguments, which the handler does not read for it.
    json got = eval_json(window,
                         "ovBridge.invokeAll([['echo', {n: 1}], ['fail', {n: 2}], ['forget'], ['echo', {n: 9}]])");
    EXPECT_EQ(got, json::parse(R"([{"ok":{"n":1}},{"err":"안 돼요 \"2\""},{"err":")" +
                               std::string(kUnansweredCall) + R"("},{"ok":{"n":9}}])"));
    EXPECT_EQ(handed.load(), 4);
    // An empty list, something that is no list and a list of 257 calls are each refused as a
    // whole. The count stays at 4 even for the long one, so none of its calls ran before the
    // refusal.
    for (const char* bad : {"[]", "'echo'", "Array.from({length: 257}, () => ['echo'])"})
      EXPECT_EQ(eval_json(window, std::string("ovBridge.invokeAll(") + bad + ").then(v => v, e => ({reason: e}))"),
                (json{{"reason", "요청 형식이 맞지 않아요."}}))
          << bad;
    EXPECT_EQ(handed.load(), 4) << "a refused message runs nothing";
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// A standing round runs in the window by itself: the page hears its first
// answers and then only answers that changed (an ignored key aside, and a
// figure counted by its step), and nothing more once it ended the round or
// was loaded anew.
TEST_F(WindowTest, AStandingRoundTellsThePageOnlyWhatChanged) {
  Workers workers;
  std::atomic<int> calls{0}, version{0};
  auto invoke = [&](std::string command, std::string, Reply reply) {
    // a page of the app's own, loaded anew, asks for its own things
    if (command != "tick" && command != "fail") return reply(false, "");
    // Each call has its own number, so `at` differs in every answer and would make each round look
    // new if it were not ignored. `cpu` follows it through 2.0, 2.1 and 2.2: call 7 gives 2.1,
    // call 8 gives 2.2. With a step of 1 these count as one figure.
    const int at = ++calls;
    workers.start([reply, command, at, n = version.load()] {
      if (command == "fail") return reply(false, "안 돼요");
      // a figure that wavers below its step
      reply(true, json{{"n", n}, {"at", at}, {"cpu", 2.0 + (at % 3) * 0.1}}.dump());
    });
  };
  // Waits for a number of calls, not of rounds: a round of 'tick' and 'fail' makes two. After the
  // deadline it returns what was reached, and the checks that follow decide.
  auto wait_calls = [&](int at_least) {
    const auto deadline = Clock::now() + 30s;
    while (calls < at_least && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return calls.load();
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // Cuts each telling down to what matters: the error text of a failed call or the `n` of a good
    // one. The page turns that into a string and the evaluation writes the string as JSON again,
    // hence the doubly escaped quotes in the expected texts.
    const std::string heard = "JSON.stringify(window.heard.map(a => a.map(x => 'err' in x ? x.err : x.ok.n)))";
    // The round takes its calls, its pace, the keys to ignore, the listener and the steps by which
    // figures count. Its promise gives the function that ends it, kept in the page as endRound.
    // The script returns 1 because a function has no JSON form.
    ASSERT_EQ(eval_json(window,
                        "(window.heard = [], ovBridge.round([['tick', {}], ['fail']], 100, ['at'],"
                        " (a) => window.heard.push(a), {cpu: 1}).then(end => { window.endRound = end; return 1; }))"),
              json(1));
    EXPECT_EQ(poll(window, heard, R"("[[0,\"안 돼요\"]]")"), R"("[[0,\"안 돼요\"]]")");
    wait_calls(calls + 8);  // four more rounds, each answered the same but for `at`
    EXPECT_EQ(eval_json(window, "window.heard.length"), json(1));
    // `n` is neither ignored nor counted by a step, so this change has to reach the page, and
    // exactly once: the second telling holds both answers of the round, including the failure that
    // did not change.
    version = 1;
    EXPECT_EQ(poll(window, heard, R"("[[0,\"안 돼요\"],[1,\"안 돼요\"]]")"), R"("[[0,\"안 돼요\"],[1,\"안 돼요\"]]")");

    ASSERT_EQ(eval_json(window, "(window.endRound(), 1)"), json(1));
    // A round already under way may still make its calls. The pause lets those through before the
    // count is taken; the full second after it, many times the pace of 100, must then add none.
    std::this_thread::sleep_for(300ms);
    const int ended = calls;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(calls.load(), ended) << "no round after its end";

    // In turn: a pace of 10, no calls at all, calls that are not a list, and a step of zero. Each
    // is refused with the text for a malformed request, and no round starts.
    for (const char* bad : {"[['tick']], 10, [], () => {}", "[], 1000, [], () => {}", "'tick', 1000, [], () => {}",
                            "[['tick']], 1000, [], () => {}, {cpu: 0}"})
      EXPECT_EQ(eval_json(window, std::string("ovBridge.round(") + bad + ").then(() => 'started', e => e)"),
                json("요청 형식이 맞지 않아요."))
          << bad;
    // The function that would end this round is thrown away, so only the reload below can stop it.
    // The wait for two more calls makes sure that the round was running before the page goes.
    ASSERT_EQ(eval_json(window, "ovBridge.round([['tick']], 100, [], () => {}).then(() => 1)"), json(1));
    wait_calls(calls + 2);
    ASSERT_TRUE(eval(window, "location.reload()"));
    ASSERT_TRUE(wait_for_bridge(window));
    std::this_thread::sleep_for(300ms);
    const int reloaded = calls;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(calls.load(), reloaded) << "a new page has asked for no round";
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// A history the page draws the newest items of: a list that grows by items
// like those drawn (their times aside) tells the page nothing, a new figure
// among the newest does.
TEST_F(WindowTest, AStandingRoundOfAGrowingListCountsItsLastItemsAlone) {
  Workers workers;
  std::atomic<int> calls{0};
  std::atomic<int> newest{5};
  auto invoke = [&](std::string command, std::string, Reply reply) {
    if (command != "history") return reply(false, "");
    const int at = ++calls;
    // The list is as long as the number of the call, and all its items have v = 5 except the last,
    // which takes the current value of `newest`. Call 4 thus sends four items whose last three
    // match those of call 3 in all but `at`.
    workers.start([reply, at, v = newest.load()] {
      json list = json::array();
      for (int i = 0; i < at; i++) list.push_back({{"at", i}, {"v", 5}});
      list.back()["v"] = v;
      reply(true, list.dump());
    });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // The last argument, 3, is how many items at the end of a list are compared. The listener
    // notes the length of the list in each telling, so what it noted shows which calls were told.
    ASSERT_EQ(eval_json(window,
                        "(window.heard = [], ovBridge.round([['history', {}]], 100, ['at'],"
                        " (a) => window.heard.push(a[0].ok.length), {}, 3).then(() => 1))"),
              json(1));
    // Eight calls mean that several lists longer than three items have been asked for, which is
    // what gives the check for silence its weight.
    const auto deadline = Clock::now() + 30s;
    while (calls < 8 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // 1 item, 2 and then 3 differ as the last three items count; from then on the same
    EXPECT_EQ(eval_json(window, "JSON.stringify(window.heard)"), json("[1,2,3]"));
    // From the next call on, the last three items read 5, 5, 7. That differs from 5, 5, 5 once and
    // then stays the same however long the list grows, so there is one more telling and the length
    // settles at 4.
    newest = 7;
    EXPECT_EQ(poll(window, "window.heard.length", "4"), "4");
    EXPECT_EQ(eval_json(window, "ovBridge.round([['history']], 1000, [], () => {}, {}, -1).then(() => 'started', e => e)"),
              json("started")) << "a negative count is no count";
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, ADroppedReplyStillAnswersWithAnError) {
  Workers workers;
  auto invoke = [&](std::string command, std::string, Reply reply) {
    if (command == "forget_here") return;  // the Reply dies with this call
    // The Reply is moved into the worker's function, so no copy stays behind in the handler. The
    // lambda is mutable because it sets its own copy to null.
    workers.start([reply = std::move(reply)]() mutable {
      std::this_thread::sleep_for(20ms);
      reply = nullptr;  // the last copy goes on a worker thread
    });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // The two commands lose their Reply in different places, one on the thread that runs the
    // handler and one on a worker 20 ms later. The page must not be able to tell them apart.
    const json expected = {{"reason", std::string(kUnansweredCall)}, {"type", "string"}};
    for (const char* command : {"forget_here", "forget_later"}) {
      json got = eval_json(window, std::string("ovBridge.invoke('") + command +
                                       "').then(v => ({resolved: v}),"
                                       " e => ({reason: e, type: typeof e}))");
      EXPECT_EQ(got, expected) << command;
    }
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, EmittedEventsReachListenersUntilTheyUnsubscribe) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // The commas chain the steps and only the last value is returned. listen() gives a promise of
    // the function that unsubscribes, and the 'mark' listener is registered first, so both listen
    // once that promise is settled.
    ASSERT_EQ(eval_json(window,
                        "(window.got = [], window.marks = 0,"
                        "ovBridge.listen('mark', () => { window.marks++; }),"
                        "ovBridge.listen('server-status', p => window.got.push(p))"
                        ".then(off => { window.off = off; return typeof off; }))"),
              json("function"));
    // The text holds what would break a payload pasted raw into a script: quotes, a backslash, a
    // line break, the separator U+2028 and a closing script tag. All of it must arrive as it was
    // sent.
    const json first = {{"id", "a"}, {"text", "quote \" backslash \\ line\nsep\u2028 </script> 한"}};
    // Sent from a thread that is neither the window's nor the driver's. Joining it at once fixes
    // the order: this event is out before the 'mark' that follows, so once the mark is seen this
    // one must have been seen too.
    std::thread([&] { window.emit("server-status", first.dump()); }).join();
    window.emit("mark", "{}");
    EXPECT_EQ(poll(window, "window.marks", "1"), "1");
    EXPECT_EQ(eval_json(window, "window.got"), json::array({first}));

    ASSERT_EQ(eval_json(window, "window.off(), true"), json(true));
    window.emit("server-status", R"({"id":"b"})");
    window.emit("mark", "{}");  // events arrive in order: after this one, "b" was seen or never
    EXPECT_EQ(poll(window, "window.marks", "2"), "2");
    EXPECT_EQ(eval_json(window, "window.got.length"), json(1));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, AnEventOfBrokenTextArrivesMendedAndTheNextOnesStillCome) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_EQ(eval_json(window, "(window.got = [], ovBridge.listen('line', p => window.got.push(p.text)), 1)"), json(1));
    // a server's raw bytes: a stray byte, and a NUL that JSON text never holds raw
    window.emit("line", std::string("{\"text\":\"bad \xff byte\"}"));
    // The length is given because a string built from the literal alone would stop at the NUL. The
    // 15 bytes are the whole object, with the NUL before the closing quote.
    window.emit("line", std::string("{\"text\":\"nul\0\"}", 15));
    window.emit("line", R"({"text":"next"})");
    // Waiting for three events shows that neither broken payload stopped the ones behind it. In
    // the check below, each bad byte has become one replacement character and the text around it
    // is untouched.
    EXPECT_EQ(poll(window, "window.got.length", "3"), "3");
    EXPECT_EQ(eval_json(window, "window.got"), json::array({"bad \uFFFD byte", "nul\uFFFD", "next"}));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, AFloodOfEventsArrivesWholeInOrderAndAnEventBeforeAReplyStaysBeforeIt) {
  Workers workers;
  // The handler is made before there is a window, so the window reaches it through this pointer.
  // `drive` fills it in before it runs any script that calls 'go', and so before a worker reads
  // it.
  std::atomic<Window*> shown{nullptr};
  auto invoke = [&](std::string, std::string, Reply reply) {
    workers.start([&, reply] {
      Window& window = *shown.load();
      window.emit("term", R"({"n":"before"})");
      reply(true, "1");
      window.emit("term", R"({"n":"after"})");
    });
  };
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    shown = &window;
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_EQ(eval_json(window, "(window.seen = [], ovBridge.listen('term', p => window.seen.push(p.n)), 1)"), json(1));
    // far more than one evaluation carries, one of them larger than that alone
    std::thread([&] {
      for (int n = 0; n < 3000; ++n) {
        // Event 1500 carries 400 KiB and the others 100 bytes, so the large one has small ones
        // waiting on both sides of it. If it were sent by a separate path, it would come out of
        // order.
        std::string pad(n == 1500 ? 400 * 1024 : 100, 'x');
        window.emit("term", json{{"n", n}, {"pad", pad}}.dump());
      }
    }).join();
    EXPECT_EQ(poll(window, "window.seen.length", "3000"), "3000");
    // Event n has to stand at place n, which catches a lost, a doubled and a swapped event in one
    // check.
    EXPECT_EQ(eval_json(window, "window.seen.every((n, i) => n === i)"), json(true));

    // The list is copied at the moment the reply resolves. "after" may or may not have come by
    // then, so only the first entry is checked here.
    json order = eval_json(window,
                           "(window.seen = [], ovBridge.invoke('go').then(() => window.seen.slice()))");
    ASSERT_TRUE(order.is_array() && !order.empty()) << order;
    EXPECT_EQ(order[0], "before") << "an event sent before a reply comes before it";
    // This wait also keeps the window in place until the worker's last emit has arrived; the
    // worker still uses the window after it has replied.
    EXPECT_EQ(poll(window, "window.seen.join()", "\"before,after\""), "\"before,after\"");
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, EventsEmittedWhileThePageIsBusyComeTogetherAndStillBeforeTheReply) {
  Workers workers;
  std::atomic<Window*> shown{nullptr};
  constexpr int kEvents = 100;
  auto invoke = [&](std::string, std::string, Reply reply) {
    workers.start([&, reply] {
      Window& window = *shown.load();
      // each on its own, with the window idle in between
      for (int n = 0; n < kEvents; ++n) {
        window.emit("term", json{{"n", n}}.dump());
        std::this_thread::sleep_for(1ms);
      }
      reply(true, "1");
    });
  };
  // The page stays busy for 2 s in one script, while a hundred events at about 1 ms apart and the
  // reply are sent. They all pile up behind that script, which is the state the test is about.
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    shown = &window;
    ASSERT_TRUE(wait_for_bridge(window));
    // the page counts the tasks that bring it events
    ASSERT_EQ(eval_json(window,
                        "(window.seen = [], window.tasks = 0, window.inTask = false,"
                        " ovBridge.listen('term', p => { window.seen.push(p.n);"
                        "  if (!window.inTask) { window.inTask = true; window.tasks++;"
                        "   queueMicrotask(() => { window.inTask = false; }); } }), 1)"),
              json(1));
    // it asks, and then stays busy far longer than the events take to come
    ASSERT_EQ(eval_json(window,
                        "(window.answer = ovBridge.invoke('go').then(() => window.seen.length),"
                        " (() => { const end = performance.now() + 2000; while (performance.now() < end) {} })(), 1)"),
              json(1));
    EXPECT_EQ(poll(window, "window.seen.length", std::to_string(kEvents)), std::to_string(kEvents));
    EXPECT_EQ(eval_json(window, "window.seen.every((n, i) => n === i)"), json(true));
    // The promise was made to resolve with the number of events seen when the reply came. The full
    // count means that the reply overtook none of them.
    EXPECT_EQ(eval_json(window, "window.answer"), json(kEvents)) << "the reply comes after the events emitted before it";
    // A microtask runs once the running script is done, so the listener calls of one evaluation
    // share a single mark and count as one task. A hundred separate evaluations would count about
    // a hundred.
    const json tasks = eval_json(window, "window.tasks");
    ASSERT_TRUE(tasks.is_number()) << tasks;
    EXPECT_LE(tasks.get<int>(), 5) << "the events that waited came in a few evaluations, not one each";
  });
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, APageBehindAFloodHearsItMissedWhatItCanReadAgainKeepsEveryOtherEventAndIsAnsweredSoon) {
  Workers workers;
  auto invoke = [&](std::string, std::string, Reply reply) { workers.start([reply] { reply(true, "1"); }); };
  WindowConfig config = test_page();
  // 'batch' may be dropped when too much is waiting, and the page is then told through 'missed' so
  // that it can read the state again. 'keep' is not named here and must get through in full.
  config.droppable_events = {"batch"};
  config.missed_event = "missed";
  constexpr int kBatches = 400;
  constexpr size_t kBatchBytes = 100 * 1024;
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_EQ(eval_json(window,
                        "(window.seen = [], window.batchBytes = 0, window.done = false,"
                        " ovBridge.listen('batch', p => { window.batchBytes += p.pad.length; }),"
                        " ovBridge.listen('keep', p => window.seen.push(p.n)),"
                        " ovBridge.listen('missed', () => window.seen.push('missed')),"
                        // soon busy for 3 s (once this answer is out), then a call at once
                        " setTimeout(() => { const end = performance.now() + 3000; while (performance.now() < end) {}"
                        "  const asked = performance.now();"
                        "  ovBridge.invoke('go').then(() => { window.replyMs = performance.now() - asked; }); }, 300), 1)"),
              json(1));
    // The page starts its busy loop 300 ms after the script above and leaves it 3 s later. Waiting
    // 800 ms puts the start of the flood well inside that time, so the events have to queue.
    std::this_thread::sleep_for(800ms);
    std::thread([&] {
      const std::string pad(kBatchBytes, 'x');
      for (int n = 0; n < kBatches; ++n) {
        window.emit("batch", json{{"n", n}, {"pad", pad}}.dump());
        // One 'keep' follows every 40 batches: n = 39 sends 0, n = 79 sends 1, and n = 399 sends
        // 9. Ten in all, spread over the whole flood.
        if (n % 40 == 39) window.emit("keep", json{{"n", n / 40}}.dump());
      }
    }).join();
    // The call is made the moment the busy loop ends, with the backlog still in front of the page,
    // and replyMs counts from there. The busy time itself is not part of it.
    EXPECT_EQ(poll(window, "typeof window.replyMs", "\"number\"", 60s), "\"number\"");
    EXPECT_LT(eval_json(window, "window.replyMs").get<double>(), 1000) << "the reply waited for little of the flood";
    json seen = eval_json(window, "window.seen");
    std::vector<int> kept;
    int missed = 0;
    for (const json& s : seen) {
      if (s == "missed") ++missed;
      else kept.push_back(s.get<int>());
    }
    // The exact list shows that no 'keep' was lost and that they stayed in order, although batches
    // around them were dropped.
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << seen;
    EXPECT_GE(missed, 1) << seen;
    const double got = eval_json(window, "window.batchBytes").get<double>();
    // The flood is 400 times 100 KiB, about 39 MiB. Receiving less than that proves that some
    // batches were dropped; how many depends on the speed of the machine, so the figure is only
    // printed.
    EXPECT_LT(got, kBatches * kBatchBytes) << "what waited was bounded";
    std::printf("the page took %.0f of %zu batch bytes, heard 'missed' %d times\n", got, kBatches * kBatchBytes, missed);
  }, config);
  workers.join();
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, EventsThePageHasTakenLeaveNoCopyBehind) {
  auto invoke = [](std::string, std::string, Reply reply) { reply(true, "1"); };
  constexpr int kBatches = 160;
  constexpr size_t kBatchBytes = 512 * 1024;  // 80 MiB in all
  auto outcome = run_driven(invoke, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_EQ(eval_json(window, "(window.taken = 0, ovBridge.listen('batch', () => { window.taken++; }), 1)"), json(1));
    // Free heap memory is handed back before both readings, so that blocks the allocator merely
    // keeps for later are not mistaken for copies of events. The readings are of this process, the
    // one that emits, and not of the page's.
    return_free_memory();
    const uint64_t before = SystemProbe::resident_bytes(::getpid());
    std::thread([&] {
      const std::string pad(kBatchBytes, 'x');
      for (int n = 0; n < kBatches; ++n) {
        window.emit("batch", json{{"n", n}, {"pad", pad}}.dump());
        std::this_thread::sleep_for(2ms);
      }
    }).join();
    // The second reading makes sense only once the page has taken all 160 events; until then, some
    // of the memory could rightly belong to events still waiting.
    ASSERT_EQ(poll(window, "window.taken", std::to_string(kBatches), 60s), std::to_string(kBatches));
    return_free_memory();
    const uint64_t after = SystemProbe::resident_bytes(::getpid());
    // Each reading is turned into a double before the subtraction. The process may have shrunk,
    // and a difference of unsigned numbers would then wrap to a huge value.
    const double grown_mib = (static_cast<double>(after) - static_cast<double>(before)) / (1 << 20);
    EXPECT_LT(grown_mib, 30) << "of the 80 MiB handed to the page, " << grown_mib << " MiB stayed";
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, AssetsComeFromTheAppSchemeWithTheirTypes) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // fetch resolves for a 404 as well, so all three statuses can be read together. An answer that
    // handed out the index page for unknown paths would show up as 200 in the last two.
    json got = eval_json(window,
                         "Promise.all([fetch('/index.html'), fetch('/no/such/file.js'), fetch('/assets/gone-AAAAAAAA.js')])"
                         ".then(([page, missing, gone]) => ({href: location.href, secure: isSecureContext,"
                         " status: page.status, type: page.headers.get('content-type'),"
                         " missing: missing.status, gone: gone.status}))");
    // a chunk of another build is not there: the page is told so, not handed another file
    EXPECT_EQ(got, (json{{"href", "ostrivelkane://app/index.html"},
                         {"secure", true},
                         {"status", 200},
                         {"type", "text/html; charset=utf-8"},
                         {"missing", 404},
                         {"gone", 404}}));
  }, WindowConfig{});
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// The app's own pages come with the page policy as a header: a script
// slipped into the page as text does not run there. A page loaded without
// the policy (the test's own) runs it, so the check is not empty.
TEST_F(WindowTest, TheAppsPagesCarryThePolicyThatStopsInjectedScripts) {
  // A script element with text of its own runs as soon as it is put into the document, if it may
  // run at all; the 50 ms are only a margin. The flag is set to false first, so a page that blocks
  // the script reports false and not undefined.
  const std::string injected =
      "new Promise(done => { window.ran = false; const s = document.createElement('script');"
      " s.textContent = 'window.ran = true'; document.head.appendChild(s); setTimeout(() => done(window.ran), 50); })";
  struct Case {
    const char* name;
    WindowConfig config;
    bool runs;
  } cases[] = {{"the app's page", WindowConfig{}, false}, {"a page without the policy", test_page(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
      ASSERT_TRUE(wait_for_bridge(window));
      EXPECT_EQ(eval_json(window, injected), json(c.runs));
    }, c.config);
    ASSERT_TRUE(outcome.opened) << outcome.error;
  }
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // The header must be the policy constant word for word, so a policy loosened on the way to the
    // page is noticed even if it still stops the script above.
    EXPECT_EQ(eval_json(window, "fetch('/index.html').then(r => r.headers.get('content-security-policy'))"),
              json(std::string(kPagePolicy)));
  }, WindowConfig{});
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

WindowFacts facts_of(Window& window) {
  auto result = std::make_shared<std::promise<WindowFacts>>();
  auto future = result->get_future();
  read_window_facts(window, [result](WindowFacts facts) { result->set_value(facts); });
  // Default facts on a timeout let facts_when try again until its own deadline, instead of ending
  // the test.
  if (future.wait_for(10s) != std::future_status::ready) return {};
  return future.get();
}

// Waits for the toolkit to report the size.
WindowFacts facts_when(Window& window, int width, int height) {
  // Hands back the last reading even when the size was never reached, so the caller's comparison
  // fails with the size the window really had.
  const auto deadline = Clock::now() + 15s;
  WindowFacts facts;
  while (Clock::now() < deadline) {
    facts = facts_of(window);
    if (facts.width == width && facts.height == height) break;
    std::this_thread::sleep_for(10ms);
  }
  return facts;
}

TEST_F(WindowTest, UndecoratedTitledAndNeverSmallerThanTheMinimum) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    WindowFacts facts = facts_when(window, 1500, 950);
    EXPECT_EQ(facts.title, "Drovank");
    EXPECT_FALSE(facts.decorated);
    EXPECT_TRUE(facts.resizable);
    EXPECT_EQ(facts.width, 1500);
    EXPECT_EQ(facts.height, 950);
    // The window has no frame of the toolkit's, so the page should fill it: the inner size equals
    // the window's size.
    EXPECT_EQ(poll(window, "[innerWidth, innerHeight]", "[1500,950]"), "[1500,950]");
    EXPECT_EQ(eval_json(window, "ovBridge.window.isMaximized()"), json(false));

    // Smaller than the minimum both ways. The window must shrink from 1500 by 950 and stop at 1180
    // by 760; waiting for exactly that size also shows that the request was not simply ignored.
    request_window_size(window, 800, 500);
    facts = facts_when(window, 1180, 760);
    EXPECT_EQ(facts.width, 1180);
    EXPECT_EQ(facts.height, 760);

    // Above the minimum in both directions, so this size has to be granted as asked, and the page
    // has to follow it.
    request_window_size(window, 1300, 800);
    facts = facts_when(window, 1300, 800);
    EXPECT_EQ(facts.width, 1300);
    EXPECT_EQ(facts.height, 800);
    EXPECT_EQ(poll(window, "[innerWidth, innerHeight]", "[1300,800]"), "[1300,800]");
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

long pixel_of(Window& window, int x, int y) {
  auto result = std::make_shared<std::promise<long>>();
  auto future = result->get_future();
  read_window_pixel(window, x, y, [result](long rgb) { result->set_value(rgb); });
  // -1 stands for no reading. It cannot be mistaken for a colour, as those run from 0 to 0xFFFFFF.
  if (future.wait_for(10s) != std::future_status::ready) return -1;
  return future.get();
}

// The page is really drawn on the display, not only loaded.
TEST_F(WindowTest, ThePageIsPaintedOnTheDisplay) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // The second colour shows that the display follows a change and does not just keep its first
    // picture. The pixel read below lies near the bottom of the 950 high window, so the painting
    // must reach that far.
    for (long colour : {0xC80A1EL, 0x1E64C8L}) {
      char css[64];
      std::snprintf(css, sizeof css, "#%06lx", colour);
      ASSERT_EQ(eval_json(window, std::string("document.documentElement.style.background = '") +
                                      css + "', document.body.style.background = '" + css +
                                      "', true"),
                json(true));
      const auto deadline = Clock::now() + 15s;
      long seen = -1;
      while (Clock::now() < deadline && (seen = pixel_of(window, 700, 900)) != colour)
        std::this_thread::sleep_for(10ms);
      EXPECT_EQ(seen, colour) << std::hex << "saw " << seen;
    }
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// The names of the threads of this process's page processes, as they stand.
std::set<std::string> page_thread_names() {
  std::set<std::string> names;
  auto line_of = [](const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
  };
  // Processes come and go while /proc is read, and it also holds entries that are no processes.
  // For those line_of gives an empty line, which has no ')' and is skipped below.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string stat = line_of(entry.path() / "stat");
    // The process name stands in parentheses and may hold spaces or a ')' of its own, so the
    // fields are counted from the last one. For "12 (a) b) S 7" the text after it reads "S 7": the
    // state, then the parent.
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream fields(stat.substr(after_name + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    // Linux cuts a process name to 15 characters, so the 16 letters of WebKitWebProcess lose the
    // last. The parent check leaves out the page processes of other programs on the machine.
    if (parent != ::getpid() || line_of(entry.path() / "comm") != "WebKitWebProces") continue;
    for (const auto& task : std::filesystem::directory_iterator(entry.path() / "task", ec))
      names.insert(line_of(task.path() / "comm"));
  }
  return names;
}

// A page that makes garbage fast has it collected without a marking helper
// for each core, each of which every collection wakes over and over: the
// page of a window at rest stays asleep. That a collection ran is told by
// the page itself (a finalization callback), not by catching the engine's
// collector thread, which lives only while it collects.
TEST_F(WindowTest, ThePagesGarbageIsCollectedWithoutAHelperThreadForEachCore) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_TRUE(eval(window, "(window.collected = 0, window.told = new FinalizationRegistry(() => window.collected++), 0)"));
    std::mutex seen_lock;
    std::set<std::string> seen;
    std::atomic<bool> done{false};
    // Threads may live only briefly, so their names are gathered every 5 ms while the page works.
    // A single look at the end could miss a helper that had come and gone.
    std::thread looker([&] {
      while (!done) {
        auto names = page_thread_names();
        std::lock_guard hold(seen_lock);
        seen.merge(names);
        std::this_thread::sleep_for(5ms);
      }
    });
    std::optional<std::string> collected;
    const auto deadline = Clock::now() + 60s;
    do {
      // Each pass makes 300,000 objects that are garbage once the script returns and registers 100
      // more that nothing else holds. The callbacks run after the script, so a collection shows up
      // in the count a later pass returns, and the loop goes on until it leaves 0.
      collected = eval(window,
                       "(() => { let kept = []; for (let i = 0; i < 300000; i++) kept.push({ i, text: 'x' + i });"
                       " for (let i = 0; i < 100; i++) window.told.register({ i }, i);"
                       " return window.collected; })()");
    } while (collected && *collected == "0" && Clock::now() < deadline);
    done = true;
    // After the join no other thread touches `seen`, so the last merge below needs no lock.
    looker.join();
    ASSERT_TRUE(collected);
    EXPECT_NE(*collected, "0") << "no collection within a minute of garbage";
    seen.merge(page_thread_names());
    EXPECT_FALSE(seen.contains("HeapHelper"));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, AUserCloseClosesWhenNoGuardIsRegistered) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>& ended) {
    ASSERT_TRUE(wait_for_bridge(window));
    // a guard that was removed again no longer holds the window
    ASSERT_EQ(eval_json(window, "ovBridge.window.onCloseRequested(() => {}).then(off => off())"),
              json(nullptr));
    request_window_close(window);
    // `drive` has not returned yet, so run_driven has not called quit(). If `ended` turns true
    // here, the close request itself ended the window.
    EXPECT_TRUE(wait_until(ended));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, AGuardedCloseAsksThePageWhichThenClosesForReal) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>& ended) {
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_EQ(eval_json(window,
                        "(window.asked = 0,"
                        "ovBridge.window.onCloseRequested(() => { window.asked++; })"
                        ".then(off => typeof off))"),
              json("function"));
    request_window_close(window);
    EXPECT_EQ(poll(window, "window.asked", "1"), "1");
    // The guard has been asked and did nothing further, so the window must still be open. Having
    // waited for `asked` first, the check is not made before the request was handled.
    EXPECT_FALSE(ended);
    // close() goes past the guard, which is how a page that has its user's consent gets out. The
    // result is ignored because the window may be gone before it can answer.
    eval(window, "ovBridge.window.close(), true");
    EXPECT_TRUE(wait_until(ended));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// The page's own close button and Alt+F4 take the window manager's road, so
// one guard sees every close.
TEST_F(WindowTest, ThePagesCloseButtonAndAltF4AskTheGuardToo) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>& ended) {
    ASSERT_TRUE(wait_for_bridge(window));
    ASSERT_EQ(eval_json(window,
                        "(window.asked = 0,"
                        "ovBridge.window.onCloseRequested(() => { window.asked++; })"
                        ".then(off => { window.off = off; return typeof off; }))"),
              json("function"));
    // Unlike close(), requestClose() takes the road of a close by the user, so with a guard
    // registered it only asks.
    eval(window, "ovBridge.window.requestClose(), true");
    EXPECT_EQ(poll(window, "window.asked", "1"), "1");
    press_window_key(window, "<Alt>F4");
    EXPECT_EQ(poll(window, "window.asked", "2"), "2");
    press_window_key(window, "<Control>F4");  // not a close
    // There is no event to wait for when nothing should happen, so the test gives a wrong reaction
    // some time to show before it reads the count.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(eval_json(window, "window.asked"), json(2));
    EXPECT_FALSE(ended);
    // without a guard the same request closes
    ASSERT_EQ(eval_json(window, "(window.off(), new Promise(r => setTimeout(() => r(true), 100)))"), json(true));
    eval(window, "ovBridge.window.requestClose(), true");
    EXPECT_TRUE(wait_until(ended));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// The page knows when it may be driven (navigator.webdriver): only a test
// build started with the variable set to "1" lets WebDriver in.
TEST_F(WindowTest, OnlyATestBuildWithTheVariableLetsWebDriverDriveIt) {
#ifdef OV_TEST_BUILD
  const bool test_build = true;
#else
  const bool test_build = false;
#endif
  // The value of the variable, with null for unset, and whether the page may then be driven. "0"
  // and "yes" make sure that being set is not enough, and for "1" the answer depends on the build.
  const struct {
    const char* value;
    bool driven;
  } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", test_build}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv(kWebDriverVariable, c.value, 1);
    else
      unsetenv(kWebDriverVariable);
    auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
      ASSERT_TRUE(wait_for_bridge(window));
      // The raw result is compared, so a timeout matches neither "true" nor "false" and fails the
      // case.
      EXPECT_EQ(eval(window, "navigator.webdriver === true"), c.driven ? "true" : "false");
    });
    // Cleared before the ASSERT, which may leave the test, so that no later test starts its window
    // with the variable set.
    unsetenv(kWebDriverVariable);
    ASSERT_TRUE(outcome.opened) << outcome.error;
  }
}

TEST_F(WindowTest, SigtermEndsTheLoop) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>& ended) {
    ASSERT_TRUE(wait_for_bridge(window));
    ::kill(::getpid(), SIGTERM);
    // The signal goes to the whole test process. The window has to catch it and end its loop; with
    // the default action the process would die and no result would be reported.
    EXPECT_TRUE(wait_until(ended));
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

TEST_F(WindowTest, TheOpenDialogShowsAndAnswersThePageWithTheChoice) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // The script returns true at once and leaves the dialog's answer to window.chosen. Waiting for
    // the dialog's own promise would block the driver, which still has to look for the dialog and
    // answer it.
    const std::string open =
        "(window.chosen = 'waiting', ovBridge.dialog.open({title: '서버 파일 고르기', "
        "filters: [{name: 'Jar', extensions: ['jar']}]}).then(v => { window.chosen = v; }, "
        "e => { window.chosen = 'error: ' + e; }), true)";
    ASSERT_EQ(eval_json(window, open), json(true));
    const auto deadline = Clock::now() + 15s;
    bool shown = false;
    while (!(shown = test::window_titled_on_display("서버 파일 고르기")) && Clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(shown) << "the dialog is a window of its own";
    // one dialog at a time: a second ask is refused, the first stays open
    EXPECT_EQ(eval_json(window, "ovBridge.dialog.open({}).then(v => 'opened', e => e)"),
              json("이미 파일 고르기 창이 열려 있어요."));
    // The refusal of the second ask must not settle the first one, whose promise is still open.
    EXPECT_EQ(eval_json(window, "window.chosen"), json("waiting"));

    // Plays the user's choice. A dialog for one file answers with a plain string; the next one,
    // opened with `multiple`, answers with an array.
    answer_open_dialog(window, std::vector<std::string>{"/srv/mc/server.jar"});
    EXPECT_EQ(poll(window, "window.chosen", "\"/srv/mc/server.jar\""), "\"/srv/mc/server.jar\"");

    ASSERT_EQ(eval_json(window,
                        "(window.chosen = 'waiting', ovBridge.dialog.open({multiple: true}).then("
                        "v => { window.chosen = v; }), true)"),
              json(true));
    // This dialog has no title to look for, so a short pause gives it time to open before it is
    // answered.
    std::this_thread::sleep_for(200ms);
    answer_open_dialog(window, std::vector<std::string>{"/a.zip", "/b.zip"});
    EXPECT_EQ(poll(window, "JSON.stringify(window.chosen)", "\"[\\\"/a.zip\\\",\\\"/b.zip\\\"]\""),
              "\"[\\\"/a.zip\\\",\\\"/b.zip\\\"]\"");

    ASSERT_EQ(eval_json(window,
                        "(window.chosen = 'waiting', ovBridge.dialog.open({}).then("
                        "v => { window.chosen = v; }), true)"),
              json(true));
    std::this_thread::sleep_for(200ms);
    answer_open_dialog(window, std::nullopt);
    EXPECT_EQ(poll(window, "window.chosen", "null"), "null") << "a cancelled dialog answers null";
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// What the open dialog's filter lets through, for file names the user could see.
TEST_F(WindowTest, TheOpenDialogFiltersOnExtensionsInAnyCaseOrOnWholeFileNames) {
  // `shown` and `passes` go together by position: the second name passes the filter if the second
  // flag is true.
  struct Case {
    const char* filter;  // the page's filter entry
    const char* label;
    std::vector<std::string> shown;
    std::vector<bool> passes;
  };
  const std::vector<Case> cases = {
      {"{name: 'Jar', extensions: ['jar']}", "Jar",
       {"server.jar", "SERVER.Jar", "server.jar.disabled", "serverjar", "server.zip"},
       {true, true, false, false, false}},
      // a java program has no extension here: the name itself is the filter
      {"{name: 'Java 실행 파일', names: ['java']}", "Java 실행 파일",
       {"java", "javac", "java.exe", "Java", "my-java", "jav"},
       {true, false, false, false, false, false}},
      // a name is taken letter for letter, never as a pattern
      {"{name: 'odd', names: ['a*b?[c]']}", "odd",
       {"a*b?[c]", "axxbyc", "a*b?c"},
       {true, false, false}},
  };
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.filter);
      ASSERT_EQ(eval_json(window, std::string("(window.chosen = 'waiting', ovBridge.dialog.open({title: "
                                              "'고르기', filters: [") +
                                      c.filter + "]}).then(v => { window.chosen = v; }), true)"),
                json(true));
      std::promise<std::pair<std::string, std::vector<bool>>> read;
      const auto deadline = Clock::now() + 15s;
      std::pair<std::string, std::vector<bool>> seen;
      do {
        // A promise can be set only once, so each try gets a new one.
        read = {};
        read_dialog_filter(window, c.shown, [&](std::string label, std::vector<bool> passed) {
          read.set_value({std::move(label), std::move(passed)});
        });
        // Waits without a limit because the callback writes to `read` by reference; moving on
        // before it has run would pull that promise away from under it.
        seen = read.get_future().get();
        // An empty list means that there was no filter to ask yet, as the dialog may still be
        // opening. Each case has names to test, so a real answer is not empty.
        if (!seen.second.empty()) break;
        std::this_thread::sleep_for(50ms);
      } while (Clock::now() < deadline);
      EXPECT_EQ(seen.first, c.label);
      EXPECT_EQ(seen.second, c.passes);
      // Only one dialog may be open at a time, so it is cancelled, and the poll waits until the
      // page has heard it, before the next case opens its own.
      answer_open_dialog(window, std::nullopt);
      EXPECT_EQ(poll(window, "window.chosen", "null"), "null");
    }
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

// A session bus of the test's own that starts no service by itself, so a
// notification never reaches the desktop of whoever runs the tests.
struct PrivateBus {
  // Declared first and so destroyed last: the folder holds the bus's configuration and its socket,
  // and it goes only after the daemon has been killed.
  test::TempDir home;
  std::optional<platform::Child> daemon;
  std::string address;

  PrivateBus() {
    const auto config = home.path() / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:tmpdir="
                          << home.path().string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    // The daemon stays in the foreground, so it remains a child that can be killed, and prints its
    // address to standard output. That first line is how clients find it; the test checks that it
    // is not empty.
    auto peer = test::start_peer({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()});
    daemon = std::move(peer.child);
    address = peer.first_line;
  }
  ~PrivateBus() {
    if (daemon) daemon->kill_tree();
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Asks the bus itself whether anybody holds the name. A call that fails or times out prints no
  // "boolean true" and so counts as not owned.
  bool owned(const std::string& name) const {
    auto answer = test::run_program({"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                                    5s);
    return answer.out.find("boolean true") != std::string::npos;
  }
};

TEST_F(WindowTest, ADesktopNotificationGoesToTheSessionsNotificationService) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An optional keeps a variable that was unset apart from one set to empty text, so that the
  // environment can be put back exactly as it was.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  // Declared outside the driver's function, because the monitor's output is read after the window
  // has ended.
  std::optional<platform::Child> service, monitor;
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    // no notification service in the session: the page hears why
    const json refused = eval_json(window, "ovBridge.notify('Drovank', 'x').then(v => 'shown', e => e)");
    ASSERT_TRUE(refused.is_string());
    // Only the start is compared; the rest is the reason, whose wording is not the app's to fix.
    EXPECT_TRUE(refused.get<std::string>().starts_with("데스크톱 알림을 띄우지 못했어요: ")) << refused;

    platform::SpawnRequest watch;
    watch.argv = {"dbus-monitor", "--address", bus.address,
                  "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"};
    watch.pipe_stdin = watch.pipe_stderr = false;
    // The monitor starts before the notification service does, and the wait for that service gives
    // it time to attach, so the one call of interest is not missed.
    monitor = platform::Child::spawn(watch).value();
    platform::SpawnRequest start;
    start.argv = {"/usr/lib/notification-daemon/notification-daemon"};
    start.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address}};
    start.pipe_stdin = start.pipe_stdout = start.pipe_stderr = false;
    service = platform::Child::spawn(start).value();
    const auto deadline = Clock::now() + 15s;
    // Starting the process is not enough: until the service has taken its name on the bus, a
    // notification would fail just as the one above did.
    while (!bus.owned("org.freedesktop.Notifications") && Clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(bus.owned("org.freedesktop.Notifications"));

    EXPECT_EQ(eval_json(window, "ovBridge.notify('Drovank · 크래시', '서버가 갑자기 꺼졌어요.').then(v => 'shown', e => e)"),
              json("shown"));
  });
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(outcome.opened) << outcome.error;
  ASSERT_TRUE(monitor && service);
  // The monitor gets a moment to write down the call. It is killed before its output is drained,
  // so that the reading finds an end.
  std::this_thread::sleep_for(300ms);
  monitor->kill_tree();
  service->kill_tree();
  const std::string seen = test::drain(monitor->stdout_fd());
  EXPECT_NE(seen.find("string \"Drovank\""), std::string::npos) << "the application's name\n" << seen;
  EXPECT_NE(seen.find("string \"Drovank · 크래시\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("string \"서버가 갑자기 꺼졌어요.\""), std::string::npos) << seen;
}

TEST_F(WindowTest, AnAddressGoesToTheDesktopsHandlerAndThePageHearsWhyNot) {
  // the desktop's mail program: a script that notes the address it is handed
  const auto opened = home() / "opened-address";
  const auto script = home() / "test-mail";
  // Writes its first argument without a line break, so the file can be compared with the address
  // exactly.
  test::write_file(script, "#!/bin/sh\nprintf %s \"$1\" > '" + opened.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  test::write_file(data_home() / "applications" / "ov-test-mail.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + script.string() +
                       " %u\nMimeType=x-scheme-handler/mailto;\n");
  // Makes the entry above the default for mail addresses. Only that scheme is registered, which
  // leaves the phone number further down without a program.
  test::write_file(home() / ".config" / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/mailto=ov-test-mail.desktop\n");
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    const auto open = [&](const std::string& url) {
      // Written as JSON, the address becomes a quoted script string, whatever characters it holds.
      return eval_json(window, "ovBridge.openAddress(" + json(url).dump() + ").then(v => 'opened', e => e)");
    };
    // only web and mail addresses and phone numbers leave the app
    EXPECT_EQ(open("file:///etc/passwd"), json("이 주소는 열 수 없어요: file:///etc/passwd"));
    EXPECT_EQ(open("javascript:alert(1)"), json("이 주소는 열 수 없어요: javascript:alert(1)"));
    // a scheme the desktop has no program for
    const json refused = open("tel:+821012345678");
    ASSERT_TRUE(refused.is_string());
    // The app lets this scheme through and the desktop turns it down, so the message starts
    // differently from the two refusals above and goes on with the desktop's reason.
    EXPECT_TRUE(refused.get<std::string>().starts_with("주소를 열 수 없어요: ")) << refused;
    EXPECT_EQ(open("mailto:owner@example.com"), json("opened"));
  });
  if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(outcome.opened) << outcome.error;
  // "opened" tells that the program was started, not that it is done, so its file may appear only
  // after the window has closed.
  const auto deadline = Clock::now() + 15s;
  while (!std::filesystem::exists(opened) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  // The shell creates the file before printf writes to it. Without this pause the file could be
  // read while still empty.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(test::read_file(opened), "mailto:owner@example.com");
}

TEST_F(WindowTest, TheSaveDialogProposesANameAndAnswersThePathToWrite) {
  auto outcome = run_driven(nullptr, [&](Window& window, const std::atomic<bool>&) {
    ASSERT_TRUE(wait_for_bridge(window));
    const std::string save =
        "(window.chosen = 'waiting', ovBridge.dialog.save({title: '다른 곳에 저장', defaultPath: 'level.dat'})"
        ".then(v => { window.chosen = v; }, e => { window.chosen = 'error: ' + e; }), true)";
    ASSERT_EQ(eval_json(window, save), json(true));
    const auto deadline = Clock::now() + 15s;
    bool shown = false;
    while (!(shown = test::window_titled_on_display("다른 곳에 저장")) && Clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(shown) << "the dialog is a window of its own";
    // Open and save dialogs share the one place: while a save dialog is up, an open dialog is
    // refused as well.
    EXPECT_EQ(eval_json(window, "ovBridge.dialog.open({}).then(v => 'opened', e => e)"),
              json("이미 파일 고르기 창이 열려 있어요."));
    // The path does not have to exist: the dialog only names where to write, and the page gets it
    // as a plain string.
    answer_open_dialog(window, std::vector<std::string>{"/home/me/level.dat"});
    EXPECT_EQ(poll(window, "window.chosen", "\"/home/me/level.dat\""), "\"/home/me/level.dat\"");

    ASSERT_EQ(eval_json(window, "(window.chosen = 'waiting', ovBridge.dialog.save({}).then(v => { window.chosen = v; }), true)"),
              json(true));
    std::this_thread::sleep_for(200ms);
    answer_open_dialog(window, std::nullopt);
    EXPECT_EQ(poll(window, "window.chosen", "null"), "null") << "a cancelled dialog answers null";
  });
  ASSERT_TRUE(outcome.opened) << outcome.error;
}

}  // namespace
}  // namespace ov::platform
