// The order of sign-ins' password checks: the caller that tried least lately
// first, then by arrival; the owner and callers who signed in lately first,
// and one name's other checks paced.
#include "web/sign_in_desk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "web/server.hpp"

namespace ov::web {
namespace {

using namespace std::chrono_literals;
using Clock = SignInDesk::Clock;

// Takes every check that may start at `now`, marking each done at once.
std::vector<uint64_t> drain(SignInDesk& desk, Clock::time_point now) {
  std::vector<uint64_t> out;
  while (auto id = desk.next(now)) {
    out.push_back(*id);
    desk.done();
  }
  return out;
}

TEST(SignInDesk, CallersTakeTurnsHowEverManyEachSends) {
  SignInDesk desk(1, 0ms);
  for (uint64_t id = 1; id <= 6; ++id) desk.wait(id, {"10.0.0.2", "name " + std::to_string(id)});
  desk.wait(7, {"10.0.0.3", "other"});
  auto now = Clock::now();
  auto first = desk.next(now);
  EXPECT_EQ(first, 1u);
  EXPECT_FALSE(desk.next(now)) << "one check at a time";
  desk.done();
  EXPECT_EQ(drain(desk, now), (std::vector<uint64_t>{7, 2, 3, 4, 5, 6})) << "the second caller is next, not sixth";
}

// However many one caller sends, every one waits its turn: none is refused
// for a share of the line, and one that leaves is out of it.
TEST(SignInDesk, OneCallersManySignInsAllWaitAndOneThatLeavesIsOutOfLine) {
  SignInDesk desk(1, 0ms);
  for (uint64_t id = 1; id <= 40; ++id) desk.wait(id, {"127.0.0.1", "root", false, true});
  desk.wait(41, {"b", "n"});
  EXPECT_EQ(desk.waiting(), 41u);
  desk.leave(1);
  desk.leave(41);
  std::vector<uint64_t> expected;
  for (uint64_t id = 2; id <= 40; ++id) expected.push_back(id);
  EXPECT_EQ(drain(desk, Clock::now()), expected);
  EXPECT_EQ(desk.waiting(), 0u);
}

TEST(SignInDesk, OneNamesChecksArePacedWhoeverSendsThemButProvenCallersGoFirstAndUnpaced) {
  SignInDesk desk(4, 250ms);
  // guesses at one account from many addresses, and at another name
  for (uint64_t id = 1; id <= 8; ++id) desk.wait(id, {"10.0.0." + std::to_string(id), "root", true});
  desk.wait(20, {"10.0.1.1", "mia", true});
  auto now = Clock::now();
  EXPECT_EQ(drain(desk, now), (std::vector<uint64_t>{1, 20})) << "one check of root, and mia's";
  EXPECT_EQ(drain(desk, now + 249ms), std::vector<uint64_t>{});
  desk.wait(30, {"10.0.2.1", "root", true, true});
  desk.wait(31, {"10.0.2.2", "root", true, true});
  EXPECT_EQ(drain(desk, now + 249ms), (std::vector<uint64_t>{30, 31})) << "signed in lately: no pace";
  EXPECT_EQ(drain(desk, now + 250ms), std::vector<uint64_t>{2});
}

TEST(SignInDesk, ASecondOfGuessesAtOneNameFromFreshAddressesStartsAtMostFiveChecks) {
  SignInDesk desk(4, 250ms);
  uint64_t id = 0;
  auto now = Clock::now();
  size_t started = 0;
  for (auto t = now; t <= now + 1s; t += 5ms) {
    while (desk.waiting() < 24) desk.wait(++id, {"tunnel 2001:db8:" + std::to_string(id) + "::/64", "root", true});
    started += drain(desk, t).size();
  }
  EXPECT_LE(started, 5u);
  EXPECT_GE(started, 4u);
}

TEST(SignInDesk, ACallersPacedNameHoldsUpNoneOfItsOtherSignIns) {
  SignInDesk desk(4, 250ms);
  desk.wait(1, {"a", "root"});
  desk.wait(2, {"a", "root"});
  desk.wait(3, {"a", "other"});
  EXPECT_EQ(drain(desk, Clock::now()), (std::vector<uint64_t>{1, 3}));
}

TEST(SignInDesk, TheHomeNetworkAndTheTunnelTakeTurnsAtAPacedName) {
  SignInDesk desk(1, 250ms);
  for (uint64_t id = 1; id <= 24; ++id) desk.wait(id, {"tunnel " + std::to_string(id), "root", true});
  desk.wait(100, {"192.168.0.7", "root", false});
  auto now = Clock::now();
  std::vector<uint64_t> order;
  for (int step = 0; step < 3; ++step) {
    auto taken = drain(desk, now + step * 250ms);
    order.insert(order.end(), taken.begin(), taken.end());
  }
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 100, 2})) << "the phone at home does not wait behind 24 visitors";
}

