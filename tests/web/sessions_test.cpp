// Sign-in with lock-out, and sessions, on a clock the test moves.
#include "web/sessions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "web/secrets.hpp"

namespace ov::web {
namespace {

using namespace std::chrono_literals;

// the name's lock, told to every device that is not its own; a device's own
const std::string kLocked10 = "너무 여러 번 틀렸어요. 새 기기에서는 10분 뒤에 다시 해주세요. 전에 로그인한 기기에서는 지금도 로그인할 수 있어요.";
const std::string kOwnLocked10 = "너무 여러 번 틀렸어요. 10분 뒤에 다시 해주세요.";

class SessionsTest : public ::testing::Test {
 protected:
  static const std::string& hash() {
    static const std::string h = *hash_password("right password");
    return h;
  }
  std::vector<Account> accounts{{"admin", hash(), "관리자", {}}, {"mia", hash(), "매니저", {"A"}}};
  Clock::time_point now = Clock::now();
  WebSessions store{[this] { return now; }};

  static constexpr std::string_view kHere = "192.168.0.2";
  std::string attempt(std::string_view name, std::string_view password, SignInFrom from = {kHere}) {
    auto r = store.login(accounts, name, password, from);
    return r ? "token" : r.error();
  }
};

TEST_F(SessionsTest, TheEighthFailureLocksTheNameForTenMinutes) {
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(attempt("admin", "wrong"), kWrongLogin) << i;
  now += 1ms;
  EXPECT_EQ(attempt("admin", "right password"), kLocked10) << "the lock holds even for the right password";
  now += 540s;
  EXPECT_EQ(attempt("admin", "right password"), name_lock_text(1));
  EXPECT_EQ(attempt("mia", "right password"), "token") << "other names are not locked";
  now += 60s;
  EXPECT_EQ(attempt("admin", "wrong"), kWrongLogin) << "a new series begins";
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(attempt("admin", "wrong"), kWrongLogin) << i;
  EXPECT_EQ(attempt("admin", "right password"), "token");
}

TEST_F(SessionsTest, ASuccessClearsTheCountAndUnknownNamesCountToo) {
  for (int i = 0; i < 7; ++i) attempt(" admin ", "wrong");
  EXPECT_EQ(attempt("  admin\t", "right password"), "token") << "names are trimmed";
  EXPECT_EQ(store.failure_entries(), 0u);
  for (int i = 0; i < 8; ++i) attempt("nobody", "right password");
  EXPECT_EQ(attempt("nobody", "right password"), kLocked10);
  for (int i = 0; i < 8; ++i) attempt("Admin", "right password");
  EXPECT_EQ(attempt("Admin", "right password"), kLocked10) << "names are compared with their letter case";
  EXPECT_EQ(attempt("admin", " right password"), kWrongLogin) << "passwords are checked as sent";
}

TEST_F(SessionsTest, SessionsLastTwelveHoursFromSignIn) {
  auto first = store.login(accounts, "mia", "right password", {kHere});
  auto second = store.login(accounts, "mia", "right password", {kHere});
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
  auto token = store.login(accounts, "admin", "right password", {kHere});
  for (int i = 0; i < 8; ++i) attempt("mia", "wrong");
  store.clear();
  EXPECT_FALSE(store.find(*token));
  EXPECT_EQ(attempt("mia", "right password"), kLocked10);
}

TEST(SessionsBound, TheRecordKeepsItsBoundWhateverTheNamesAndLockedEntriesGiveWayLast) {
  auto now = Clock::now();
  WebSessions store([&] { return now; }, 3);
  std::vector<Account> none;
  auto login = [&](const std::string& name, std::string_view from = "10.0.0.1") {
    return store.login(none, name, "x", {from});
  };
  for (int i = 0; i < 8; ++i) (void)login("locked");
  // names as long as a sign-in's body, each new, from addresses each new
  for (int i = 0; i < 5; ++i) {
    (void)login(std::string(60000, static_cast<char>('a' + i)), "10.0.1." + std::to_string(i));
    EXPECT_LE(store.failure_entries(), 3u) << i;
  }
  EXPECT_EQ(login("locked").error(), kLocked10) << "the others gave way first";
  EXPECT_EQ(store.locked("locked", {"10.0.0.1"}), kLocked10);
  EXPECT_EQ(store.locked("locked", {"10.0.0.2"}), kLocked10) << "locked from wherever";
  EXPECT_FALSE(store.locked("locked", {"10.0.0.2", true})) << "but not for a device of its own";
  now += kLockTime;
  EXPECT_FALSE(store.locked("locked", {"10.0.0.1"}));
}

// Each name's eight wrong sign-ins, the names side by side (each is a check).
void lock_names(WebSessions& store, const std::vector<std::string>& names) {
  std::vector<std::jthread> crowd;
  for (const std::string& name : names)
    crowd.emplace_back([&store, &name] {
      for (int n = 0; n < 8; ++n) (void)store.login({}, name, "x", {"10.0.0.1"});
    });
}
std::vector<std::string> names(const std::string& prefix, int count) {
  std::vector<std::string> all;
  for (int i = 0; i < count; ++i) all.push_back(prefix + std::to_string(i));
  return all;
}

// A crowd that locks a few dozen names of its own after the owner's and
// then sends fresh names past the record's bound cannot push the owner's
// lock out (and so win eight more guesses); locks that ran out give way
// first, and only a record of nothing but live locks loses its oldest.
TEST(SessionsBound, FreshNamesPastTheBoundNeverPushALiveLockOut) {
  auto now = Clock::now();
  constexpr size_t kKept = 36;
  WebSessions store([&] { return now; }, kKept);
  lock_names(store, {"mom"});
  lock_names(store, names("crowd ", 31));
  for (int i = 0; i < 10; ++i) {
    (void)store.login({}, "fresh " + std::to_string(i), "x", {"10.0.1.1"});
    ASSERT_LE(store.failure_entries(), kKept) << i;
  }
  EXPECT_EQ(store.locked("mom", {"10.0.2.1"}), kLocked10);
  EXPECT_EQ(store.locked("crowd 30", {"10.0.2.1"}), kLocked10);

  WebSessions small([&] { return now; }, 3);
  lock_names(small, {"a", "b", "c"});
  now += kLockTime;
  lock_names(small, {"d"});
  now += 1s;
  lock_names(small, {"e", "f"});
  EXPECT_EQ(small.failure_entries(), 3u) << "the locks that ran out gave way to the new ones";
  for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(small.locked(name, {"10.0.2.1"})) << name;
  now += 1s;
  lock_names(small, {"g"});
  EXPECT_EQ(small.failure_entries(), 3u);
  EXPECT_FALSE(small.locked("d", {"10.0.2.1"})) << "all locked: the oldest lock gave way";
  for (const char* name : {"e", "f", "g"}) EXPECT_EQ(small.locked(name, {"10.0.2.1"}), kLocked10) << name;
}

TEST_F(SessionsTest, ASignInProvesItsClientAndNameForASessionsLife) {
  EXPECT_FALSE(store.proven("admin", "192.168.0.9"));
  EXPECT_EQ(attempt("admin", "wrong", {"192.168.0.9"}), kWrongLogin);
  EXPECT_FALSE(store.proven("admin", "192.168.0.9")) << "a failure proves nothing";
  EXPECT_EQ(attempt(" admin ", "right password", {"192.168.0.9"}), "token");
  EXPECT_TRUE(store.proven("admin", "192.168.0.9"));
  EXPECT_FALSE(store.proven("admin", "192.168.0.10")) << "for that client";
  EXPECT_FALSE(store.proven("mia", "192.168.0.9")) << "and that name";
  now += kSessionLife;
  EXPECT_FALSE(store.proven("admin", "192.168.0.9"));
}

TEST(SessionsBound, AnAccountSigningInFromEverNewClientsPushesNoOtherAccountsClientsOut) {
  auto now = Clock::now();
  WebSessions store([&] { return now; }, kFailureEntriesKept, 8);
  static const std::string hash = *hash_password("right password");
  std::vector<Account> accounts{{"admin", hash, "관리자", {}}, {"visitor", hash, "매니저", {"A"}}};
  ASSERT_TRUE(store.login(accounts, "admin", "right password", {"192.168.0.9"}));
  now += 1s;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(store.login(accounts, "visitor", "right password", {"2001:db8:" + std::to_string(i) + "::1"}));
    now += 1s;
  }
  EXPECT_TRUE(store.proven("admin", "192.168.0.9"));
  // the name keeps its latest clients, its share of them
  EXPECT_TRUE(store.proven("visitor", "2001:db8:19::1"));
  EXPECT_TRUE(store.proven("visitor", "2001:db8:18::1"));
  EXPECT_FALSE(store.proven("visitor", "2001:db8:0::1"));
}

// Guesses from ever new addresses are one series of the name: its eighth
// failure locks it for everyone but the name's own devices, whose failures
// count apart, each device its own, and whose success ends only their own
// series.
TEST_F(SessionsTest, FailuresFromAnyAddressesLockTheNameAndItsOwnDevicesCountApart) {
  std::vector<std::string> clients;
  for (int i = 0; i < 10; ++i) clients.push_back("2001:db8:" + std::to_string(i) + "::/64");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(attempt("admin", "wrong", {clients[i]}), kWrongLogin) << i;
  const SignInFrom phone{"192.168.0.9", true}, laptop{"192.168.0.10", true};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(attempt("admin", "wrong", phone), kWrongLogin) << "the phone's own " << i;
  EXPECT_EQ(attempt("admin", "wrong", {clients[7]}), kWrongLogin) << "the eighth in a row";
  EXPECT_EQ(attempt("admin", "right password", {clients[8]}), kLocked10) << "a ninth address, the right password";
  EXPECT_EQ(attempt("admin", "right password", {clients[0]}), kLocked10);
  EXPECT_EQ(store.locked(" admin ", {clients[9]}), kLocked10);
  EXPECT_EQ(attempt("mia", "right password", {clients[8]}), "token") << "other names are not locked";

  EXPECT_FALSE(store.locked("admin", phone)) << "the phone's seven are its own";
  EXPECT_EQ(attempt("admin", "wrong", phone), kWrongLogin);
  EXPECT_EQ(attempt("admin", "right password", phone), kOwnLocked10) << "its own eighth locks it";
  EXPECT_EQ(attempt("admin", "right password", laptop), "token") << "and not the laptop";
  EXPECT_EQ(attempt("admin", "right password", {clients[9]}), kLocked10) << "whose success ends only its own series";

  now += kLockTime;
  EXPECT_EQ(attempt("admin", "right password", {clients[9]}), "token");
  for (int i = 0; i < 7; ++i) attempt("admin", "wrong", {clients[i]});
  EXPECT_EQ(attempt("admin", "right password", {clients[9]}), "token") << "a success of the name ends the series";
  EXPECT_EQ(attempt("admin", "wrong", {clients[0]}), kWrongLogin) << "the first of a new one";
}

// A known device (by its token, from whatever address) that mistypes while
// strangers hold its name locked: any number of its own failures below its
// bound leave it signing in; its eighth in a row locks it alone, and the
// name stays as the others left it. Two devices behind one address count
// apart; the owner's computer is one device of its own.
TEST_F(SessionsTest, AKnownDevicesOwnTyposBelowItsBoundLeaveItSigningInWhileStrangersHoldTheNameLocked) {
  for (int i = 0; i < 8; ++i) attempt("admin", "wrong", {"2001:db8:" + std::to_string(i) + "::/64"});
  ASSERT_EQ(attempt("admin", "right password", {"198.51.100.1"}), kLocked10);
  const SignInFrom phone_at_home{"192.168.0.9", true, "token a"}, phone_away{"203.0.113.5", true, "token a"},
      tablet{"192.168.0.9", true, "token b"}, owner{"127.0.0.1", true, "owner"};
  for (uint32_t typos = 1; typos < kFailuresToLock; ++typos) {
    for (uint32_t i = 0; i < typos; ++i)
      EXPECT_EQ(attempt("admin", "wrong", i % 2 ? phone_away : phone_at_home), kWrongLogin) << typos << " " << i;
    EXPECT_EQ(attempt("admin", "right password", phone_away), "token") << "after " << typos << " typos";
  }
  for (uint32_t i = 0; i < kFailuresToLock; ++i) EXPECT_EQ(attempt("admin", "wrong", phone_at_home), kWrongLogin) << i;
  EXPECT_EQ(attempt("admin", "right password", phone_away), kOwnLocked10) << "its own eighth locks that device";
  EXPECT_EQ(attempt("admin", "right password", tablet), "token") << "the tablet behind the same address is its own";
  for (uint32_t i = 0; i < kFailuresToLock; ++i) EXPECT_EQ(attempt("admin", "wrong", owner), kWrongLogin) << i;
  EXPECT_EQ(attempt("admin", "right password", owner), kOwnLocked10);

  // the name's lock ran out: the devices' failures had put none on it
  now += kLockTime;
  EXPECT_EQ(attempt("admin", "right password", {"198.51.100.1"}), "token");
  for (uint32_t i = 0; i < kFailuresToLock; ++i) attempt("mia", "wrong", {"192.168.0.9", true, "token c"});
  EXPECT_EQ(store.locked("mia", {"192.168.0.9"}), std::nullopt) << "a device's failures never lock the name";
  EXPECT_EQ(attempt("mia", "right password", {"192.168.0.9"}), "token");
}

TEST_F(SessionsTest, ParallelGuessesAreCountedBeforeTheirChecks) {
  constexpr int kGuesses = 20;
  uint64_t checks_before = password_checks();
  std::vector<std::string> replies(kGuesses);
  {
    std::atomic<int> waiting{kGuesses};
    std::vector<std::jthread> guessers;
    for (int i = 0; i < kGuesses; ++i)
      guessers.emplace_back([&, i] {
        // all start together, so none sees another's result before its own check
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        replies[i] = attempt("admin", "guess " + std::to_string(i));
      });
  }
  EXPECT_LE(password_checks() - checks_before, kFailuresToLock);
  const auto limit = static_cast<std::ptrdiff_t>(kFailuresToLock);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), kWrongLogin), limit);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), kLocked10), kGuesses - limit);
  EXPECT_EQ(attempt("admin", "right password"), kLocked10);
}

