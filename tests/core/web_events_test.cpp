/*
 * Drives the queue of web events that an App holds: events go in through push_web_event and come
 * back through web_events().after(id), which returns the entries newer than that id. The queue
 * takes events only while the web panel is marked as running, gives each accepted one the next id,
 * and keeps it as finished JSON text that the tests compare literally. It is bounded both by entry
 * count and by bytes, and the oldest entries leave first while ids keep rising. The tests build a
 * fresh App wherever they expect ids to begin at 1.
 */
#include "core/web_events.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "state/app.hpp"

namespace ov {
namespace {

using Json = nlohmann::json;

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
  // Both payload forms are tried, a JSON value and a list of log lines, since the off state has to
  // hold for either.
  push_web_event(app, kEventLogBatch, std::vector<ServerLogEvent>{{"s1", "hi", "stdout", false, ""}});
  EXPECT_EQ(app.web_events().size(), 0u);
  // A newest id of 0 shows that the dropped pushes used up no ids either.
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
  EXPECT_EQ(events[1].event(), "server-status");
  // Payloads are compared as exact text, so a change in spacing or key order fails here even if
  // the JSON means the same.
  EXPECT_EQ(events[1].payload(), R"({"serverId":"s1","status":"crashed"})");
  EXPECT_EQ(events[2].event(), "log:batch");
  EXPECT_EQ(events[2].text->entry,
            R"({"event":"log:batch","payload":[{"serverId":"s1","line":"Done","stream":"stdout","noise":false,)"
            R"("ansi":"\u001b[32mDone","seq":0}]})");
  // The bound is exclusive: after(2) starts at 3, and asking from the newest id gives an empty
  // list.
  EXPECT_EQ(ids(app.web_events().after(2)), (std::vector<uint64_t>{3}));
  EXPECT_TRUE(app.web_events().after(3).empty());
}

TEST(WebEvents, TheQueueKeepsTheNewest2000) {
  // With 2500 pushes the first id kept is 2500 - 2000 + 1 = 501; 2000 pushes fill the queue
  // exactly and drop nothing.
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
    // For the last case this asks after 2495 and gets 2496 to 2500.
    EXPECT_EQ(app.web_events().after(c.last - 5).size(), 5u);
  }
}

// A busy console's batches: 500 lines of about 260 bytes each as text.
std::vector<ServerLogEvent> busy_batch(const std::string& server) {
  return std::vector<ServerLogEvent>(500, ServerLogEvent{server, std::string(200, 'x'), "stdout", false, ""});
}

TEST(WebEvents, TheQueueHoldsAtMostItsBytesBeyondTheNewestEntry) {
  App app;
  app.set_web_panel_running(true);
  WebEventQueue& queue = app.web_events();
  std::vector<ServerLogEvent> batch = busy_batch("s1");
  // 400 entries stay far below the 2000-entry bound, so only the byte bound can drop any here. At
  // about 130 KB a batch this pushes some 52 MB.
  for (int i = 0; i < 400; ++i) push_web_event(app, kEventLogBatch, batch);
  EXPECT_LE(queue.bytes(), WebEventQueue::kByteCapacity);
  // One batch is much smaller than the 1 MiB allowed here, so a queue that drops entries one at a
  // time stops well within this distance of its capacity.
  EXPECT_GT(queue.bytes(), WebEventQueue::kByteCapacity - (1 << 20)) << "only what was needed dropped out";
  auto kept = queue.after(0);
  ASSERT_LT(kept.size(), 400u);
  EXPECT_EQ(kept.back().id, 400u);
  // Ids are consecutive, so the first follows from the count: with 100 entries kept it would be
  // 400 - 100 + 1 = 301.
  EXPECT_EQ(kept.front().id, 400 - kept.size() + 1) << "the oldest went first";
  size_t text = 0;
  for (const WebEvent& e : kept) text += e.text->entry.size();
  EXPECT_LE(text, queue.bytes()) << "the count covers the text itself";
  EXPECT_GT(text, queue.bytes() * 9 / 10) << "and little more";

  // One entry larger than the whole bound stays, alone, as the newest; the
  // next one takes its place.
  push_web_event(app, kEventLogBatch,
                 std::vector<ServerLogEvent>{{"s1", std::string(WebEventQueue::kByteCapacity + 1, 'y'), "stdout", false, ""}});
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.newest_id(), 401u);
  // This small push makes the oversized entry the older of two, and so open to being dropped.
  push_web_event(app, kEventServerStatus, json::Value{{"serverId", "s1"}, {"status", "stopped"}});
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.newest_id(), 402u);
  // The dropped entry's bytes must be subtracted again; a count that only grew would still be
  // above the capacity.
  EXPECT_LT(queue.bytes(), 4096u);
}

