// What one name, one address and one account may have of the panel, over
// real loopback HTTP: the lock of a name that strangers guess at, the places
// of a caller sending request after request, the sessions of an account
// signing in again and again.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "web/sessions.hpp"
#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

constexpr std::string_view kLocked10 = "너무 여러 번 틀렸어요. 새 기기에서는 10분 뒤에 다시 해주세요. 전에 로그인한 기기에서는 지금도 로그인할 수 있어요.";

class Callers : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    start_server();
    add_accounts({{"mom", "mom password", "관리자", {}}, {"kid", "kid password", "매니저", {}}});
  }
  HttpReply login(const char* from, std::string_view name, std::string_view password, std::string_view headers = {}) {
    return with_place_back([&] {
      return call("POST", "/login", nlohmann::json{{"name", name}, {"password", password}}.dump(), {}, from, headers);
    });
  }
  static std::string error_of(const HttpReply& reply) { return reply.json().value("error", ""); }
};

// Ten wrong tries at one name from ten addresses: the eighth locks it for
// every device that is not its own, the right password too; a device that
// signed in as the name before (its cookie) still signs in, and its own
// wrong passwords count apart from the strangers'.
TEST_F(Callers, TenWrongTriesAtANameFromTenAddressesLockItForAllButItsKnownDevices) {
  HttpReply before = login("127.0.60.1", "mom", "mom password");
  ASSERT_EQ(before.status, 200) << before.body;
  std::string device = test::device_of(before);
  for (int i = 1; i <= 10; ++i) {
    const std::string from = "127.0.61." + std::to_string(i);
    HttpReply reply = login(from.c_str(), "mom", "guess " + std::to_string(i));
    EXPECT_EQ(reply.status, 401) << i;
    EXPECT_EQ(error_of(reply), i <= 8 ? web::kWrongLogin : kLocked10) << i;
  }
  HttpReply stranger = login("127.0.62.1", "mom", "mom password");
  EXPECT_EQ(stranger.status, 401);
  EXPECT_EQ(error_of(stranger), kLocked10) << "an unknown device, with the right password";
  EXPECT_EQ(login("127.0.60.1", "mom", "mom password").status, 401)
      << "an address that signed in before is no device of the name's own";
  EXPECT_EQ(login("127.0.62.2", "kid", "kid password").status, 200) << "another name is not locked";

  auto with_cookie = [&] { return "Cookie: qd-device=" + device + "\r\n"; };
  HttpReply wrong = login("127.0.63.1", "mom", "mistyped", with_cookie());
  EXPECT_EQ(error_of(wrong), web::kWrongLogin) << "the known device's own mistake is checked, and counted apart";
  HttpReply known = login("127.0.63.1", "mom", "mom password", with_cookie());
  EXPECT_EQ(known.status, 200) << "the known device signs in: " << known.body;
  device = test::device_of(known);
  ASSERT_FALSE(device.empty()) << "and is given its next token";
  HttpReply again = login("127.0.64.1", "mom", "mom password", with_cookie());
  EXPECT_EQ(again.status, 200) << "from wherever it is: " << again.body;
  EXPECT_EQ(error_of(login("127.0.62.3", "mom", "mom password")), kLocked10) << "still locked for strangers";
}