// 249 addresses guessing at one name, each at it a while (its first guess
// went, checked or answered busy, and it tries again): someone trying once
// goes first at the name's next turn, before the guesses that came before
// it and after it, which then go in the order they came.
TEST(SignInDesk, ACallerTryingOnceGoesBeforeTheGuessesOfAddressesThatHaveBeenAtItAWhile) {
  SignInDesk desk(4, 250ms);
  auto address = [](uint64_t i) { return "10.0.50." + std::to_string(i); };
  const auto now = Clock::now();
  for (uint64_t i = 1; i <= 249; ++i) {
    desk.wait(i, {address(i), "phone"}, now);
    desk.leave(i);
  }
  for (uint64_t i = 1; i <= 249; ++i) desk.wait(1000 + i, {address(i), "phone"}, now + 1s);
  desk.wait(5000, {"10.0.51.1", "phone"}, now + 2s);
  for (uint64_t i = 1; i <= 10; ++i) desk.wait(2000 + i, {address(i), "phone"}, now + 3s);
  EXPECT_EQ(drain(desk, now + 3s), std::vector<uint64_t>{5000});
  EXPECT_EQ(drain(desk, now + 3250ms), std::vector<uint64_t>{1001});
  EXPECT_EQ(drain(desk, now + 3500ms), std::vector<uint64_t>{1002});
}

// A wave of first tries from 250 fresh addresses at once, each a name of
// its own, then a phone that never signed in: the phone waits for the
// checks at work and not for the wave, whose newest go first from then on
// and whose oldest once the wave is small. A few first tries go in the
// order they came.
TEST(SignInDesk, AWaveOfFirstTriesHoldsUpNoOneWhoComesAfterIt) {
  SignInDesk desk(4, 250ms);
  for (uint64_t i = 1; i <= 250; ++i)
    desk.wait(i, {"10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), "guest " + std::to_string(i)});
  const auto now = Clock::now();
  for (int at_work = 0; at_work < 4; ++at_work) ASSERT_TRUE(desk.next(now));
  desk.wait(1000, {"192.168.0.9", "mom"});
  EXPECT_FALSE(desk.next(now)) << "four at work";
  desk.done();
  EXPECT_EQ(desk.next(now), 1000u) << "the phone goes next";
  desk.done();
  std::vector<uint64_t> rest = drain(desk, now);
  ASSERT_EQ(rest.size(), 246u);
  EXPECT_GT(rest.front(), 200u) << "the wave's newest go first while it is one";
  const std::vector<uint64_t> last(rest.end() - 16, rest.end());
  EXPECT_TRUE(std::is_sorted(last.begin(), last.end())) << "a few go in the order they came";
}

// A caller's tries are forgotten once it has not tried for a while, and
// the record of them keeps to its bound (one pushed out counts as new).
TEST(SignInDesk, TriesAreForgottenAfterAWhileAndTheirRecordKeepsToItsBound) {
  SignInDesk desk(1, 0ms, 3);
  const auto now = Clock::now();
  for (uint64_t id = 1; id <= 2; ++id) {
    desk.wait(id, {"a", "n" + std::to_string(id)}, now);
    desk.leave(id);
  }
  desk.wait(3, {"a", "n3"}, now + SignInDesk::kTriesRemembered);
  desk.wait(4, {"b", "n4"}, now + SignInDesk::kTriesRemembered + 1s);
  EXPECT_EQ(drain(desk, now), (std::vector<uint64_t>{3, 4})) << "a's two tries of long ago no longer count";

  for (uint64_t i = 0; i < 10; ++i) {
    desk.wait(10 + i, {"c" + std::to_string(i), "m"}, now);
    desk.leave(10 + i);
  }
  EXPECT_LE(desk.callers_remembered(), 3u);
  desk.wait(30, {"c9", "x"}, now);
  desk.wait(31, {"c0", "y"}, now);
  EXPECT_EQ(drain(desk, now), (std::vector<uint64_t>{31, 30})) << "c0 was pushed out of the record";
}

TEST(SignInDesk, AtMostTheChecksAtOnceRunAndDoneLetsTheNextStart) {
  SignInDesk desk(2, 0ms);
  for (uint64_t id = 1; id <= 4; ++id) desk.wait(id, {"c" + std::to_string(id), "n" + std::to_string(id)});
  auto now = Clock::now();
  EXPECT_TRUE(desk.next(now));
  EXPECT_TRUE(desk.next(now));
  EXPECT_FALSE(desk.next(now));
  EXPECT_EQ(desk.at_work(), 2u);
  desk.done();
  EXPECT_EQ(desk.next(now), 3u);
}

TEST(DescriptorBounds, WhatTheServerMayHoldStaysWithinHalfTheLimitItGot) {
  const Options defaults;
  for (uint64_t limit : {256ull, 1024ull, 4096ull, 20000ull}) {
    Options fitted = fit_to_descriptors(defaults, limit);
    EXPECT_LE(descriptors_held(fitted), limit / 2) << limit;
    EXPECT_LE(fitted.waiting_per_address, fitted.waiting_total) << limit;
    EXPECT_LE(fitted.polls_per_account, fitted.polls_total) << limit;
    EXPECT_LT(fitted.polls_kept, fitted.polls_total) << limit;
    EXPECT_GT(fitted.polls_total - fitted.polls_kept, 0u) << limit;
  }
  Options roomy = fit_to_descriptors(defaults, 20000);
  EXPECT_EQ(roomy.waiting_total, defaults.waiting_total) << "a raised limit keeps the product's bounds";
  EXPECT_EQ(roomy.polls_total, defaults.polls_total);
  EXPECT_EQ(fit_to_descriptors(defaults, 0).waiting_total, defaults.waiting_total) << "an unknown limit";
}

}  // namespace
}  // namespace ov::web
