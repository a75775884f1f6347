// The web server over real loopback HTTP: routes, framing, sign-in, the
// connection cap and the deadlines of a request head.
#include "web/server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "commands/define.hpp"
#include "platform/assets.hpp"
#include "web/web_testing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

class WebServer : public test::WebServerTest {
 protected:
  // GET / from the address, again until the server has taken back a place.
  // A request that takes a place (the page's files take none), retried
  // until one is free.
  HttpReply served_when_free(std::string_view session, const char* from) {
    HttpReply served;
    for (int i = 0; i < 100 && served.status != 200; ++i) {
      served = call("POST", "/whoami", "", session, from);
      if (served.status != 200) std::this_thread::sleep_for(20ms);
    }
    return served;
  }
};

std::string index_html() { return std::string(platform::find_asset("/index.html")->bytes()); }

// The standard reason phrase of every status the server sends.
std::string reason(int status) {
  static const std::map<int, std::string> phrases = {
      {200, "OK"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {413, "Payload Too Large"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
  };
  return phrases.at(status);
}

std::string status_line(const HttpReply& reply) { return reply.head.substr(0, reply.head.find("\r\n")); }

// Resident memory of this process (the server runs in it), from the kernel.
uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  ADD_FAILURE() << "no VmRSS";
  return 0;
}

// A request head with this many header lines in all.
std::string head_with_lines(int lines) {
  std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 1; i < lines; ++i) head += "X-Line-" + std::to_string(i) + ": v\r\n";
  return head + "\r\n";
}

// A POST head that declares a body it does not bring.
std::string command_head(std::string_view session, uint64_t length) {
  return "POST /api/app_version HTTP/1.1\r\nContent-Type: application/json\r\nx-qd-session: " + std::string(session) +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST_F(WebServer, AnswersEveryRouteWithItsStatusAndBody) {
  start_server();
  struct Case {
    std::string method, target;
    int status;
    std::string type, body;
  } cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8", index_html()},
      {"GET", "/index.html", 200, "text/html; charset=utf-8", index_html()},
      {"GET", "//index.html", 200, "text/html; charset=utf-8", index_html()},
      {"GET", "/assets/", 200, "text/html; charset=utf-8", index_html()},
      {"GET", "/servers/abc?tab=files", 200, "text/html; charset=utf-8", index_html()},
      {"GET", "/api/app_version", 200, "text/html; charset=utf-8", index_html()},
      // a chunk an older version's tab still asks for after an update is gone,
      // however its path is written
      {"GET", "/assets/gone-AAAAAAAA.js", 404, "text/plain; charset=utf-8", "not found"},
      {"GET", "//assets//Root-AAAAAAAA.css?v=1", 404, "text/plain; charset=utf-8", "not found"},
      {"GET", "/assets\\gone-AAAAAAAA.js", 404, "text/plain; charset=utf-8", "not found"},
      {"GET", "/assets/sub/index.html", 404, "text/plain; charset=utf-8", "not found"},
      {"GET", "/api-events", 401, "application/json; charset=utf-8", R"({"error":"다시 로그인해주세요."})"},
      {"POST", "/", 404, "text/plain; charset=utf-8", "not found"},
      {"POST", "/api-events", 404, "text/plain; charset=utf-8", "not found"},
      {"POST", "/whoami", 401, "application/json; charset=utf-8", R"({"error":"로그인해주세요."})"},
      {"POST", "/logout", 200, "application/json; charset=utf-8", R"({"ok":"로그아웃했어요."})"},
      {"POST", "/login", 403, "application/json; charset=utf-8", R"({"error":"앱에서 계정을 먼저 만들어주세요."})"},
      {"POST", "/api/app_version", 200, "application/json; charset=utf-8", R"({"error":"로그인해주세요."})"},
      {"POST", "/api/", 200, "application/json; charset=utf-8", R"({"error":"웹에서는 할 수 없는 일이에요."})"},
      {"HEAD", "/", 405, "text/plain; charset=utf-8", "no"},
      {"OPTIONS", "/api/app_version", 405, "text/plain; charset=utf-8", "no"},
      {"PUT", "/upload", 405, "text/plain; charset=utf-8", "no"},
      {"get", "/", 405, "text/plain; charset=utf-8", "no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    HttpReply reply = call(c.method, c.target, c.method == "POST" ? "{}" : "");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.head, "HTTP/1.1 " + std::to_string(c.status) + " " + reason(c.status) +
                              "\r\nContent-Type: " + c.type + "\r\nContent-Length: " + std::to_string(c.body.size()) +
                              "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
                              "\r\nReferrer-Policy: no-referrer\r\nContent-Security-Policy: " +
                              std::string(platform::kPagePolicy) + "\r\nConnection: close\r\n");
    EXPECT_EQ(reply.body, c.body);
  }
}

