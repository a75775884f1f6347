// What a request must show before anything counts it: its Host, its Origin
// and, for sign-ins and commands, a JSON body; as rules, and as the attacks
// over real loopback HTTP (a cross-site form, a rebinding page).
#include "web/request_guard.hpp"

#include <gtest/gtest.h>

#include "platform/system_probe.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using test::HttpReply;

// Checks the rules on a request first as plain functions over tables of cases, then as answers of
// a running server. The Host must name this server, the Origin must be the page's own, and a
// sign-in or command must be declared as JSON; over HTTP these fail with 421, 403 and 415. The
// CrossSite tests send otherwise valid requests with one header changed, so the status shows which
// rule refused them. They also show that a refusal comes before the route and before the count of
// failed sign-ins.
TEST(RequestGuard, HostsThatNameThisServer) {
  struct Case {
    std::string host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:25566", true},
      {"192.168.0.12", true},
      {"[::1]:25566", true},
      {"[fe80::1]", true},
      {"localhost", true},
      {"LOCALHOST:25566", true},
      {"localhost.", true},
      {"box", true},
      {"Box.local:25566", true},
      {"abc-def.trycloudflare.com", true},
      {"", true},  // no Host names nothing to rebind
      {"evil.example", false},
      {"evil.example:25566", false},
      {"127.0.0.1.evil.example", false},
      {"localhost.evil.example", false},
      {"box.evil.example", false},
      {"other-def.trycloudflare.com", false},
      {"[not-an-address]", false},
      {"127.1", false},  // a browser writes the address in full
  };
  // the tunnel's host is asked for (a lock on the tunnel's state) only when
  // nothing else matched
  int asked = 0;
  // Stands in for the lookup of the tunnel's address and counts its calls.
  auto tunnel = [&]() -> std::optional<std::string> {
    ++asked;
    return "abc-def.trycloudflare.com";
  };
  // The return type is spelled out because a bare std::nullopt would give the lambda another type
  // than an optional string.
  auto no_tunnel = [] { return std::optional<std::string>(); };
  for (const auto& c : cases) {
    // Set back for each case, so the count below belongs to one host.
    asked = 0;
    EXPECT_EQ(web::host_allowed(c.host, "box", tunnel), c.allowed) << c.host;
    // An allowed host that is not the tunnel's must match without the lookup: "Box.local:25566"
    // asks 0 times. The tunnel's own name and each refused host ask once, since a refusal is
    // certain only after the last possibility.
    bool named_otherwise = c.allowed && !c.host.ends_with("trycloudflare.com");
    EXPECT_EQ(asked, named_otherwise ? 0 : 1) << c.host;
  }
  EXPECT_FALSE(web::host_allowed("abc-def.trycloudflare.com", "box", no_tunnel)) << "no tunnel, no tunnel host";
  // A machine whose own name already ends in .local is also reached by the short name.
  EXPECT_TRUE(web::host_allowed("box", "box.local", no_tunnel));
  // An empty name plus ".local" would equal this host, so an empty machine name must be left out
  // of the comparison.
  EXPECT_FALSE(web::host_allowed(".local", "", no_tunnel)) << "a machine without a name adds none";
}

TEST(RequestGuard, OriginsAreThePagesOwn) {
  struct Case {
    std::string origin, host;
    // tunnel decides the scheme that is expected: https for a request through the tunnel, http for
    // a direct one.
    bool tunnel, allowed;
  } cases[] = {
      {"http://127.0.0.1:25566", "127.0.0.1:25566", false, true},
      {"HTTP://LocalHost:25566", "localhost:25566", false, true},
      {"https://abc.trycloudflare.com", "abc.trycloudflare.com", true, true},
      {"http://abc.trycloudflare.com", "abc.trycloudflare.com", true, false},
      {"https://127.0.0.1:25566", "127.0.0.1:25566", false, false},
      {"http://127.0.0.1:25567", "127.0.0.1:25566", false, false},
      {"https://evil.example", "127.0.0.1:25566", false, false},
      {"null", "127.0.0.1:25566", false, false},
      {"http://127.0.0.1:25566", "", false, false},
  };
  // The scheme, host and port must all agree, with letter case ignored: port 25567 against 25566
  // is already another origin. An empty Host passes host_allowed but can match no Origin here.
  for (const auto& c : cases) EXPECT_EQ(web::origin_allowed(c.origin, c.host, c.tunnel), c.allowed) << c.origin;
}

