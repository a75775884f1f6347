#include "core/web_events.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"

namespace ov {
namespace {

std::vector<uint64_t> ids(const std::vector<WebEvent>& events) {
  std::vector<uint64_t> out;
  for (const auto& e : events) out.push_back(e.id);
  return out;
}

void push_n(App& app, int n) {
  for (int i = 0; i < n; ++i) push_web_event(app, kEventServerAlert, json::Value{{"n", i}});
}

TEST(WebEvents, NothingIsQueuedWhileTheWebServerIsOff) {
  App app;
  push_n(app, 3);
  push_web_event(app, kEventLogBatch, std::vector<ServerLogEvent>{{"s1", "hi", "stdout", false, ""}});
  EXPECT_EQ(app.web_events().size(), 0u);
  EXPECT_EQ(app.web_events().newest_id(), 0u);
}

TEST(WebEvents, IdsCountFromOneAcrossEventNames) {
  App app;
  app.set_web_panel_running(true);
  push_web_event(app, kEventServerAlert, json::Value{{"serverId", "s1"}, {"kind", "크래시"}});
  push_web_event(app, kEventServerStatus, json::Value{{"serverId", "s1"}, {"status", "crashed"}});
  push_web_event(app, kEventLogBatch, std::vector<ServerLogEvent>{{"s1", "Done", "stdout", false, "\x1b[32mDone"}});
  auto events = app.web_events().after(0);
  EXPECT_EQ(ids(events), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(events[1].event, "server-status");
  EXPECT_EQ(events[1].payload["status"], "crashed");
  EXPECT_EQ(events[2].event, "log:batch");
  EXPECT_EQ(events[2].payload.dump(),
            R"([{"ansi":"\u001b[32mDone","line":"Done","noise":false,"serverId":"s1","stream":"stdout"}])");
  EXPECT_EQ(ids(app.web_events().after(2)), (std::vector<uint64_t>{3}));
  EXPECT_TRUE(app.web_events().after(3).empty());
}

TEST(WebEvents, TheQueueKeepsTheNewest2000) {
  struct Case {
    int pushes;
    uint64_t first, last;
  } cases[] = {{2000, 1, 2000}, {2001, 2, 2001}, {2500, 501, 2500}};
  for (const auto& c : cases) {
    App app;
    app.set_web_panel_running(true);
    push_n(app, c.pushes);
    auto all = app.web_events().after(0);
    ASSERT_EQ(all.size(), 2000u) << c.pushes;
    EXPECT_EQ(all.front().id, c.first);
    EXPECT_EQ(all.back().id, c.last);
    // a browser whose last id dropped out gets what is kept, without an error
    EXPECT_EQ(app.web_events().after(c.first > 1 ? c.first - 1 : 0).size(), 2000u);
    EXPECT_EQ(app.web_events().after(c.last - 5).size(), 5u);
  }
}

TEST(WebEvents, IdsContinueWhenTheWebServerStartsAgain) {
  App app;
  app.set_web_panel_running(true);
  push_n(app, 4);
  app.set_web_panel_running(false);
  push_n(app, 10);
  app.set_web_panel_running(true);
  push_web_event(app, kEventServerLag, json::Value{{"serverId", "s1"}, {"tps", nullptr}});
  auto events = app.web_events().after(0);
  EXPECT_EQ(ids(events), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(events.back().event, "server-lag");
}

TEST(WebEvents, PushesFromManyThreadsGetUniqueConsecutiveIds) {
  App app;
  app.set_web_panel_running(true);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&] { push_n(app, 100); });
  }
  auto events = app.web_events().after(0);
  ASSERT_EQ(events.size(), 800u);
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].id, i + 1);
}

}  // namespace
}  // namespace ov
