// The tunnel's own way in, over real loopback HTTP: the second listener that
// only cloudflared is told, with a stand-in for the forwarding header it
// sends. Its visitors are counted one by one and never as the owner.
#include <gtest/gtest.h>

#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

constexpr std::string_view kLocked = "너무 여러 번 틀렸어요. 10분 뒤에 다시 해주세요.";
constexpr std::string_view kWrong = "이름이나 비밀번호가 맞지 않아요.";

class TunnelListener : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    start_server(options());
    tunnel_port = web::panel_status(app)->tunnel_port;
    add_accounts({{"root", "admin password", "관리자", {}}});
  }
  // A sign-in through the tunnel from the visitor cloudflared names.
  HttpReply visitor_login(std::string_view visitor, std::string_view password) {
    std::string headers = visitor.empty() ? "" : "Cf-Connecting-Ip: " + std::string(visitor) + "\r\n";
    return call("POST", "/login", nlohmann::json{{"name", "root"}, {"password", password}}.dump(), {}, nullptr, headers,
                tunnel_port);
  }
  std::string error_of(const HttpReply& reply) { return reply.json().value("error", ""); }
  virtual web::Options options() { return {}; }
  uint16_t tunnel_port = 0;
  // A visitor's session, signed in through the tunnel.
  std::string visitor_session(std::string_view visitor) {
    return with_place_back([&] { return visitor_login(visitor, "admin password"); }).json().value("session", "");
  }
};

TEST_F(TunnelListener, ItIsASecondLoopbackPortThatServesTheSamePanel) {
  ASSERT_NE(tunnel_port, 0);
  EXPECT_NE(tunnel_port, port);
  EXPECT_EQ(call("GET", "/", {}, {}, nullptr, {}, tunnel_port).status, 200);
  HttpReply signed_in = visitor_login("203.0.113.7", "admin password");
  ASSERT_EQ(signed_in.status, 200) << signed_in.body;
  std::string token = signed_in.json()["session"];
  EXPECT_EQ(call("POST", "/whoami", "", token).status, 200) << "one session store for both ways in";
  web::stop(app);
  EXPECT_FALSE(Client(tunnel_port).connected()) << "stopping closes both";
}

TEST_F(TunnelListener, TwentyFailuresOfOneVisitorLeaveTheOwnerAndOtherVisitorsSigningIn) {
  for (int i = 1; i <= 20; ++i) {
    HttpReply reply = visitor_login("203.0.113.7", "wrong");
    EXPECT_EQ(reply.status, 401) << i;
    EXPECT_EQ(error_of(reply), i <= 8 ? kWrong : kLocked) << i;
  }
  EXPECT_EQ(error_of(visitor_login("203.0.113.7", "admin password")), kLocked) << "that visitor is locked out";
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.1").empty()) << "the owner on this computer is not";
  EXPECT_EQ(visitor_login("198.51.100.9", "admin password").status, 200) << "nor is another visitor";
  // one IPv6 subscriber holds a whole /64: its addresses count as one visitor
  for (int i = 1; i <= 8; ++i) visitor_login("2001:db8:1:2::" + std::to_string(i), "wrong");
  EXPECT_EQ(error_of(visitor_login("2001:db8:1:2:ffff::1", "admin password")), kLocked);
  EXPECT_EQ(visitor_login("2001:db8:1:3::1", "admin password").status, 200);
}

TEST_F(TunnelListener, VisitorsWithoutAHeaderShareOneCountButNeverTheOwners) {
  for (int i = 1; i <= 8; ++i) visitor_login("", "wrong");
  EXPECT_EQ(error_of(visitor_login("not an address", "admin password")), kLocked);
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.1").empty());
}

TEST_F(TunnelListener, TheForwardingHeaderCountsForNothingOnTheMainPort) {
  // a LAN client naming a new "visitor" each time is still one address
  for (int i = 1; i <= 8; ++i) {
    std::string headers = "Cf-Connecting-Ip: 192.0.2." + std::to_string(i) + "\r\n";
    call("POST", "/login", R"({"name":"root","password":"wrong"})", {}, "127.0.0.2", headers);
  }
  HttpReply locked = call("POST", "/login", R"({"name":"root","password":"admin password"})", {}, "127.0.0.2",
                          "Cf-Connecting-Ip: 192.0.2.99\r\n");
  EXPECT_EQ(error_of(locked), kLocked);
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.1").empty());
}

