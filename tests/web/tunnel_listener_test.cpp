// The tunnel's own way in, over real loopback HTTP: the second listener that
// only cloudflared is told, with a stand-in for the forwarding header it
// sends. Its visitors are counted one by one and never as the owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

constexpr std::string_view kLocked = "너무 여러 번 틀렸어요. 새 기기에서는 10분 뒤에 다시 해주세요. 전에 로그인한 기기에서는 지금도 로그인할 수 있어요.";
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
  HttpReply visitor_login(std::string_view visitor, std::string_view password, std::string_view name = "root") {
    std::string headers = visitor.empty() ? "" : "Cf-Connecting-Ip: " + std::string(visitor) + "\r\n";
    return call("POST", "/login", nlohmann::json{{"name", name}, {"password", password}}.dump(), {}, nullptr, headers,
                tunnel_port);
  }
  std::string error_of(const HttpReply& reply) { return reply.json().value("error", ""); }
  virtual web::Options options() { return {}; }
  uint16_t tunnel_port = 0;
  // A visitor's session, signed in through the tunnel.
  std::string visitor_session(std::string_view visitor, std::string_view name = "root") {
    return with_place_back([&] { return visitor_login(visitor, "admin password", name); }).json().value("session", "");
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

// One visitor's twenty failures lock the name for every visitor but a
// browser of its own; the owner on this computer and a browser that signed
// in as the name before (its cookie) still sign in, and so does everyone
// once the lock is over.
TEST_F(TunnelListener, TwentyFailuresOfOneVisitorLockTheNameButNotTheOwnerNorItsKnownBrowser) {
  HttpReply before = visitor_login("198.51.100.20", "admin password");
  ASSERT_EQ(before.status, 200) << before.body;
  const std::string device = test::device_of(before);
  for (int i = 1; i <= 20; ++i) {
    HttpReply reply = visitor_login("203.0.113.7", "wrong");
    EXPECT_EQ(reply.status, 401) << i;
    EXPECT_EQ(error_of(reply), i <= 8 ? kWrong : kLocked) << i;
  }
  EXPECT_EQ(error_of(visitor_login("203.0.113.7", "admin password")), kLocked) << "that visitor is locked out";
  EXPECT_EQ(error_of(visitor_login("198.51.100.9", "admin password")), kLocked) << "and so is every other visitor";
  EXPECT_EQ(error_of(visitor_login("2001:db8:1:3::1", "admin password")), kLocked);
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.1").empty()) << "the owner on this computer is not";
  HttpReply known = call("POST", "/login", R"({"name":"root","password":"admin password"})", {}, nullptr,
                         "Cf-Connecting-Ip: 192.0.2.44\r\nCookie: qd-device=" + device + "\r\n", tunnel_port);
  EXPECT_EQ(known.status, 200) << "nor a browser that signed in as root before, from wherever: " << known.body;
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
  // one account holds at most a visitor's share: each visitor its own
  add_accounts({{"203.0.113.8", "admin password", "관리자", {}}, {"203.0.113.9", "admin password", "관리자", {}},
                {"lan", "admin password", "관리자", {}}});
  std::vector<std::string> sessions;
  for (const std::string& visitor : visitors) sessions.push_back(visitor_session(visitor, visitor == visitors[0] ? "root" : visitor));
  // signed in before anything is held: a loaded machine's slow password
  // checks must not run the held bodies past their pace
  std::string lan = sign_in("lan", "admin password", "127.0.0.2");
  std::vector<std::unique_ptr<Client>> held;
  for (size_t v = 0; v < 3; ++v) {
    ASSERT_FALSE(sessions[v].empty()) << visitors[v];
    for (auto& client : hold_working(sessions[v], nullptr, 8, "Cf-Connecting-Ip: " + visitors[v] + "\r\n", tunnel_port))
      held.push_back(std::move(client));
  }
  EXPECT_EQ(web::panel_status(app)->working, 12u) << "the tunnel's share";
  EXPECT_EQ(web::panel_status(app)->queued, 12u) << "the rest wait for it";
  size_t answered = 0;
  for (auto& client : held) answered += client->answered(0ms);
  EXPECT_EQ(answered, 0u);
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
  ninth.send(test::request_text("POST", "/whoami", "", session, true, "Cf-Connecting-Ip: 203.0.113.7\r\n"));
  EXPECT_FALSE(ninth.answered(300ms)) << "it waits for one of its visitor's places";
  EXPECT_EQ(visitor_login("198.51.100.9", "admin password").status, 200) << "another visitor is served";
  held.front()->close();
  EXPECT_EQ(ninth.read_reply(5s).status, 200) << "and it is, once one came back";
}

// A pace long enough to see a sign-in wait in line.
class TunnelLine : public TunnelListener {
 protected:
  web::Options options() override {
    web::Options o;
    o.sign_in_pace = pace;
    return o;
  }
  std::chrono::milliseconds pace = 3s;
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

// A small room, so that a crowd fills the tunnel's half of it.
class TunnelCrowd : public TunnelLine {
 protected:
  web::Options options() override {
    web::Options o = TunnelLine::options();
    o.waiting_total = 32;
    o.waiting_per_address = 4;
    return o;
  }
};

// Visitors whose heads are still on their way, more of them than one caller
// may hold waiting, while a crowd of visitors trying to sign in fills the
// tunnel's half of the room: the crowd gives way, and each of them is
// answered once its head and body come. (Until its head names its visitor,
// a connection is nobody's: they are not one caller holding many.)
TEST_F(TunnelCrowd, VisitorsWhoseHeadsAreStillComingAreNotPushedOutForACrowdThatTries) {
  EXPECT_EQ(visitor_login("203.0.113.7", "wrong").status, 401) << "the name's pace begins";
  std::vector<std::unique_ptr<Client>> coming;
  for (int i = 0; i < 6; ++i) {
    coming.push_back(std::make_unique<Client>(tunnel_port));
    ASSERT_TRUE(coming.back()->connected());
  }
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->waiting == 6; }));
  // the crowd's sign-ins wait in line behind the name's pace, past the half
  std::vector<std::unique_ptr<Client>> crowd;
  for (int i = 0; i < 20; ++i) {
    crowd.push_back(std::make_unique<Client>(tunnel_port));
    crowd.back()->send(test::request_text("POST", "/login", R"({"name":"root","password":"guess"})", {}, true,
                                          "Cf-Connecting-Ip: 198.18.0." + std::to_string(i + 1) + "\r\n"));
  }
  // (within the heads' own time)
  auto given_way = [&] {
    return std::count_if(crowd.begin(), crowd.end(), [](auto& client) { return client->answered(0ms); });
  };
  EXPECT_TRUE(wait_until([&] { return given_way() >= 10; }, 2s));
  EXPECT_EQ(given_way(), 10);
  for (auto& client : crowd) {
    if (client->answered(0ms)) {
      EXPECT_EQ(client->read_reply(1s).status, 503) << "the crowd gave way";
    }
  }
  for (size_t i = 0; i < coming.size(); ++i) {
    const std::string name = "nobody " + std::to_string(i);
    coming[i]->send(test::request_text("POST", "/login", nlohmann::json{{"name", name}, {"password", "x"}}.dump(), {},
                                       true, "Cf-Connecting-Ip: 2001:db8:" + std::to_string(i + 1) + "::1\r\n"));
    HttpReply reply = coming[i]->read_reply(10s);
    EXPECT_EQ(reply.status, 401) << i << ": " << reply.head;
    EXPECT_NE(reply.body.find(kWrong), std::string::npos) << i << ": " << reply.body;
  }
}