// Whatever answers (a route, the guard, the reading of a malformed head),
// the browser is told not to guess types, not to name this page to others,
// and not to let another site frame it.
TEST_F(WebServer, EveryKindOfReplyCarriesTheSafetyHeaders) {
  start_server();
  struct Case {
    std::string name, request;
    int status;
  } cases[] = {
      {"the page", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
      {"a file of the front end",
       "GET " + std::string(platform::embedded_assets().front().path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
      {"a command", test::request_text("POST", "/api/app_version", "{}"), 200},
      {"an upload", test::request_text("POST", "/upload?name=a.txt", "x"), 401},
      {"another site's name", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421},
      {"a malformed head", "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
      {"a head too long", "GET / HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(port);
    client.send(c.request);
    HttpReply reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer");
    std::string policy = reply.header("Content-Security-Policy");
    EXPECT_EQ(policy, platform::kPagePolicy);
    EXPECT_TRUE(policy.ends_with("frame-ancestors 'none'")) << policy;
  }
}

TEST_F(WebServer, ServesEachEmbeddedFileWithTheTypeOfItsExtension) {
  start_server();
  const std::map<std::string, std::string> types = {
      {"js", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"}, {"png", "image/png"}, {"json", "application/json; charset=utf-8"},
      {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"html", "text/html; charset=utf-8"}};
  std::set<std::string> seen;
  for (const auto& asset : platform::embedded_assets()) {
    std::string path = asset.path;
    std::string ext = path.substr(path.rfind('.') + 1);
    if (!seen.insert(ext).second) continue;
    SCOPED_TRACE(path);
    HttpReply reply = call("GET", path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, asset.bytes());
    EXPECT_EQ(reply.header("Content-Type"), types.contains(ext) ? types.at(ext) : "application/octet-stream");
  }
  EXPECT_TRUE(seen.contains("js"));
}

TEST_F(WebServer, MalformedHeadsAreRefusedAndBrokenOnesClosed) {
  start_server();
  struct Case {
    std::string name, request;
    int status;  // 0: closed without a reply
  } cases[] = {
      {"length with a letter", "POST /logout HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"negative length", "POST /logout HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"two lengths", "POST /logout HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nx", 400},
      {"no version", "GET /\r\n\r\n", 400},
      {"no target", "GET\r\n\r\n", 400},
      {"line folded header", "GET / HTTP/1.1\r\n x-qd-session: t\r\n\r\n", 400},
      {"over-long head", "GET / HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"101 header lines", head_with_lines(101), 431},
      {"100 header lines", head_with_lines(100), 200},
      {"not UTF-8", "GET /\xff\xfe HTTP/1.1\r\n\r\n", 0},
      {"end of stream in the head", "GET / HTTP/1.1\r\nHost: x\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(port);
    client.send(c.request);
    client.end_sending();
    HttpReply reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status) {
      EXPECT_EQ(status_line(reply), "HTTP/1.1 " + std::to_string(c.status) + " " + reason(c.status));
    }
  }
}

TEST_F(WebServer, BodyLimitsAnswerBeforeTheBodyIsRead) {
  start_server();
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string admin = sign_in("root", "admin password");
  struct Case {
    std::string target;
    uint64_t length;
    int status;
    std::string body;
  } cases[] = {
      {"/api/app_version", 201326593, 413, R"({"error":"보낸 파일이 너무 커요."})"},
      // past a few MiB only a command that takes file contents reads on
      {"/api/list_instances", 190u << 20, 413, R"({"error":"보낸 파일이 너무 커요."})"},
      {"/api/app_version", (4u << 20) + 1, 413, R"({"error":"보낸 파일이 너무 커요."})"},
      {"/api/stash_upload", 201326593, 413, R"({"error":"보낸 파일이 너무 커요."})"},
      {"/login", 65537, 413, R"({"error":"보낸 파일이 너무 커요."})"},
      {"/nowhere", 65537, 413, R"({"error":"보낸 파일이 너무 커요."})"},
      // a command the caller may not run is refused without its body
      {"/api/set_web_panel", 201326592, 200, R"({"error":"웹에서는 할 수 없는 일이에요."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Client client(port);
    client.send("POST " + c.target + " HTTP/1.1\r\nContent-Type: application/json\r\nx-qd-session: " + admin +
                "\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n{");
    HttpReply reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 " + std::to_string(c.status) + " " + reason(c.status));
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(WebServer, DeclaredBodiesTakeMemoryOnlyAsTheirBytesArrive) {
  start_server();
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string admin = sign_in("root", "admin password");
  uint64_t before = resident_bytes();
  std::vector<std::unique_ptr<Client>> senders;
  for (int i = 0; i < 4; ++i) {
    senders.push_back(std::make_unique<Client>(port));
    // as large as one caller's bodies may be
    ASSERT_TRUE(senders.back()->send(test::large_body_head(admin, 32u << 20) + "{"));
  }
  // The server holds the first byte of each body and waits for the rest
  // (and has let go of the sign-in's body).
  for (int i = 0; i < 1000 && web::panel_status(app)->body_bytes != 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(web::panel_status(app)->body_bytes, 4u);
  uint64_t after = resident_bytes();
  EXPECT_LT(after - std::min(before, after), 20u << 20) << "before " << before << ", after " << after;
}

TEST_F(WebServer, BodiesHeldAtOneTimeShareOneBudget) {
  web::Options options;
  options.body_budget = 200000;  // the product's budget is 64 MiB
  options.body_share = 200000;   // one caller's share is tested on its own
  start_server(options);
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string admin = sign_in("root", "admin password");
  auto held = [&] { return web::panel_status(app)->body_bytes; };
  auto wait_for = [&](uint64_t bytes) {
    for (int i = 0; i < 1000 && held() != bytes; ++i) std::this_thread::sleep_for(10ms);
    return held();
  };

  Client first(port);
  first.send(command_head(admin, 180000) + std::string(120000, ' '));
  ASSERT_EQ(wait_for(120000), 120000u);
  // A second body that would pass the budget is refused and dropped.
  Client second(port);
  second.send(command_head(admin, 100000) + std::string(100000, ' '));
  second.end_sending();
  HttpReply busy = second.read_reply();
  EXPECT_EQ(status_line(busy), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(busy.body, R"({"error":"앱이 잠깐 바빠요. 다른 일이 끝나면 다시 해주세요."})");
  EXPECT_EQ(wait_for(120000), 120000u) << "what the second had taken is given back";
  // The first still fits, and all is given back once it is answered.
  first.send(std::string(60000, ' '));
  EXPECT_EQ(first.read_reply().body, "{\"value\":\"" OV_VERSION "\"}");
  EXPECT_EQ(wait_for(0), 0u);
  EXPECT_EQ(call("POST", "/api/app_version", std::string(190000, ' '), admin).status, 200);
  // small bodies count against nothing: they are read before the request is at work
  Client full(port);
  full.send(command_head(admin, 200000) + std::string(190000, ' '));
  ASSERT_EQ(wait_for(190000), 190000u);
  HttpReply small = call("POST", "/api/app_version", std::string(60000, ' '), admin);
  EXPECT_EQ(small.body, "{\"value\":\"" OV_VERSION "\"}");
}

TEST_F(WebServer, CommandsReadTheirArgumentsFromTheBody) {
  start_server();
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string admin = sign_in("root", "admin password");
  struct Case {
    std::string request, body;
  } cases[] = {
      // no Content-Length: no body, so the arguments are null
      {"POST /api/app_version?key=abc HTTP/1.1\r\ncontent-type: Application/JSON; charset=utf-8\r\nX-QD-SESSION: " +
           admin + "\r\n\r\n",
       "{\"value\":\"" OV_VERSION "\"}"},
      {"POST /api/delete_web_account HTTP/1.1\r\nContent-Type: application/json\r\nx-qd-session: " + admin +
           "\r\nContent-Length: 7\r\n\r\n[1,2,3]",
       R"({"error":"name이(가) 올바르지 않아요: invalid type: null, expected a string"})"},
      {"POST /api/delete_web_account HTTP/1.1\r\nContent-Type: application/json\r\nx-qd-session: " + admin +
           "\r\nContent-Length: 5\r\n\r\n{\"nam",
       R"({"error":"name이(가) 올바르지 않아요: invalid type: null, expected a string"})"},
      {"POST /api/app_version HTTP/1.1\r\nContent-Type: application/json\r\nx-qd-session: x\r\nx-qd-session: " +
           admin + "\r\n\r\n",
       "{\"value\":\"" OV_VERSION "\"}"},
  };
  for (const auto& c : cases) {
    Client client(port);
    client.send(c.request);
    HttpReply reply = client.read_reply();
    EXPECT_EQ(reply.status, 200) << c.request;
    EXPECT_EQ(reply.body, c.body) << c.request.substr(0, 80);
  }
  // Nesting deeper than any command reads counts as no JSON at all.
  for (int depth : {500, 600}) {
    std::string args = R"({"name":"x","data":"","d":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    std::string body = call("POST", "/api/stash_upload", args, admin).body;
    EXPECT_EQ(body.starts_with(R"({"error":"name이(가) 올바르지 않아요)"), depth > 512) << depth << body;
  }
  HttpReply cut = [&] {
    Client client(port);
    client.send("POST /api/app_version HTTP/1.1\r\nContent-Type: application/json\r\nx-qd-session: " + admin +
                "\r\nContent-Length: 10\r\n\r\n{}");
    client.end_sending();
    return client.read_reply();
  }();
  EXPECT_EQ(cut.status, 0) << "a body that ends early gets no reply";
}

TEST_F(WebServer, EighthWrongPasswordLocksTheNameAndSigningInWorksAfterwards) {
  start_server();
  add_accounts({{"root", "admin password", "관리자", {}}});
  for (int i = 1; i <= 8; ++i) {
    HttpReply reply = post("/login", {{"name", "root"}, {"password", "wrong"}});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.json()["error"], "이름이나 비밀번호가 맞지 않아요.") << i;
  }
  HttpReply locked = post("/login", {{"name", "root"}, {"password", "admin password"}});
  EXPECT_EQ(locked.status, 401);
  // (the owner's computer locked itself: its own sentence)
  EXPECT_EQ(locked.json()["error"], "너무 여러 번 틀렸어요. 10분 뒤에 다시 해주세요.");
  HttpReply other = post("/login", {{"name", "nobody"}, {"password", 12}});
  EXPECT_EQ(other.json()["error"], "이름이나 비밀번호가 맞지 않아요.");
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.2").empty())
      << "the owner's computer counts its failures apart: they lock no one else out";

  // a restart of the server forgets every lock
  web::stop(app);
  start_server();
  std::string token = sign_in(" root ", "admin password");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
  HttpReply me = call("POST", "/whoami", "", token);
  EXPECT_EQ(me.body, R"({"name":"root","role":"관리자"})");
  EXPECT_EQ(call("POST", "/logout", "", token).status, 200);
  EXPECT_EQ(call("POST", "/whoami", "", token).status, 401);
}

// More guesses at an account waiting for its pace than half the room where
// connections wait: a sign-in after them still waits its turn, and another
// name's turn is not held up by the paced one.
TEST_F(WebServer, ALineFullOfGuessesAtAnAccountLetsANewSignInWaitItsTurn) {
  web::Options options;
  options.waiting_total = 40;
  start_server(options);
  add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {}}});
  std::vector<std::unique_ptr<Client>> guesses;
  for (int i = 0; i < 30; ++i) {
    guesses.push_back(std::make_unique<Client>(port, ("127.0.30." + std::to_string(i + 1)).c_str()));
    guesses.back()->send(test::request_text("POST", "/login", R"({"name":"root","password":"guess"})"));
  }
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->waiting >= 25; }));
  auto began = std::chrono::steady_clock::now();
  HttpReply reply = post("/login", {{"name", "mia"}, {"password", "manager password"}}, {}, "127.0.31.1");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  int wrong = 0;
  for (auto& guess : guesses) wrong += guess->read_reply(20s).status == 401;
  EXPECT_EQ(wrong, 30) << "every guess had its check, in its turn";
}

// Four addresses of one device fill the room where connections wait with
// guesses at an account, and keep opening more: a phone's sign-in among
// them is never what gives way, however old it gets; it waits its turn.
TEST_F(WebServer, PastTheRoomsBoundTheCallerHoldingTheMostGivesWay) {
  web::Options options;
  options.waiting_total = 16;
  start_server(options);
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::vector<std::unique_ptr<Client>> guesses;
  auto guess = [&](int count) {
    for (int i = 0; i < count; ++i) {
      guesses.push_back(std::make_unique<Client>(port, ("127.0.32." + std::to_string(guesses.size() % 4 + 1)).c_str()));
      guesses.back()->send(test::request_text("POST", "/login", R"({"name":"root","password":"guess"})"));
    }
  };
  guess(16);
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->waiting >= 14; }));
  Client phone(port, "127.0.33.1");
  phone.send(test::request_text("POST", "/login", R"({"name":"root","password":"admin password"})"));
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->waiting >= 14; }));
  guess(32);
  HttpReply reply = phone.read_reply(10s);
  EXPECT_EQ(reply.status, 200) << reply.body;
}

