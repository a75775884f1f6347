// GET /api-events: the long poll over the web event queue.
#include "web/events.hpp"

#include <gtest/gtest.h>

#include <future>

#include "core/web_events.hpp"
#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::HttpReply;

class LongPoll : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
  }
  void start(std::chrono::milliseconds wait) {
    web::Options options;
    options.events_wait = wait;  // the product waits 25 s
    start_server(options);
    admin = sign_in("root", "admin password");
    manager = sign_in("mia", "manager password");
  }
  void push_status(std::string_view id) {
    push_web_event(app, kEventServerStatus, nlohmann::json{{"serverId", id}, {"status", "stopped"}});
  }
  struct Timed {
    HttpReply reply;
    std::chrono::steady_clock::duration took;
  };
  Timed poll(std::string_view query, std::string_view session) {
    auto began = std::chrono::steady_clock::now();
    HttpReply reply = call("GET", "/api-events" + std::string(query), "", session);
    return {reply, std::chrono::steady_clock::now() - began};
  }
  std::string admin, manager;
};

TEST_F(LongPoll, ANewEventEndsTheWaitAtOnce) {
  start(20s);
  push_status("A");
  auto waiting = std::async(std::launch::async, [&] { return poll("?after=1", admin); });
  std::this_thread::sleep_for(300ms);
  auto pushed = std::chrono::steady_clock::now();
  push_status("B");
  Timed got = waiting.get();
  auto latency = std::chrono::steady_clock::now() - pushed;
  EXPECT_EQ(got.reply.status, 200);
  EXPECT_EQ(got.reply.body, R"({"at":2,"events":[{"event":"server-status","payload":{"serverId":"B","status":"stopped"}}]})");
  EXPECT_LT(latency, 2s) << "answered long before the 20 s wait";
  std::cout << "[ events   ] answered "
            << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms after the push\n";
}

TEST_F(LongPoll, AnIdleQueueAnswersAfterTheWait) {
  start(400ms);
  Timed empty = poll("", admin);
  EXPECT_EQ(empty.reply.body, R"({"at":0,"events":[]})");
  EXPECT_GE(empty.took, 400ms);
  push_status("A");
  Timed idle = poll("?after=1", admin);
  EXPECT_EQ(idle.reply.body, R"({"at":1,"events":[]})");
  EXPECT_GE(idle.took, 400ms);
  // A cursor from before a restart of the application waits like an empty
  // queue, then moves back to the newest id instead of spinning.
  Timed ahead = poll("?after=9", admin);
  EXPECT_EQ(ahead.reply.body, R"({"at":1,"events":[]})");
  EXPECT_GE(ahead.took, 400ms);
  EXPECT_EQ(poll("", "").reply.status, 401);
}

TEST_F(LongPoll, CursorsReadAsNumbersAndAPageGetsWhateverTheQueueKept) {
  start(200ms);
  for (int i = 0; i < 5; ++i) push_status("A");
  struct Case {
    std::string query;
    size_t events;
  } cases[] = {{"?after=abc", 5}, {"?after=", 5}, {"", 5}, {"?after=%2B3", 2}, {"?x=1&after=4", 1}, {"?after=-1", 5}};
  for (const auto& c : cases) {
    nlohmann::json body = poll(c.query, admin).reply.json();
    EXPECT_EQ(body["at"], 5) << c.query;
    EXPECT_EQ(body["events"].size(), c.events) << c.query;
  }
  for (int i = 0; i < 2995; ++i) push_status("A");
  nlohmann::json all = poll("?after=10", admin).reply.json();
  EXPECT_EQ(all["at"], 3000);
  EXPECT_EQ(all["events"].size(), 2000u);
}

TEST_F(LongPoll, AManagerSeesOnlyItsServersEvents) {
  start(10s);
  push_status("B");
  push_status("A");
  push_web_event(app, kEventLogBatch,
                 std::vector<ServerLogEvent>{{"B", "b line", "stdout", false, ""}, {"A", "a line", "stdout", false, ""}});
  push_web_event(app, kEventLogBatch, std::vector<ServerLogEvent>{{"B", "only b", "stdout", false, ""}});
  push_web_event(app, kEventServerLag, nlohmann::json{{"serverId", "A"}, {"name", "a"}, {"tps", nullptr}, {"findings", nlohmann::json::array()}});
  nlohmann::json mine = poll("", manager).reply.json();
  EXPECT_EQ(mine["at"], 5);
  ASSERT_EQ(mine["events"].size(), 3u) << mine;
  EXPECT_EQ(mine["events"][0]["payload"]["serverId"], "A");
  EXPECT_EQ(mine["events"][1]["payload"].size(), 1u);
  EXPECT_EQ(mine["events"][1]["payload"][0]["line"], "a line");
  EXPECT_EQ(mine["events"][2]["event"], "server-lag");
  EXPECT_EQ(poll("", admin).reply.json()["events"].size(), 5u);
  // Other servers' news moves a manager's cursor on without a wait.
  push_status("B");
  Timed other = poll("?after=5", manager);
  EXPECT_EQ(other.reply.body, R"({"at":6,"events":[]})");
  EXPECT_LT(other.took, 5s) << "not held for the 10 s wait";
}

TEST_F(LongPoll, NothingIsQueuedWhileTheServerIsOff) {
  start(100ms);
  push_status("A");
  web::stop(app);
  push_status("B");
  EXPECT_EQ(app.web_events().newest_id(), 1u);
  start(100ms);
  push_status("C");
  nlohmann::json body = poll("", admin).reply.json();
  EXPECT_EQ(body["at"], 2);
  EXPECT_EQ(body["events"][1]["payload"]["serverId"], "C");
}

}  // namespace
}  // namespace ov