std::string cookie_set(const HttpReply& reply) { return reply.header("Set-Cookie"); }

class KnownBrowsers : public TunnelLine {
 protected:
  KnownBrowsers() { pace = 2s; }
  // A visitor address never used before: none is proven by its address.
  std::string fresh_visitor() { return "Cf-Connecting-Ip: 198.51.100." + std::to_string(++visitors) + "\r\n"; }
  HttpReply sign_in_through_tunnel(std::string_view name, std::string_view password, std::string_view headers) {
    return call("POST", "/login", nlohmann::json{{"name", name}, {"password", password}}.dump(), {}, nullptr, headers,
                tunnel_port);
  }
  // Whether a sign-in of `name` from a fresh visitor bringing `device` goes
  // before the name's pace: a wrong guess at the name starts the pace first.
  // Its reply, when it went.
  std::optional<HttpReply> before_the_pace(std::string_view name, std::string_view password, std::string_view device) {
    EXPECT_EQ(error_of(sign_in_through_tunnel(name, "wrong", fresh_visitor())), kWrong);
    Client client(tunnel_port);
    client.send(test::request_text("POST", "/login", nlohmann::json{{"name", name}, {"password", password}}.dump(), {},
                                   true, fresh_visitor() + "Cookie: qd-device=" + std::string(device) + "\r\n"));
    if (!client.answered(1s)) return std::nullopt;
    return client.read_reply();
  }
  int visitors = 0;
};