TEST_F(WebServer, SavingOrDeletingAnyAccountSignsEveryBrowserOut) {
  start_server();
  add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
  for (std::string_view change : {"save", "delete"}) {
    SCOPED_TRACE(change);
    std::string admin = sign_in("root", "admin password");
    std::string manager = sign_in("mia", "manager password");
    HttpReply reply = change == "save"
        ? post("/api/save_web_account", {{"name", "kim"}, {"password", "  new password  "}, {"role", "관리자"},
                                         {"servers", {"A"}}}, admin)
        : post("/api/delete_web_account", {{"name", "nobody"}}, admin);
    EXPECT_EQ(reply.body, R"({"value":null})");
    EXPECT_EQ(call("POST", "/whoami", "", admin).status, 401);
    EXPECT_EQ(call("POST", "/whoami", "", manager).status, 401);
    EXPECT_EQ(post("/api/app_version", {}, admin).json()["error"], "로그인해주세요.");
  }
  AppSettings stored = load_app_settings().value();
  ASSERT_EQ(stored.webAccounts.size(), 3u);
  const Account& kim = stored.webAccounts[2];
  EXPECT_EQ(kim.hash.size(), 97u);
  EXPECT_TRUE(kim.hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(kim.servers.empty()) << "an administrator keeps no server list";
  EXPECT_TRUE(web::password_matches(kim.hash, "new password")) << "stored trimmed";
}

// The ninth request at work from one address waits in the room for one of
// its address's places and is served once one is given back; one that
// waits past its time is told the panel is busy. Another address is served
// meanwhile, and connections that never send a head hold nothing.
TEST_F(WebServer, TheNinthRequestAtWorkFromOneAddressWaitsForOneOfItsPlaces) {
  web::Options options;
  // long enough that the tenth still waits its turn after another address's
  // sign-in, whose password check a busy machine makes take seconds
  options.place_wait = 10s;
  // the held bodies keep their places for as long as the test needs
  options.read_timeout = options.body_grace = 60s;
  start_server(options);
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string session = sign_in("root", "admin password", "127.0.0.2");
  auto held = hold_working(session, "127.0.0.2", 8);
  ASSERT_EQ(web::panel_status(app)->working, 8u);
  Client ninth(port, "127.0.0.2"), tenth(port, "127.0.0.2");
  ninth.send(test::request_text("POST", "/whoami", "", session));
  // a body larger than the small ones stays whole while it waits
  tenth.send(test::request_text("POST", "/api/app_version", std::string(100000, ' '), session));
  EXPECT_FALSE(ninth.answered(300ms)) << ninth.read_reply(1s).body;
  EXPECT_FALSE(tenth.answered(0ms));
  // a busy machine may take longer than that to read the tenth's head
  EXPECT_TRUE(wait_until([&] { return web::panel_status(app)->queued == 2; })) << web::panel_status(app)->queued;
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.3").empty()) << "another address signs in";
  held[0]->close();
  HttpReply served = ninth.read_reply(20s);
  EXPECT_EQ(served.status, 200) << "served once a place came back: " << served.body;
  EXPECT_EQ(served.body, R"({"name":"root","role":"관리자"})");
  EXPECT_FALSE(tenth.answered(0ms)) << "the next in line waits for the next place";
  held[1]->close();
  EXPECT_EQ(tenth.read_reply(20s).body, "{\"value\":\"" OV_VERSION "\"}");

  for (auto& client : hold_working(session, "127.0.0.2", 2)) held.push_back(std::move(client));
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->working == 8; }));
  Client late(port, "127.0.0.2");
  const auto began = std::chrono::steady_clock::now();
  late.send(test::request_text("POST", "/whoami", "", session));
  HttpReply busy = late.read_reply(20s);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 9900ms) << "it waited its time";
  EXPECT_EQ(status_line(busy), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(busy.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(busy.body, R"({"error":"앱이 잠깐 바빠요. 다른 일이 끝나면 다시 해주세요."})");
  EXPECT_EQ(web::panel_status(app)->queued, 0u);

  // connections that never send a head are only waited for
  held.back()->close();
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 30; ++i) idle.push_back(std::make_unique<Client>(port, "127.0.0.4"));
  EXPECT_EQ(call("GET", "/", {}, {}, "127.0.0.4").status, 200);
  EXPECT_TRUE(wait_until([&] { return web::panel_status(app)->working == 7; }))
      << web::panel_status(app)->working << " at work, not the 7 held";
}