TEST(RequestGuard, JsonTypesAndTunnelVisitors) {
  // Letter case, spaces around the type and parameters after the semicolon do not matter.
  for (std::string_view type : {"application/json", "Application/JSON; charset=utf-8", " application/json ;x=y"})
    EXPECT_TRUE(web::is_json_type(type)) << type;
  // The whole type before the semicolon is compared, so neither a longer name such as
  // application/jsonp nor JSON named in a parameter gets through.
  for (std::string_view type : {"", "text/plain", "application/x-www-form-urlencoded", "multipart/form-data",
                                "application/jsonp", "text/plain; application/json"})
    EXPECT_FALSE(web::is_json_type(type)) << type;

  EXPECT_EQ(web::tunnel_visitor("203.0.113.7"), "tunnel 203.0.113.7");
  // An IPv6 visitor is counted by its first four groups: 2001:db8:1:2:3:4:5:6 becomes
  // 2001:db8:1:2::/64, so changing the rest of the address gives no new key.
  EXPECT_EQ(web::tunnel_visitor(" 2001:db8:1:2:3:4:5:6 "), "tunnel 2001:db8:1:2::/64");
  EXPECT_EQ(web::tunnel_visitor(""), "tunnel ?");
  // A list is not one address, so it falls under the same key as a visitor without any.
  EXPECT_EQ(web::tunnel_visitor("127.0.0.1, 10.0.0.1"), "tunnel ?");
  // The "tunnel " prefix keeps a claimed loopback address apart from the plain 127.0.0.1.
  EXPECT_NE(web::tunnel_visitor("127.0.0.1"), "127.0.0.1") << "never the owner's key";
  EXPECT_EQ(web::host_of_address("https://abc-def.trycloudflare.com"), "abc-def.trycloudflare.com");
}