TEST_F(KnownBrowsers, ABrowserThatSignedInGoesBeforeItsNamesPaceFromAnyVisitorAndForThatNameOnly) {
  add_accounts({{"mia", "manager password", "매니저", {}}});
  EXPECT_EQ(cookie_set(sign_in_through_tunnel("root", "wrong", fresh_visitor())), "") << "a failure makes no browser known";
  HttpReply first = sign_in_through_tunnel("root", "admin password", fresh_visitor());
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string device = test::device_of(first);
  EXPECT_TRUE(std::regex_match(device, std::regex("[0-9a-f]{32}"))) << device;
  EXPECT_EQ(cookie_set(first), "qd-device=" + device + "; Max-Age=2592000; Path=/; HttpOnly; SameSite=Strict; Secure")
      << "the tunnel's visitors see the panel through HTTPS";
  HttpReply lan = with_place_back([&] { return post("/login", {{"name", "mia"}, {"password", "manager password"}}, {}, "127.0.0.2"); });
  EXPECT_EQ(cookie_set(lan), "qd-device=" + test::device_of(lan) + "; Max-Age=2592000; Path=/; HttpOnly; SameSite=Strict")
      << "the home network's browsers see it through plain HTTP";

  auto known = before_the_pace("root", "admin password", device);
  ASSERT_TRUE(known) << "the browser's next sign-in as root";
  EXPECT_EQ(known->status, 200) << known->body;
  const std::string next = test::device_of(*known);
  EXPECT_FALSE(next.empty());
  EXPECT_NE(next, device) << "a new token for every sign-in";
  EXPECT_FALSE(before_the_pace("root", "admin password", device)) << "the one it replaced";
  EXPECT_FALSE(before_the_pace("mia", "manager password", next)) << "root's browser is no one else's";
  EXPECT_FALSE(before_the_pace("root", "admin password", std::string(32, 'a'))) << "a forged token";
}

// A page on another port of this host name can set a cookie of the same
// name, which the browser then sends in front of ours.
TEST_F(KnownBrowsers, ACookiePlantedBeforeTheBrowsersOwnKeepsItsPlaceBeforeThePace) {
  add_accounts({{"mia", "manager password", "매니저", {}}});
  std::string device = test::device_of(sign_in_through_tunnel("root", "admin password", fresh_visitor()));
  std::string mia_device = test::device_of(sign_in_through_tunnel("mia", "manager password", fresh_visitor()));
  ASSERT_FALSE(device.empty() || mia_device.empty());
  for (const std::string& planted : {std::string(32, 'a'), mia_device, std::string("short")}) {
    SCOPED_TRACE(planted);
    auto known = before_the_pace("root", "admin password", planted + "; qd-device=" + device);
    ASSERT_TRUE(known) << "the browser's own cookie after the planted one";
    EXPECT_EQ(known->status, 200) << known->body;
    device = test::device_of(*known);
  }
  // and in a Cookie line of its own after the planted one's
  auto known = before_the_pace("root", "admin password", std::string(32, 'b') + "\r\nCookie: qd-device=" + device);
  ASSERT_TRUE(known);
  EXPECT_EQ(known->status, 200) << known->body;
}

TEST_F(KnownBrowsers, ANewPasswordOrARemovedAccountForgetsItsBrowsersAndAChangedRoleDoesNot) {
  add_accounts({{"mia", "manager password", "매니저", {}}});
  std::string root_device = test::device_of(sign_in_through_tunnel("root", "admin password", fresh_visitor()));
  std::string mia_device = test::device_of(sign_in_through_tunnel("mia", "manager password", fresh_visitor()));
  ASSERT_FALSE(root_device.empty() || mia_device.empty());
  auto change = [&](const nlohmann::json& account) {
    std::string owner = sign_in("root", "admin password", "127.0.0.1");
    HttpReply reply = post("/api/save_web_account", account, owner);
    EXPECT_EQ(reply.body, R"({"value":null})") << account;
  };
  change({{"name", "mia"}, {"password", ""}, {"role", "관리자"}, {"servers", nlohmann::json::array()}});
  auto kept = before_the_pace("mia", "manager password", mia_device);
  ASSERT_TRUE(kept) << "a changed role keeps the account's browsers";
  mia_device = test::device_of(*kept);
  change({{"name", "root"}, {"password", "a new password"}, {"role", "관리자"}, {"servers", nlohmann::json::array()}});
  EXPECT_FALSE(before_the_pace("root", "a new password", root_device)) << "a new password";

  // mia goes, and comes back with the very hash she had
  std::string hash = load_app_settings().value().webAccounts.at(1).hash;
  std::string owner = sign_in("root", "a new password", "127.0.0.1");
  EXPECT_EQ(post("/api/delete_web_account", {{"name", "mia"}}, owner).body, R"({"value":null})");
  ASSERT_TRUE(update_app_settings([&](AppSettings& s) -> Result<> {
    s.webAccounts.push_back({"mia", hash, "관리자", {}});
    return {};
  }));
  EXPECT_FALSE(before_the_pace("mia", "manager password", mia_device)) << "a removed account";
}

}  // namespace
}  // namespace ov
