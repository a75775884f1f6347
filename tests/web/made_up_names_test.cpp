// Sign-ins of names that are no account, over real loopback HTTP: answered
// without a password check, from a timer, exactly as a wrong password for
// an account's name is, and counted as one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <future>

#include "web/sessions.hpp"
#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;
using Clock = std::chrono::steady_clock;

Clock::duration process_cpu_time() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto of = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

class UncheckedSignIns : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    // the real checks below stand for the whole test, however slow the machine
    web::Options options;
    options.check_times_fresh = 60s;
    start_server(options);
    add_accounts({{"root", "admin password", "관리자", {}}});
    // real checks show how long one takes: each from an address of its own,
    // so that none locks a name, and each after the name's pace
    for (int i = 0; i < 4; ++i) {
      real.push_back(timed(address(200, i), "root", "wrong"));
      std::this_thread::sleep_for(300ms);
    }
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
  static Clock::duration median(std::vector<Timed> of) {
    std::sort(of.begin(), of.end(), [](const Timed& a, const Timed& b) { return a.took < b.took; });
    return of[of.size() / 2].took;
  }
  std::vector<Timed> real;
};

TEST_F(UncheckedSignIns, AnswerAsAWrongPasswordDoesInItsTimeWithoutAPasswordCheck) {
  const auto cpu_before = process_cpu_time();
  std::vector<Timed> made_up;
  for (int i = 0; i < 6; ++i) made_up.push_back(timed(address(201, i), "guest" + std::to_string(i), "x"));
  const auto cpu_spent = process_cpu_time() - cpu_before;
  for (const Timed& t : made_up) {
    EXPECT_EQ(t.reply.head, real.front().reply.head) << "the same status line and headers";
    EXPECT_EQ(t.reply.body, real.front().reply.body);
  }
  EXPECT_EQ(real.front().reply.status, 401);
  EXPECT_EQ(real.front().reply.json()["error"], web::kWrongLogin);
  // the same time, near enough for a clock that cannot tell them apart
  EXPECT_GT(median(made_up), median(real) / 2);
  EXPECT_LT(median(made_up), median(real) * 2 + 50ms);
  // a check costs a core for most of its time; six of them would show
  EXPECT_LT(cpu_spent, median(real) * 2) << "spent " << cpu_spent / 1ms << " ms of CPU on six";
}

TEST_F(UncheckedSignIns, CountAsFailuresAndLockTheNameAsAnAccountsNameIs) {
  for (std::string name : {"root", "ghost"}) {
    SCOPED_TRACE(name);
    const std::string from = name == "root" ? "127.0.202.1" : "127.0.202.2";
    for (int i = 1; i <= 8; ++i) {
      HttpReply reply = timed(from, name, "wrong").reply;
      EXPECT_EQ(reply.status, 401);
      EXPECT_EQ(reply.json()["error"], web::kWrongLogin) << i;
    }
    HttpReply locked = timed(from, name, "wrong").reply;
    EXPECT_EQ(locked.json()["error"], "너무 여러 번 틀렸어요. 10분 뒤에 다시 해주세요.");
    EXPECT_EQ(timed("127.0.202.3", name, "wrong").reply.json()["error"], web::kWrongLogin) << "the lock is that address's";
  }
}

// Three guesses at one name side by side, from three fresh addresses: its
// checks are paced, and so are the answers of a name that is no account.
TEST_F(UncheckedSignIns, SideBySideGuessesAtOneNameArePacedWhetherOrNotItIsAnAccount) {
  for (std::string name : {"root", "ghost"}) {
    SCOPED_TRACE(name);
    std::vector<std::future<Timed>> at_once;
    for (int i = 0; i < 3; ++i)
      at_once.push_back(std::async(std::launch::async, [&, i] { return timed(address(name == "root" ? 203 : 204, i), name, "wrong"); }));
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

// Times of real checks a while ago say nothing of how long one takes now
// (the machine may have been busy then): once the last ones are older than
// that while, a made-up name is checked itself again, and answered in the
// time a check takes now.
TEST_F(UncheckedSignIns, OnceTheLastRealChecksAreAWhileAgoAMadeUpNameIsCheckedAgain) {
  web::stop(app);
  web::Options options;
  options.check_times_fresh = 3s;
  start_server(options);
  for (int i = 0; i < 4; ++i) {
    timed(address(206, i), "root", "wrong");
    std::this_thread::sleep_for(300ms);
  }
  auto cpu_of_four = [&](int net) {
    const auto before = process_cpu_time();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(timed(address(net, i), "guest" + std::to_string(i), "x").reply.status, 401);
    return process_cpu_time() - before;
  };
  const auto lately = cpu_of_four(207);
  std::this_thread::sleep_for(3s);
  const auto later = cpu_of_four(208);
  EXPECT_GT(later, lately * 4) << "checked: " << later / 1ms << " ms of CPU, against " << lately / 1ms << " ms";
  EXPECT_GT(later, 20ms) << "four checks of a 19 MiB hash";
}

// An account written to the file directly (not through the app) is an
// account at once: what the names were read from is no longer the file.
TEST_F(UncheckedSignIns, AnAccountAddedBehindTheAppsBackSignsInAtOnce) {
  ASSERT_TRUE(update_app_settings([&](AppSettings& s) -> Result<> {
    s.webAccounts.push_back({"newcomer", *web::hash_password("new password"), "매니저", {}});
    return {};
  }));
  EXPECT_EQ(timed("127.0.205.1", "newcomer", "new password").reply.status, 200);
}

}  // namespace
}  // namespace ov