TEST_F(TunnelListener, IdleTunnelConnectionsAndSlowVisitorSignInsLeaveTheHomeNetworkItsPlaces) {
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 40; ++i) {
    held.push_back(std::make_unique<Client>(tunnel_port));
    ASSERT_TRUE(held.back()->connected());
  }
  // sign-ins whose bodies never come, from three visitors
  for (std::string visitor : {"203.0.113.7", "203.0.113.8", "203.0.113.9"})
    for (int i = 0; i < 8; ++i) {
      held.push_back(std::make_unique<Client>(tunnel_port));
      held.back()->send("POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Cf-Connecting-Ip: " + visitor + "\r\nContent-Length: 100\r\n\r\n{");
    }
  std::this_thread::sleep_for(300ms);
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.2").empty()) << "a LAN browser signs in";
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  // the sign-in's own place is given back once its reply is out
  for (int i = 0; i < 100 && web::panel_status(app)->working > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(web::panel_status(app)->working, 0u) << "none of them is at work";
}

TEST_F(TunnelListener, VisitorsTogetherHoldHalfTheSharedPlaces) {
  const std::string visitors[] = {"203.0.113.7", "203.0.113.8", "203.0.113.9"};
  std::vector<std::string> sessions;
  for (const std::string& visitor : visitors) sessions.push_back(visitor_session(visitor));
  // signed in before anything is held: a loaded machine's slow password
  // checks must not run the held bodies past their pace
  std::string lan = sign_in("root", "admin password", "127.0.0.2");
  std::vector<std::unique_ptr<Client>> held;
  for (size_t v = 0; v < 3; ++v) {
    ASSERT_FALSE(sessions[v].empty()) << visitors[v];
    for (auto& client : hold_working(sessions[v], nullptr, 8, "Cf-Connecting-Ip: " + visitors[v] + "\r\n", tunnel_port))
      held.push_back(std::move(client));
  }
  EXPECT_EQ(web::panel_status(app)->working, 12u) << "the tunnel's share";
  size_t busy = 0;
  for (auto& client : held) busy += client->read_reply(100ms).status == 503;
  EXPECT_EQ(busy, 12u);
  // the home network keeps the other half
  auto lan_held = hold_working(lan, "127.0.0.2", 8);
  EXPECT_EQ(web::panel_status(app)->working, 20u);
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.3").empty());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
}

TEST_F(TunnelListener, OneVisitorHoldsNoMoreThanItsShare) {
  std::string session = visitor_session("203.0.113.7");
  auto held = hold_working(session, nullptr, 8, "Cf-Connecting-Ip: 203.0.113.7\r\n", tunnel_port);
  EXPECT_EQ(web::panel_status(app)->working, 8u);
  Client ninth(tunnel_port);
  ninth.send(test::large_body_head(session, 1 << 20, "Cf-Connecting-Ip: 203.0.113.7\r\n"));
  EXPECT_EQ(ninth.read_reply(5s).status, 503);
  EXPECT_EQ(visitor_login("198.51.100.9", "admin password").status, 200) << "another visitor is served";
}

// A pace long enough to see a sign-in wait in line.
class TunnelLine : public TunnelListener {
 protected:
  web::Options options() override {
    web::Options o;
    o.sign_in_pace = 3s;
    return o;
  }
};

TEST_F(TunnelLine, ASignInWaitingInLineOutlastsAFloodOfRefusalsThroughTheTunnel) {
  EXPECT_EQ(visitor_login("203.0.113.7", "wrong").status, 401) << "the name's pace begins";
  Client waiting(tunnel_port);
  waiting.send(test::request_text("POST", "/login", R"({"name":"root","password":"admin password"})", {}, true,
                                  "Cf-Connecting-Ip: 198.51.100.9\r\n"));
  ASSERT_FALSE(waiting.answered(300ms)) << "it waits for the pace";
  // more refusals than the tunnel's waiting connections, each kept open
  std::vector<std::unique_ptr<Client>> refused;
  for (int i = 0; i < 200; ++i) {
    refused.push_back(std::make_unique<Client>(tunnel_port));
    refused.back()->send(test::request_text("GET", "/", "", {}, true, "Host: elsewhere.example\r\n"));
  }
  HttpReply reply = waiting.read_reply(10s);
  EXPECT_EQ(reply.status, 200) << reply.body;
}

}  // namespace
}  // namespace ov
