// The order of sign-ins' password checks: by caller in turn, the owner and
// callers who signed in lately first, and one name's other checks paced.
#include "web/sign_in_desk.hpp"

#include <gtest/gtest.h>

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
  SignInDesk desk(1, 8, 0ms);
  for (uint64_t id = 1; id <= 6; ++id) ASSERT_TRUE(desk.wait(id, {"10.0.0.2", "name " + std::to_string(id)}));
  ASSERT_TRUE(desk.wait(7, {"10.0.0.3", "other"}));
  auto now = Clock::now();
  auto first = desk.next(now);
  EXPECT_EQ(first, 1u);
  EXPECT_FALSE(desk.next(now)) << "one check at a time";
  desk.done();
  EXPECT_EQ(drain(desk, now), (std::vector<uint64_t>{7, 2, 3, 4, 5, 6})) << "the second caller is next, not sixth";
}

TEST(SignInDesk, OneCallerWaitsWithAtMostItsShareAndLeavingFreesIt) {
  SignInDesk desk(1, 2, 0ms);
  EXPECT_TRUE(desk.wait(1, {"a", "n"}));
  EXPECT_TRUE(desk.wait(2, {"a", "n", false, true}));
  EXPECT_FALSE(desk.wait(3, {"a", "n"})) << "proven or not, the caller's share";
  EXPECT_TRUE(desk.wait(4, {"b", "n"}));
  desk.leave(1);
  EXPECT_TRUE(desk.wait(5, {"a", "n"}));
  EXPECT_EQ(drain(desk, Clock::now()), (std::vector<uint64_t>{2, 4, 5}));
  EXPECT_EQ(desk.waiting(), 0u);
}

TEST(SignInDesk, OneNamesChecksArePacedWhoeverSendsThemButProvenCallersGoFirstAndUnpaced) {
  SignInDesk desk(4, 8, 250ms);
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
  SignInDesk desk(4, 8, 250ms);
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
  SignInDesk desk(4, 8, 250ms);
  desk.wait(1, {"a", "root"});
  desk.wait(2, {"a", "root"});
  desk.wait(3, {"a", "other"});
  EXPECT_EQ(drain(desk, Clock::now()), (std::vector<uint64_t>{1, 3}));
}

TEST(SignInDesk, TheHomeNetworkAndTheTunnelTakeTurnsAtAPacedName) {
  SignInDesk desk(1, 8, 250ms);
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

TEST(SignInDesk, EachLineHoldsAtMostItsShareOfCallersNotProvenAndAProvenOneAlwaysGetsIn) {
  SignInDesk desk(1, 8, 0ms, {3, 2});
  uint64_t id = 0;
  // a flood from fresh addresses, and through the tunnel from fresh visitors
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(desk.wait(++id, {"10.0.0." + std::to_string(i), "x"}));
  EXPECT_FALSE(desk.wait(++id, {"10.0.1.1", "x"})) << "the home network's line is full";
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(desk.wait(++id, {"tunnel " + std::to_string(i), "x", true}));
  EXPECT_FALSE(desk.wait(++id, {"tunnel 9", "x", true})) << "the tunnel's line is full";
  EXPECT_TRUE(desk.wait(100, {"tunnel 10", "root", true, true})) << "a browser known to the name";
  EXPECT_TRUE(desk.wait(101, {"127.0.0.1", "root", false, true})) << "the owner's";
  EXPECT_EQ(desk.next(Clock::now()), 100u);
  desk.done();
  EXPECT_EQ(desk.next(Clock::now()), 101u);
  desk.done();
  // one that leaves, or whose check starts, makes room
  desk.leave(1);
  EXPECT_TRUE(desk.wait(++id, {"10.0.1.1", "x"}));
  EXPECT_FALSE(desk.wait(++id, {"10.0.1.2", "x"}));
  // the lines take turns: one check of each
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(desk.next(Clock::now()));
    desk.done();
  }
  EXPECT_TRUE(desk.wait(++id, {"10.0.1.2", "x"}));
  EXPECT_TRUE(desk.wait(++id, {"tunnel 11", "x", true}));
}

TEST(SignInDesk, AtMostTheChecksAtOnceRunAndDoneLetsTheNextStart) {
  SignInDesk desk(2, 8, 0ms);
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