// One account signing in again and again holds its newest sessions and no
// more: each sign-in past the bound ends that account's oldest, and no
// other account's. Ended, expired and logged-out sessions leave nothing.
TEST(SessionsBound, AnAccountKeepsItsNewestSessionsTheOldestEndingFirst) {
  auto now = Clock::now();
  WebSessions store([&] { return now; }, kFailureEntriesKept, kProvenEntriesKept, 3);
  static const std::string hash = *hash_password("right password");
  std::vector<Account> accounts{{"admin", hash, "관리자", {}}, {"mia", hash, "매니저", {}}};
  auto sign_in = [&](std::string_view name) { return *store.login(accounts, name, "right password", {"192.168.0.9"}); };
  const std::string mias = sign_in("mia");
  std::vector<std::string> tokens;
  for (int i = 0; i < 5; ++i) {
    tokens.push_back(sign_in("admin"));
    now += 1s;
  }
  EXPECT_FALSE(store.find(tokens[0]));
  EXPECT_FALSE(store.find(tokens[1]));
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(store.find(tokens[i])) << i;
  EXPECT_TRUE(store.find(mias)) << "another account's session stays";
  EXPECT_EQ(store.count(), 4u);

  store.logout(tokens[2]);
  tokens.push_back(sign_in("admin"));
  EXPECT_TRUE(store.find(tokens[3])) << "a logged-out session left room of its own";
  EXPECT_EQ(store.count(), 4u);
  now += kSessionLife;
  EXPECT_EQ(store.count(), 0u);
  for (int i = 0; i < 3; ++i) tokens.push_back(sign_in("admin"));
  EXPECT_EQ(store.count(), 3u) << "expired ones leave no count behind";
  store.clear();
  for (int i = 0; i < 3; ++i) tokens.push_back(sign_in("admin"));
  EXPECT_EQ(store.count(), 3u);
  for (size_t i = tokens.size() - 3; i < tokens.size(); ++i) EXPECT_TRUE(store.find(tokens[i]));
}