// With all 24 shared places at work, a request from a fifth address waits
// for one, while the page's files and the owner's browser, which has places
// of its own, are served at once.
TEST_F(WebServer, The25thRequestAtWorkWaitsForAPlaceAndTheOwnerIsServedMeanwhile) {
  start_server();
  // one account holds at most an address's share: each address its own
  add_accounts({{"root", "admin password", "관리자", {}}, {"second", "admin password", "관리자", {}},
                {"third", "admin password", "관리자", {}}, {"fourth", "admin password", "관리자", {}}});
  std::vector<std::unique_ptr<Client>> held;
  for (auto [from, name] : {std::pair{"127.0.0.2", "root"}, {"127.0.0.3", "second"}, {"127.0.0.4", "third"}}) {
    std::string session = sign_in(name, "admin password", from);
    for (auto& client : hold_working(session, from, 8)) held.push_back(std::move(client));
  }
  ASSERT_EQ(web::panel_status(app)->working, 24u);
  std::string fifth = sign_in("fourth", "admin password", "127.0.0.5");
  ASSERT_FALSE(fifth.empty()) << "a sign-in waits in line, not in a place";
  Client waiting(port, "127.0.0.5");
  waiting.send(test::request_text("POST", "/whoami", "", fifth));
  EXPECT_FALSE(waiting.answered(300ms)) << waiting.read_reply(1s).body;
  HttpReply page = call("GET", "/", {}, {}, "127.0.0.5");
  EXPECT_EQ(page.status, 200) << "the page's files take no place";
  EXPECT_EQ(page.body, index_html());

  // The owner's browser on this computer has places of its own.
  std::string owner = sign_in("root", "admin password", "127.0.0.1");
  auto owner_held = hold_working(owner, "127.0.0.1", 6);
  EXPECT_EQ(call("GET", "/", {}, {}, "127.0.0.1").status, 200);
  EXPECT_FALSE(sign_in("root", "admin password", "127.0.0.1").empty());
  EXPECT_FALSE(waiting.answered(0ms));

  held.front()->close();
  HttpReply served = waiting.read_reply(5s);
  EXPECT_EQ(status_line(served), "HTTP/1.1 200 OK") << "served once a shared place came back";
  EXPECT_EQ(served.body, R"({"name":"fourth","role":"관리자"})");
}

