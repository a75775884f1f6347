// GET /api-events: the long poll over the web event queue.
#include "web/events.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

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

// An open page's poll waits without waking anyone until it is due (the
// waiting thread looked at it ten times a second): over two seconds of it,
// this process sleeps and wakes a few times at most.
TEST_F(LongPoll, AWaitingPollWakesNoThreadBeforeItIsDue) {
  start(3s);
  auto waiting = std::async(std::launch::async, [&] { return poll("?after=0", admin); });
  std::this_thread::sleep_for(300ms);
  auto wakes = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
  };
  const long before = wakes();
  std::this_thread::sleep_for(2s);
  const long woke = wakes() - before;
  Timed idle = waiting.get();
  EXPECT_EQ(idle.reply.body, R"({"at":0,"events":[]})");
  EXPECT_GE(idle.took, 3s);
  EXPECT_LT(woke, 8) << "the process slept and woke " << woke << " times while one poll waited";
}

TEST_F(LongPoll, CursorsReadAsNumbersAndAPageGetsWhateverTheQueueKept) {
  start(200ms);
  for (int i = 0; i < 5; ++i) push_status("A");
  // a cursor that does not read as a number is a first poll: no backlog
  struct Case {
    std::string query;
    size_t events;
  } cases[] = {{"?after=abc", 0}, {"?after=", 0}, {"", 0}, {"?after=%2B3", 2}, {"?x=1&after=4", 1}, {"?after=-1", 0}};
  for (const auto& c : cases) {
    nlohmann::json body = poll(c.query, admin).reply.json();
    EXPECT_EQ(body["at"], 5) << c.query;
    EXPECT_EQ(body["events"].size(), c.events) << c.query;
  }
  for (int i = 0; i < 2995; ++i) push_status("A");
  // 1001 to 3000 kept: a cursor just before them gets them all, one older is told it missed some
  nlohmann::json all = poll("?after=1000", admin).reply.json();
  EXPECT_EQ(all["at"], 3000);
  EXPECT_EQ(all["events"].size(), 2000u);
  EXPECT_EQ(poll("?after=10", admin).reply.body, R"({"at":3000,"events":[],"missed":true})");
}

TEST_F(LongPoll, AManagerSeesOnlyItsServersEvents) {
  start(10s);
  push_status("Z");  // what the page's first poll saw
  push_status("B");
  push_status("A");
  push_web_event(app, kEventLogBatch,
                 std::vector<ServerLogEvent>{{"B", "b line", "stdout", false, ""}, {"A", "a line", "stdout", false, ""}});
  push_web_event(app, kEventLogBatch, std::vector<ServerLogEvent>{{"B", "only b", "stdout", false, ""}});
  push_web_event(app, kEventServerLag, nlohmann::json{{"serverId", "A"}, {"name", "a"}, {"tps", nullptr}, {"findings", nlohmann::json::array()}});
  nlohmann::json mine = poll("?after=1", manager).reply.json();
  EXPECT_EQ(mine["at"], 6);
  ASSERT_EQ(mine["events"].size(), 3u) << mine;
  EXPECT_EQ(mine["events"][0]["payload"]["serverId"], "A");
  EXPECT_EQ(mine["events"][1]["payload"].size(), 1u);
  EXPECT_EQ(mine["events"][1]["payload"][0]["line"], "a line");
  EXPECT_EQ(mine["events"][2]["event"], "server-lag");
  EXPECT_EQ(poll("?after=1", admin).reply.json()["events"].size(), 5u);
  // Other servers' news moves a manager's cursor on without a wait.
  push_status("B");
  Timed other = poll("?after=6", manager);
  EXPECT_EQ(other.reply.body, R"({"at":7,"events":[]})");
  EXPECT_LT(other.took, 5s) << "not held for the 10 s wait";
}

// Batches of a busy console: 500 lines a batch, about 130 KB of text, the
// lines in runs of 50 from servers A and B by turns.
std::vector<ServerLogEvent> busy_batch() {
  std::vector<ServerLogEvent> lines;
  for (int i = 0; i < 500; ++i) lines.push_back({(i / 50) % 2 ? "B" : "A", std::string(200, 'x'), "stdout", false, ""});
  return lines;
}

TEST_F(LongPoll, APagesFirstPollGetsTheCursorAtOnceAndNoBacklog) {
  start(10s);
  // on an empty queue the first poll waits, and gets what comes meanwhile
  auto waiting = std::async(std::launch::async, [&] { return poll("?after=0", admin); });
  std::this_thread::sleep_for(200ms);
  push_status("A");
  EXPECT_EQ(waiting.get().reply.json()["events"].size(), 1u);

  for (int i = 0; i < 60; ++i) push_web_event(app, kEventLogBatch, busy_batch());
  for (const std::string& session : {admin, manager}) {
    Timed first = poll("?after=0", session);
    EXPECT_EQ(first.reply.status, 200);
    EXPECT_EQ(first.reply.body, R"({"at":61,"events":[]})");
    EXPECT_LT(first.took, 5s) << "answered at once, not after the 10 s wait";
  }
  push_status("A");
  EXPECT_EQ(poll("?after=61", admin).reply.json()["events"].size(), 1u) << "the page reads on from its cursor";
}