// Dad signed in once from his phone; strangers from eight addresses lock
// his name. The phone, its cookie with it, mistypes: any number of its own
// typos below its bound, then the right password, signs it in each time,
// from wherever it is; its own eighth in a row locks that phone alone, and
// the name's lock for the others is theirs still, no longer.
TEST_F(Callers, AKnownPhoneSignsInAfterAnyNumberOfItsOwnTyposBelowItsBoundWhileStrangersHoldItsNameLocked) {
  add_accounts({{"dad", "dad password", "관리자", {}}});
  HttpReply first = login("127.0.66.1", "dad", "dad password");
  ASSERT_EQ(first.status, 200) << first.body;
  std::string device = test::device_of(first);
  for (int i = 1; i <= 8; ++i) login(("127.0.67." + std::to_string(i)).c_str(), "dad", "guess");
  ASSERT_EQ(error_of(login("127.0.67.9", "dad", "dad password")), kLocked10);
  auto phone = [&](int where, std::string_view password) {
    return login(("127.0.68." + std::to_string(where)).c_str(), "dad", password, "Cookie: qd-device=" + device + "\r\n");
  };
  for (int typos : {3, 7, 1}) {
    for (int i = 0; i < typos; ++i) EXPECT_EQ(error_of(phone(i, "dad pasword")), web::kWrongLogin) << typos << " " << i;
    HttpReply in = phone(typos, "dad password");
    EXPECT_EQ(in.status, 200) << "after " << typos << " typos: " << in.body;
    device = test::device_of(in);
    ASSERT_FALSE(device.empty());
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(error_of(phone(i, "dad pasword")), web::kWrongLogin) << i;
  EXPECT_EQ(error_of(phone(9, "dad password")), "너무 여러 번 틀렸어요. 10분 뒤에 다시 해주세요.")
      << "its own eighth locks the phone";
  EXPECT_EQ(login("127.0.0.1", "dad", "dad password").status, 200) << "and not the owner's computer";
  EXPECT_EQ(error_of(login("127.0.67.10", "dad", "dad password")), kLocked10) << "strangers are told the name's lock";
}

// Eight callers of one address (a browser's eight tabs, the owner's
// scripts), one request at a time each, as fast as answers come: a caller's
// next request may come before its last one's place is given back, and then
// waits its turn for it. None is refused.
TEST_F(Callers, EightCallersOfOneAddressSendTwentyThousandCommandsAndNoneIsRefused) {
  std::string session = with_place_back([&] {
    return call("POST", "/login", R"({"name":"mom","password":"mom password"})", {}, "127.0.65.1");
  }).json().value("session", "");
  ASSERT_FALSE(session.empty());
  const std::pair<std::string, std::string> commands[] = {
      {"/api/list_instances", R"({"value":[]})"},
      {"/whoami", R"({"name":"mom","role":"관리자"})"},
      {"/api/app_version", "{\"value\":\"" OV_VERSION "\"}"},
      {"/api/list_web_accounts", ""},
  };
  std::mutex lock;
  std::map<int, int> statuses;
  std::string odd;
  {
    std::vector<std::jthread> callers;
    for (int c = 0; c < 8; ++c)
      callers.emplace_back([&, c] {
        std::map<int, int> mine;
        for (int i = 0; i < 2500; ++i) {
          const auto& [path, body] = commands[(c + i) % std::size(commands)];
          Client client(port, "127.0.65.1");
          client.send(test::request_text("POST", path, "{}", session));
          HttpReply reply = client.read_reply(30s);
          ++mine[reply.status];
          if (reply.status == 200 && !body.empty() && reply.body != body) {
            std::lock_guard held(lock);
            odd = path + ": " + reply.body;
          }
        }
        std::lock_guard held(lock);
        for (auto [status, count] : mine) statuses[status] += count;
      });
  }
  EXPECT_EQ(statuses, (std::map<int, int>{{200, 20000}}));
  EXPECT_EQ(odd, "");
}

// One account signing in again and again keeps its newest sessions only,
// the oldest ended first; another account's session is untouched.
TEST_F(Callers, AnAccountSigningInAgainAndAgainKeepsItsNewestSessions) {
  auto session_of = [&](const char* from, std::string_view name) {
    return login(from, name, std::string(name) + " password").json().value("session", "");
  };
  const std::string kids = session_of("127.0.66.9", "kid");
  std::vector<std::string> moms;
  for (size_t i = 0; i < web::kSessionsPerAccount + 6; ++i) moms.push_back(session_of("127.0.66.1", "mom"));
  EXPECT_EQ(web::panel_status(app)->sessions, web::kSessionsPerAccount + 1);
  EXPECT_EQ(web::panel_status(app)->viewers, 0u) << "signed in, and no page looking";
  for (size_t i = 0; i < moms.size(); ++i) {
    const bool kept = i >= 6;
    EXPECT_EQ(call("POST", "/whoami", "", moms[i], "127.0.66.1").status, kept ? 200 : 401) << i;
  }
  EXPECT_EQ(call("POST", "/whoami", "", kids, "127.0.66.9").status, 200);
}

}  // namespace
}  // namespace ov