TEST_F(WebServer, AHeadOrBodySentByteByByteIsCutOffAtItsDeadline) {
  web::Options options;
  options.head_deadline = 1s;  // the product allows 5 s for a whole head
  options.small_body_time = 1s;  // and 30 s (plus 1 s per 64 KiB) for a small body
  start_server(options);
  std::string body = R"({"name":")" + std::string(200, 'a') + R"(","password":"x"})";
  struct Case {
    std::string name, at_once, trickled;
  } cases[] = {
      {"head", "", "GET / HTTP/1.1\r\nX-Slow: " + std::string(200, 'a') + "\r\n\r\n"},
      {"body", "POST /login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n",
       body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // the server's clock starts at the connection (head) or at the end of the
    // head (body), so ours starts before both
    auto began = std::chrono::steady_clock::now();
    Client client(port);
    client.send(c.at_once);
    size_t sent = 0;
    while (sent < c.trickled.size() && !client.closed_by_server(50ms)) {
      if (!client.send(c.trickled.substr(sent, 1))) break;
      ++sent;
    }
    EXPECT_LT(sent, c.trickled.size()) << "cut off before it was complete";
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
    EXPECT_EQ(client.read_reply(1s).status, 0) << "without a reply";
  }
  EXPECT_EQ(call("GET", "/").status, 200);
}

// A signed-in client's body that comes slowly: closed soon after the grace,
// whatever it declared.
class SlowBodies : public test::WebServerTest {
 protected:
  using Clock = std::chrono::steady_clock;
  void start(web::Options options = {}) {
    start_server(options);
    add_accounts({{"root", "admin password", "관리자", {}}});
    session = sign_in("root", "admin password");
  }
  std::string head(std::string_view target, uint64_t length) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           "x-qd-session: " + session + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  }
  std::string session;
};

