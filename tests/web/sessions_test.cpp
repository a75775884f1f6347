// Sign-in with lock-out, and sessions, on a clock the test moves.
#include "web/sessions.hpp"

#include <gtest/gtest.h>

#include "web/secrets.hpp"

namespace ov::web {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLocked10 = "너무 여러 번 틀렸어요. 10분 뒤에 다시 해주세요.";

class SessionsTest : public ::testing::Test {
 protected:
  static const std::string& hash() {
    static const std::string h = *hash_password("right password");
    return h;
  }
  std::vector<Account> accounts{{"admin", hash(), "관리자", {}}, {"mia", hash(), "매니저", {"A"}}};
  Clock::time_point now = Clock::now();
  WebSessions store{[this] { return now; }};

  std::string attempt(std::string_view name, std::string_view password) {
    auto r = store.login(accounts, name, password);
    return r ? "token" : r.error();
  }
};

TEST_F(SessionsTest, TheEighthFailureLocksTheNameForTenMinutes) {
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(attempt("admin", "wrong"), kWrongLogin) << i;
  now += 1ms;
  EXPECT_EQ(attempt("admin", "right password"), kLocked10) << "the lock holds even for the right password";
  now += 540s;
  EXPECT_EQ(attempt("admin", "right password"), "너무 여러 번 틀렸어요. 1분 뒤에 다시 해주세요.");
  EXPECT_EQ(attempt("mia", "right password"), "token") << "other names are not locked";
  now += 60s;
  EXPECT_EQ(attempt("admin", "wrong"), kWrongLogin) << "a new series begins";
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(attempt("admin", "wrong"), kWrongLogin) << i;
  EXPECT_EQ(attempt("admin", "right password"), "token");
}

TEST_F(SessionsTest, ASuccessClearsTheCountAndUnknownNamesCountToo) {
  for (int i = 0; i < 7; ++i) attempt(" admin ", "wrong");
  EXPECT_EQ(attempt("  admin\t", "right password"), "token") << "names are trimmed";
  EXPECT_EQ(store.failure_names(), 0u);
  for (int i = 0; i < 8; ++i) attempt("nobody", "right password");
  EXPECT_EQ(attempt("nobody", "right password"), kLocked10);
  for (int i = 0; i < 8; ++i) attempt("Admin", "right password");
  EXPECT_EQ(attempt("Admin", "right password"), kLocked10) << "names are compared with their letter case";
  EXPECT_EQ(attempt("admin", " right password"), kWrongLogin) << "passwords are checked as sent";
}

TEST_F(SessionsTest, SessionsLastTwelveHoursFromSignIn) {
  auto first = store.login(accounts, "mia", "right password");
  auto second = store.login(accounts, "mia", "right password");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(store.find(*first)->servers, std::vector<std::string>{"A"});
  EXPECT_FALSE(store.find(""));
  EXPECT_FALSE(store.find(std::string(64, 'a')));
  store.logout(*first);
  EXPECT_FALSE(store.find(*first));
  EXPECT_TRUE(store.find(*second)) << "logging out ends that session only";
  now += 43200s - 1ms;
  EXPECT_TRUE(store.find(*second));
  EXPECT_EQ(store.count(), 1u);
  now += 1ms;
  EXPECT_FALSE(store.find(*second)) << "use does not extend a session";
  EXPECT_EQ(store.count(), 0u);
}

TEST_F(SessionsTest, ClearingEndsSessionsButKeepsLocks) {
  auto token = store.login(accounts, "admin", "right password");
  for (int i = 0; i < 8; ++i) attempt("mia", "wrong");
  store.clear();
  EXPECT_FALSE(store.find(*token));
  EXPECT_EQ(attempt("mia", "right password"), kLocked10);
}

TEST(SessionsBound, OldNamesGiveWayPastTheBoundButLockedAndRecentOnesStay) {
  auto now = Clock::now();
  WebSessions store([&] { return now; }, 3);
  std::vector<Account> none;
  (void)store.login(none, "old-1", "x");
  (void)store.login(none, "old-2", "x");
  now += kRecentFailure;
  for (int i = 0; i < 8; ++i) (void)store.login(none, "locked", "x");
  EXPECT_EQ(store.failure_names(), 3u);
  (void)store.login(none, "new", "x");
  EXPECT_EQ(store.failure_names(), 2u) << "the two old names made room";
  EXPECT_EQ(store.login(none, "locked", "x").error(), kLocked10);
  now += 1s;
  (void)store.login(none, "a", "x");
  (void)store.login(none, "b", "x");
  EXPECT_EQ(store.failure_names(), 4u) << "locked and recent names are kept past the bound";
}

}  // namespace
}  // namespace ov::web
