// Sign-ins of names that are no account, over real loopback HTTP: each is
// checked against the decoy hash in its turn, as a wrong password for an
// account's name is, answered the same and counted the same. (How alike
// their times are under every load is bench/sign_in_timing.sh's.)
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "web/secrets.hpp"
#include "web/sessions.hpp"
#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;
using Clock = std::chrono::steady_clock;

class MadeUpNames : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    start_server();
    add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {}}});
  }
  static std::string address(int net, int i) { return "127.0." + std::to_string(net) + "." + std::to_string(i + 1); }
  struct Timed {
    HttpReply reply;
    Clock::duration took;
  };
  Timed timed(const std::string& from, std::string_view name, std::string_view password) {
    auto began = Clock::now();
    HttpReply reply = post("/login", {{"name", name}, {"password", password}}, {}, from.c_str());
    return {reply, Clock::now() - began};
  }
};

// The same reply, and the same work: one password check each, whichever
// the name, alone or side by side.
TEST_F(MadeUpNames, AreAnsweredAsAWrongPasswordIsAfterACheckOfTheirOwn) {
  const Timed real = timed(address(200, 0), "root", "wrong");
  for (int at_once : {1, 6}) {
    SCOPED_TRACE(at_once);
    const uint64_t before = web::password_checks();
    std::vector<std::future<Timed>> tries;
    for (int i = 0; i < at_once; ++i)
      tries.push_back(std::async(std::launch::async, [&, i] {
        return timed(address(201 + at_once, i), "guest" + std::to_string(at_once * 10 + i), "x");
      }));
    for (auto& each : tries) {
      Timed t = each.get();
      EXPECT_EQ(t.reply.head, real.reply.head) << "the same status line and headers";
      EXPECT_EQ(t.reply.body, real.reply.body);
    }
    EXPECT_EQ(web::password_checks() - before, static_cast<uint64_t>(at_once)) << "each checked, as a real name is";
  }
  EXPECT_EQ(real.reply.status, 401);
  EXPECT_EQ(real.reply.json()["error"], web::kWrongLogin);
}

TEST_F(MadeUpNames, CountAsFailuresAndLockTheNameAsAnAccountsNameIs) {
  for (std::string name : {"root", "ghost"}) {
    SCOPED_TRACE(name);
    const int net = name == "root" ? 202 : 203;
    for (int i = 0; i < 8; ++i) {
      HttpReply reply = timed(address(net, i), name, "wrong").reply;
      EXPECT_EQ(reply.status, 401);
      EXPECT_EQ(reply.json()["error"], web::kWrongLogin) << i;
    }
    const uint64_t before = web::password_checks();
    HttpReply locked = timed(address(net, 9), name, name == "root" ? "admin password" : "x").reply;
    EXPECT_EQ(locked.json()["error"], "너무 여러 번 틀렸어요. 새 기기에서는 10분 뒤에 다시 해주세요. 전에 로그인한 기기에서는 지금도 로그인할 수 있어요.") << "from a ninth address";
    EXPECT_EQ(web::password_checks(), before) << "a locked name is not checked, whichever it is";
  }
}

// Three guesses at one name side by side, from three fresh addresses: its
// checks are paced, whether or not it is an account.
TEST_F(MadeUpNames, SideBySideGuessesAtOneNameArePacedWhetherOrNotItIsAnAccount) {
  for (std::string name : {"mia", "ghost"}) {
    SCOPED_TRACE(name);
    std::vector<std::future<Timed>> at_once;
    for (int i = 0; i < 3; ++i)
      at_once.push_back(std::async(std::launch::async, [&, i] { return timed(address(name == "mia" ? 204 : 205, i), name, "wrong"); }));
    std::vector<Clock::duration> took;
    for (auto& each : at_once) {
      Timed t = each.get();
      EXPECT_EQ(t.reply.json()["error"], web::kWrongLogin);
      took.push_back(t.took);
    }
    std::sort(took.begin(), took.end());
    EXPECT_GE(took[2] - took[0], 400ms) << "two paces of 250 ms between the first and the third";
  }
}

// An account written to the file directly (not through the app) is an
// account at once: every sign-in reads the accounts as they stand.
TEST_F(MadeUpNames, AnAccountAddedBehindTheAppsBackSignsInAtOnce) {
  ASSERT_TRUE(update_app_settings([&](AppSettings& s) -> Result<> {
    s.webAccounts.push_back({"newcomer", *web::hash_password("new password"), "매니저", {}});
    return {};
  }));
  EXPECT_EQ(timed("127.0.206.1", "newcomer", "new password").reply.status, 200);
}

}  // namespace
}  // namespace ov