// With the product's own pace: 10 s of grace, then 64 KiB a second.
TEST_F(SlowBodies, AByteEveryFiveSecondsIsClosedWithinTwentySeconds) {
  start();
  // a command's body and an upload, side by side
  const std::string targets[] = {"/api/stash_upload", "/upload?name=slow.bin"};
  std::vector<std::unique_ptr<Client>> clients;
  auto began = Clock::now();
  for (const std::string& target : targets) {
    clients.push_back(std::make_unique<Client>(port));
    clients.back()->send(head(target, 10'000'000));
  }
  std::vector<std::optional<Clock::duration>> ended(clients.size());
  for (auto next_byte = began + 5s; Clock::now() - began < 60s;) {
    bool open = false;
    for (size_t i = 0; i < clients.size(); ++i) {
      if (!ended[i] && clients[i]->answered(50ms)) ended[i] = Clock::now() - began;
      open |= !ended[i];
    }
    if (!open) break;
    if (Clock::now() < next_byte) continue;
    // a byte every 5 s to each one still open
    for (size_t i = 0; i < clients.size(); ++i)
      if (!ended[i] && !clients[i]->send("{")) ended[i] = Clock::now() - began;
    next_byte += 5s;
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(targets[i]);
    ASSERT_TRUE(ended[i]);
    EXPECT_LT(*ended[i], 20s);
    EXPECT_GE(*ended[i], 9s) << "the grace is kept";
  }
  EXPECT_FALSE(fs::exists(app_dir() / "uploads") && !fs::is_empty(app_dir() / "uploads")) << "nothing kept";
}