TEST(WebEvents, EachEntryIsKeptAsTheTextARepliesCarry) {
  App app;
  app.set_web_panel_running(true);
  // The servers run a, a, b, a, which makes three runs: lines one and two, line three, line four.
  // The last is about server a again but is not joined to the first run.
  std::vector<ServerLogEvent> lines{{"a", "one", "stdout", false, ""}, {"a", "two", "stderr", true, ""},
                                    {"b", "three", "input", false, ""}, {"a", "four", "stdout", false, "\x1b[1mfour"}};
  push_web_event(app, kEventLogBatch, lines);
  push_web_event(app, kEventServerLag,
                 json::Value{{"serverId", "b"}, {"name", "B"}, {"tps", 12.5}, {"findings", json::Value::array()}});
  push_web_event(app, kEventServerAlert, json::Value::array({{{"serverId", "a"}}, 7, {{"serverId", "a"}}}));
  auto events = app.web_events().after(0);
  ASSERT_EQ(events.size(), 3u);
  const WebEventText& batch = *events[0].text;
  Json parsed = Json::parse(batch.entry);
  EXPECT_EQ(parsed["event"], "log:batch");
  ASSERT_EQ(parsed["payload"].size(), 4u);
  EXPECT_EQ(parsed["payload"][3]["ansi"], "\x1b[1mfour");
  // neighbours about one server share a part; each part is whole items
  std::vector<std::string> parts;
  // Each string becomes the server id, a colon and the slice from begin up to but not including
  // end. The substr(2) calls below cut off that two-character lead, so the ids in this test have
  // to stay one letter long.
  for (const auto& part : batch.parts)
    parts.push_back(part.serverId + ":" + batch.entry.substr(part.begin, part.end - part.begin));
  ASSERT_EQ(parts.size(), 3u);
  // Two items in one part are separated by a comma, so they parse only inside brackets; the single
  // items below parse as they are.
  EXPECT_EQ(Json::parse("[" + parts[0].substr(2) + "]").size(), 2u);
  EXPECT_EQ(Json::parse(parts[1].substr(2))["line"], "three");
  EXPECT_EQ(Json::parse(parts[2].substr(2))["line"], "four");
  // Object keys come out in alphabetical order, not in the order they were written above.
  EXPECT_EQ(events[1].payload(), R"({"findings":[],"name":"B","serverId":"b","tps":12.5})");
  EXPECT_EQ(events[1].text->parts.size(), 1u);
  // an item about no server parts its neighbours
  EXPECT_EQ(events[2].text->parts.size(), 2u);
}

TEST(WebEvents, IdsContinueWhenTheWebServerStartsAgain) {
  App app;
  app.set_web_panel_running(true);
  push_n(app, 4);
  app.set_web_panel_running(false);
  // These ten are pushed while the server is off and take no ids, so the next accepted event is 5.
  // The first four stay queued through the stop.
  push_n(app, 10);
  app.set_web_panel_running(true);
  push_web_event(app, kEventServerLag, json::Value{{"serverId", "s1"}, {"tps", nullptr}});
  auto events = app.web_events().after(0);
  EXPECT_EQ(ids(events), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(events.back().event(), "server-lag");
}

TEST(WebEvents, PushesFromManyThreadsGetUniqueConsecutiveIds) {
  App app;
  app.set_web_panel_running(true);
  {
    // The jthreads join when this block ends, so all pushes are finished before the queue is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&] { push_n(app, 100); });
  }
  auto events = app.web_events().after(0);
  ASSERT_EQ(events.size(), 800u);
  // The 800 entries fit in the queue, so none may be missing. Their position must also match their
  // id, which fails if taking an id and appending the entry could be interleaved by two threads.
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].id, i + 1);
}

}  // namespace
}  // namespace ov
