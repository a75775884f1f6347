// The web event queue under a console flood, at a size a test can afford:
// four servers print 100,000 lines each at once (about 50 MB as event text)
// with the web panel on. A page's first poll gets the cursor and nothing
// else; a page behind walks what the queue kept, reply by reply, never more
// than the cap at once, and finds no more than the queue's byte bound.
// (bench/event_queue.sh runs the full-size flood.)
#include <gtest/gtest.h>

#include <iostream>

#include "core/web_events.hpp"
#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "power/local_servers.hpp"
#include "web/events.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::HttpReply;
using test::Json;
using test::window;

class EventFlood : public test::TempHomeTest {
 protected:
  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
  HttpReply http(std::string_view method, std::string_view target, std::string_view body = {},
                 std::string_view session = {}) {
    test::Client client(port);
    client.send(test::request_text(method, target, body, session));
    return client.read_reply();
  }
  static bool ok(const Json& reply) { return reply.is_object() && reply.contains("ok"); }

  std::vector<fs::path> folders;
  uint16_t port = test::free_game_port();
};

TEST_F(EventFlood, APageStartsLightAndTheQueueKeepsToItsBytes) {
  constexpr int kServers = 4;
  std::vector<ServerInstance> servers;
  for (int i = 1; i <= kServers; ++i) {
    std::string id = "flood" + std::to_string(i);
    servers.push_back(test::local_server(home() / "servers", id, "boot\ndone\nflood 100000\ninfo over-" + id + "\n"));
    folders.push_back(servers.back().path);
  }
  test::register_servers(servers);

  test::LiveCall backend;
  ASSERT_TRUE(ok(backend.run(window("save_web_account", {{"name", "owner"},
                                                        {"password", "owner password"},
                                                        {"role", "관리자"},
                                                        {"servers", Json::array()}}))))
      << backend.errors();
  ASSERT_TRUE(ok(backend.run(window("set_web_panel", {{"on", true}, {"port", port}})))) << backend.errors();
  for (const ServerInstance& s : servers) ASSERT_TRUE(ok(backend.run(window("start_instance", {{"id", s.id}}))));
  // the last line of each, queued for browsers before the window hears it
  for (const ServerInstance& s : servers)
    ASSERT_TRUE(backend.saw("log:batch", "over-" + s.id, 90s)) << s.id << " printed all its lines";

  HttpReply login = http("POST", "/login", R"({"name":"owner","password":"owner password"})");
  ASSERT_EQ(login.status, 200) << login.body;
  std::string session = login.json()["session"];

  auto asked = std::chrono::steady_clock::now();
  HttpReply first = http("GET", "/api-events?after=0", "", session);
  auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_EQ(first.status, 200);
  Json cursor = first.json();
  uint64_t newest = cursor["at"];
  EXPECT_GT(newest, 100u) << "hundreds of batches were queued";
  EXPECT_EQ(first.body, R"({"at":)" + std::to_string(newest) + R"(,"events":[]})");
  EXPECT_LT(took, 10s) << "answered at once, not held for the long poll";

  // A page whose cursor fell behind the queue is told so, and reads on from the newest id.
  HttpReply behind = http("GET", "/api-events?after=1", "", session);
  EXPECT_EQ(behind.body, R"({"at":)" + std::to_string(newest) + R"(,"events":[],"missed":true})");
  // A page just within what the queue keeps (the smallest cursor not told
  // so): from there on, every reply under the cap.
  auto missed = [&](uint64_t cursor) {
    return http("GET", "/api-events?after=" + std::to_string(cursor), "", session).json().contains("missed");
  };
  uint64_t low = 1, high = newest;
  while (low < high) {
    uint64_t middle = low + (high - low) / 2;
    if (missed(middle)) low = middle + 1;
    else high = middle;
  }
  uint64_t at = low;
  size_t replies = 0, entries = 0, bytes = 0;
  std::optional<uint64_t> oldest_seen;
  while (at < newest && replies < 500) {
    HttpReply reply = http("GET", "/api-events?after=" + std::to_string(at), "", session);
    ASSERT_EQ(reply.status, 200);
    ++replies;
    Json body = reply.json();
    ASSERT_TRUE(body.is_object() && body.size() == 2 && body.contains("at") && body["events"].is_array())
        << reply.body.substr(0, 100);
    ASSERT_TRUE(reply.body.starts_with(R"({"at":)"));
    if (body["events"].size() > 1) {
      EXPECT_LE(reply.body.size(), web::kEventsReplyBytes + 64);
    }
    for (const Json& e : body["events"]) {
      ASSERT_EQ(e.size(), 2u);
      ASSERT_TRUE(e.contains("event") && e.contains("payload"));
    }
    if (!oldest_seen) oldest_seen = body["at"].get<uint64_t>() - body["events"].size() + 1;
    entries += body["events"].size();
    bytes += reply.body.size();
    ASSERT_GT(body["at"].get<uint64_t>(), at);
    at = body["at"];
  }
  std::cout << "[ flood    ] " << newest << " batches queued; a page behind walked " << entries << " of them, " << bytes
            << " bytes in " << replies << " replies; the first poll was " << first.body.size() << " bytes\n";
  EXPECT_GE(at, newest);
  EXPECT_GT(*oldest_seen, 1u) << "the oldest batches dropped out";
  EXPECT_LT(entries, newest);
  EXPECT_LE(bytes, WebEventQueue::kByteCapacity + (size_t{1} << 20)) << "what the queue kept, replies and all";
  EXPECT_GT(bytes, WebEventQueue::kByteCapacity / 2);

  for (const ServerInstance& s : servers) EXPECT_TRUE(ok(backend.run(window("stop_instance", {{"id", s.id}}))));
}

}  // namespace
}  // namespace ov