TEST_F(SlowBodies, TheWholeBodyIsBoundByItsSizeAtThePace) {
  web::Options options;
  options.body_grace = 500ms;
  options.body_rate = 64 * 1024;
  start(options);
  // 640 KiB sent steadily at half the pace: cut off before the end
  Client client(port);
  auto began = Clock::now();
  client.send(head("/upload?name=half.bin", 640 * 1024));
  std::string piece(16 * 1024, 'x');
  size_t sent = 0;
  while (sent < 640 * 1024 && !client.answered(500ms) && client.send(piece)) sent += piece.size();
  EXPECT_LT(sent, 640u * 1024) << "cut off before it was complete";
  EXPECT_LT(Clock::now() - began, 15s);
}

std::string throw_on_purpose() { throw std::runtime_error("a body that throws"); }
std::string still_here() { return "still here"; }

TEST_F(WebServer, AFaultOnAConnectionLeavesOneCrashEntryAndTheServerGoesOn) {
  Registry table;
  define<&throw_on_purpose>(table, {1, "list_instances", CommandKind::Sync, {}, "", true, WebList::Read});
  define<&still_here>(table, {2, "app_version", CommandKind::Sync, {}, "", true, WebList::Read});
  web::Options options;
  options.registry = &table;
  start_server(options);
  add_accounts({{"root", "admin password", "관리자", {}}});
  fs::create_directories(app_dir());
  std::string session = sign_in("root", "admin password");

  HttpReply faulted = post("/api/list_instances", nlohmann::json::object(), session);
  EXPECT_EQ(faulted.json()["error"], "명령을 처리하다가 예기치 않은 오류가 났어요.");
  std::string log = test::read_file(app_dir() / "crash-log.txt");
  EXPECT_NE(log.find("a body that throws"), std::string::npos) << log;
  EXPECT_EQ(log.find("panicked at"), log.rfind("panicked at")) << "one entry";

  HttpReply next = post("/api/app_version", nlohmann::json::object(), session);
  EXPECT_EQ(next.json()["value"], "still here");
}