// A server with one administrator, and the headers that its own page would send.
class CrossSite : public test::WebServerTest {
 protected:
  void SetUp() override {
    // The base class goes first, and start_server must run before own is built, because own
    // contains the port.
    WebServerTest::SetUp();
    start_server();
    add_accounts({{"root", "admin password", "관리자", {}}});
    own = "Host: 127.0.0.1:" + std::to_string(port) + "\r\nOrigin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  // Signs in as root without a session; headers carries what the case changes about the request.
  HttpReply login(std::string_view password, std::string_view headers) {
    return call("POST", "/login", nlohmann::json{{"name", "root"}, {"password", password}}.dump(), {}, nullptr,
                headers);
  }
  std::string own;  // the headers of the panel's own page
};

TEST_F(CrossSite, ForeignPagesAndFormsAreRefusedBeforeAnyCount) {
  struct Case {
    std::string name, headers;
    // Each rule has its own status: 415 for the body's type, 403 for the Origin, 421 for the Host
    // and 400 for a head with two Origins.
    int status;
    std::string error;
  } cases[] = {
      {"a form's text/plain", "Content-Type: text/plain\r\n", 415, "로그인과 명령은 JSON으로만 받아요."},
      {"an urlencoded form", "Content-Type: application/x-www-form-urlencoded\r\n", 415,
       "로그인과 명령은 JSON으로만 받아요."},
      {"another site's page", "Origin: https://evil.example\r\n", 403, "다른 사이트의 페이지가 보낸 요청은 받지 않아요."},
      {"a sandboxed page", "Origin: null\r\n", 403, "다른 사이트의 페이지가 보낸 요청은 받지 않아요."},
      {"a rebinding page", "Host: evil.example\r\n", 421,
       "이 이름으로는 웹 화면을 열 수 없어요. 이 컴퓨터의 IP 주소나 localhost로 열어주세요."},
      {"two Origins", "Origin: http://127.0.0.1\r\nOrigin: https://evil.example\r\n", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // twice the lock-out's eight: none of them counts as a failed sign-in
    for (int i = 0; i < 16; ++i) {
      // Six cases of 16 make 96 sign-ins with a wrong password, where eight that counted would
      // lock the name.
      HttpReply reply = login("wrong", c.headers);
      ASSERT_EQ(reply.status, c.status) << reply.body;
      // An empty error means that only the status is checked for this case.
      if (!c.error.empty()) {
        EXPECT_EQ(reply.json()["error"], c.error);
      }
    }
  }
  // The right password works straight after the 96 refusals, which it could not do had they been
  // counted.
  HttpReply own_page = login("admin password", own + "Content-Type: application/json\r\n");
  ASSERT_EQ(own_page.status, 200) << own_page.body;
  // A session is a token of 64 hex digits.
  EXPECT_EQ(own_page.json()["session"].get<std::string>().size(), 64u);
}

TEST_F(CrossSite, ARebindingPageReachesNothingAndTheRealNamesDo) {
  std::string session = sign_in("root", "admin password");
  // The session is valid, so the 421 can come only from the Host; the page, the long poll and the
  // index are all closed to it.
  for (std::string target : {"/", "/api-events", "/index.html"})
    EXPECT_EQ(call("GET", target, {}, session, nullptr, "Host: evil.example\r\n").status, 421) << target;
  // The right port does not help a wrong name.
  EXPECT_EQ(call("POST", "/api/app_version", "{}", session, nullptr, "Host: evil.example:" + std::to_string(port) + "\r\n")
                .status,
            421);
  std::vector<std::string> hosts = {"localhost:" + std::to_string(port), "[::1]:" + std::to_string(port)};
  // A machine without a name adds no cases; otherwise both the bare name and its .local form must
  // work.
  if (std::string machine = platform::machine_host_name(); !machine.empty())
    for (std::string name : {machine, machine + ".local"}) hosts.push_back(name + ":" + std::to_string(port));
  for (const std::string& host : hosts) {
    // Host and Origin are built from the same name, so both rules have to accept it for the
    // command to run.
    HttpReply reply = call("POST", "/api/app_version", "{}", session, nullptr,
                           "Host: " + host + "\r\nOrigin: http://" + host + "\r\n");
    EXPECT_EQ(reply.body, "{\"value\":\"" OV_VERSION "\"}") << host;
  }
}

TEST_F(CrossSite, CommandsTakeJsonOnlyAndStayWithoutCrossOriginHeaders) {
  std::string session = sign_in("root", "admin password");
  HttpReply plain = call("POST", "/api/app_version", "{}", session, nullptr, "Content-Type: text/plain\r\n");
  EXPECT_EQ(plain.status, 415);
  EXPECT_EQ(plain.json()["error"], "로그인과 명령은 JSON으로만 받아요.");
  // Written out by hand to leave the Content-Type away altogether.
  HttpReply none = [&] {
    test::Client client(port);
    client.send("POST /api/app_version HTTP/1.1\r\nHost: 127.0.0.1\r\nx-qd-session: " + session +
                "\r\nContent-Length: 2\r\n\r\n{}");
    return client.read_reply();
  }();
  EXPECT_EQ(none.status, 415) << "no type is no JSON";
  // The page's own origin passes the guard, so this preflight gets as far as the method check and
  // its 405.
  HttpReply preflight =
      call("OPTIONS", "/api/app_version", {}, {}, nullptr, own + "Access-Control-Request-Method: POST\r\n");
  EXPECT_EQ(preflight.status, 405);
  HttpReply foreign = call("OPTIONS", "/api/app_version", {}, {}, nullptr,
                           "Origin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\n");
  EXPECT_EQ(foreign.status, 403) << "another site's preflight is refused before any route";
  HttpReply served = call("POST", "/api/app_version", "{}", session, nullptr, own);
  EXPECT_EQ(served.status, 200);
  // Without any Access-Control header a browser gives a page of another origin no leave to read
  // these replies or to send what needs a preflight.
  for (const HttpReply* reply : {&plain, &preflight, &foreign, &served})
    EXPECT_EQ(reply->head.find("Access-Control"), std::string::npos) << reply->head;
  // an upload is a file, whatever its type, and needs the session header anyway
  HttpReply upload = call("POST", "/upload?name=a.txt", "hello", session, nullptr,
                          own + "Content-Type: application/octet-stream\r\n");
  // The same session with a type that is not JSON is served here, while the command above got 415.
  EXPECT_EQ(upload.status, 200) << upload.body;
}

}  // namespace
}  // namespace ov