TEST_F(LongPoll, APageBehindGetsTheBacklogInRepliesUnderTheCap) {
  start(200ms);
  push_status("Z");  // the page's cursor
  for (int i = 0; i < 30; ++i) push_web_event(app, kEventLogBatch, busy_batch());
  // a batch of one line longer than a reply may be goes alone
  push_web_event(app, kEventLogBatch,
                 std::vector<ServerLogEvent>{{"A", std::string(web::kEventsReplyBytes + 10, 'l'), "stdout", false, ""}});
  push_status("A");
  struct Reader {
    std::string session;
    size_t lines;  // console lines it should see
  } readers[] = {{admin, 30 * 500 + 1}, {manager, 30 * 250 + 1}};
  for (const Reader& reader : readers) {
    uint64_t cursor = 1;
    size_t events = 0, lines = 0, replies = 0, alone = 0;
    while (cursor < 33 && replies < 100) {
      HttpReply reply = poll("?after=" + std::to_string(cursor), reader.session).reply;
      ++replies;
      nlohmann::json body = reply.json();
      // the reply's shape: {"at", "events": [{"event", "payload"}]}, in that order
      ASSERT_TRUE(body.is_object()) << reply.body.substr(0, 200);
      ASSERT_TRUE(reply.body.starts_with(R"({"at":)" + std::to_string(body["at"].get<uint64_t>()) + R"(,"events":[)"));
      ASSERT_EQ(body.size(), 2u);
      for (const auto& e : body["events"]) {
        ASSERT_EQ(e.size(), 2u);
        EXPECT_TRUE(e.contains("event") && e.contains("payload"));
        if (e["event"] == "log:batch") lines += e["payload"].size();
      }
      if (body["events"].size() == 1 && reply.body.size() > web::kEventsReplyBytes) ++alone;
      else EXPECT_LE(reply.body.size(), web::kEventsReplyBytes + 64);
      events += body["events"].size();
      ASSERT_GT(body["at"].get<uint64_t>(), cursor) << "every reply moves the page on";
      cursor = body["at"];
    }
    EXPECT_EQ(cursor, 33u);
    EXPECT_EQ(events, 32u) << "nothing lost between capped replies";
    EXPECT_EQ(lines, reader.lines);
    EXPECT_EQ(alone, 1u);
    EXPECT_GE(replies, 4u) << "30 batches of 130 KB take several replies";
  }
}

TEST_F(LongPoll, APageWhoseCursorFellBehindTheQueueIsToldSo) {
  start(200ms);
  for (int i = 0; i < 10; ++i) push_status("A");
  struct Case {
    std::string name;
    int more;         // pushed after the first ten
    uint64_t cursor;  // the page's
    bool missed;
  } cases[] = {
      {"the oldest kept is the next one", 1990, 10, false},      // ids 1..2000 kept
      {"the cursor itself dropped, nothing after it", 1, 1, false},  // 2..2001
      {"one dropped after the cursor", 1, 1, true},              // 3..2002
      {"many dropped", 3000, 10, true},                          // 3003..5002
      {"a first poll misses nothing", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.more; ++i) push_status("A");
    HttpReply reply = poll("?after=" + std::to_string(c.cursor), admin).reply;
    nlohmann::json body = reply.json();
    EXPECT_EQ(body.value("missed", false), c.missed) << reply.body.substr(0, 100);
    if (c.missed) {
      EXPECT_EQ(reply.body, R"({"at":)" + std::to_string(app.web_events().newest_id()) + R"(,"events":[],"missed":true})")
          << "what is left after the hole is skipped: the page reads on from the newest";
      EXPECT_EQ(poll("?after=" + std::to_string(body["at"].get<uint64_t>()), manager).reply.json().count("missed"), 0u)
          << "the next poll reads on from what is kept";
    }
  }
  // a manager misses as an administrator does, whatever it may see
  for (int i = 0; i < 2001; ++i) push_status("B");
  EXPECT_EQ(poll("?after=5000", manager).reply.body, R"({"at":7003,"events":[],"missed":true})");
}

TEST_F(LongPoll, NothingIsQueuedWhileTheServerIsOff) {
  start(100ms);
  push_status("A");
  web::stop(app);
  push_status("B");
  EXPECT_EQ(app.web_events().newest_id(), 1u);
  start(100ms);
  push_status("C");
  nlohmann::json body = poll("?after=1", admin).reply.json();
  EXPECT_EQ(body["at"], 2);
  ASSERT_EQ(body["events"].size(), 1u);
  EXPECT_EQ(body["events"][0]["payload"]["serverId"], "C");
}

}  // namespace
}  // namespace ov