TEST_F(WebServer, AServerWithNothingToServeHoldsNoMoreDescriptorsThanItsBoundsCountForIt) {
  web::Options nothing_at_work;
  nothing_at_work.max_connections = nothing_at_work.per_address = nothing_at_work.sign_ins_at_once = 0;
  nothing_at_work.waiting_total = nothing_at_work.polls_total = 0;
  const size_t before = test::open_descriptors();
  start_server();
  const size_t idle = test::open_descriptors();
  EXPECT_LE(idle - before, web::descriptors_held(nothing_at_work)) << "listeners and the event loop's own";
  web::stop(app);
  EXPECT_EQ(test::open_descriptors(), before) << "all given back";
}

TEST_F(WebServer, StoppingFreesThePortAndForgetsSessions) {
  start_server();
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string token = sign_in("root", "admin password");
  uint16_t old_port = port;
  web::stop(app);
  EXPECT_FALSE(web::panel_status(app));
  EXPECT_FALSE(app.web_panel_running());
  EXPECT_FALSE(Client(old_port).connected());
  ASSERT_TRUE(web::start(app, old_port)) << "the port is free again";
  EXPECT_TRUE(web::start(app, old_port)) << "a second start changes nothing";
  EXPECT_EQ(call("POST", "/whoami", "", token).status, 401);

  App other;
  auto taken = web::start(other, old_port);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), std::to_string(old_port) + " 포트로 웹 화면을 열 수 없어요: Address already in use");
}

}  // namespace
}  // namespace ov