// Who is looking: a session whose page polled its events lately, not one
// that was signed into and left, nor one that only sent a command.
TEST_F(SessionsTest, OnlySessionsWhosePagesPolledLatelyAreLooking) {
  constexpr auto kWithin = 35s;
  std::vector<std::string> tokens;
  for (int i = 0; i < 12; ++i) tokens.push_back(*store.login(accounts, "admin", "right password", {kHere}));
  EXPECT_EQ(store.count(), 12u);
  EXPECT_EQ(store.looking(kWithin), 0u) << "sign-ins with no page looking";
  EXPECT_TRUE(store.find(tokens[0]));
  EXPECT_EQ(store.looking(kWithin), 0u) << "a command is no page looking";

  EXPECT_TRUE(store.find_looking(tokens[0]));
  EXPECT_TRUE(store.find_looking(tokens[1]));
  EXPECT_FALSE(store.find_looking("not a session"));
  EXPECT_EQ(store.looking(kWithin), 2u);
  now += 20s;
  EXPECT_TRUE(store.find_looking(tokens[1]));
  now += 15s;
  EXPECT_EQ(store.looking(kWithin), 2u) << "a poll's wait and the page's next poll";
  now += 1ms;
  EXPECT_EQ(store.looking(kWithin), 1u) << "the page that stopped polling went";
  store.logout(tokens[1]);
  EXPECT_EQ(store.looking(kWithin), 0u);
  EXPECT_EQ(store.count(), 11u);
}

}  // namespace
}  // namespace ov::web
