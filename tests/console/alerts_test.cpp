// Server alerts: one per server and kind a minute, except the two messages
// of crash supervision the owner must always see and what each backup left
// out.
#include <gtest/gtest.h>

#include "console/alerts.hpp"

namespace ov::console {
namespace {

TEST(Alerts, OnePerServerAndKindWithinAMinute) {
  const uint64_t t0 = 1'000'000;
  EXPECT_TRUE(admit_alert("a", "크래시", "서버 프로세스가 비정상 종료했어요.", t0));
  EXPECT_FALSE(admit_alert("a", "크래시", "서버 프로세스가 비정상 종료했어요.", t0 + 30));
  EXPECT_FALSE(admit_alert("a", "크래시", "크래시로 꺼져서 다시 켰어요 (1/3).", t0 + 5)) << "same kind";
  EXPECT_FALSE(admit_alert("a", "크래시", "x", t0 + 59));
  EXPECT_TRUE(admit_alert("a", "크래시", "x", t0 + 60)) << "60 s after the last one sent";
  EXPECT_FALSE(admit_alert("a", "크래시", "x", t0 + 100)) << "dropped ones do not move the time";
  EXPECT_TRUE(admit_alert("b", "크래시", "x", t0 + 100)) << "another server";
  EXPECT_TRUE(admit_alert("a", "notify", "x", t0 + 100)) << "another kind";
  EXPECT_FALSE(admit_alert("a", "크래시", "x", t0 + 10)) << "a clock that went back";
}

TEST(Alerts, CrashSupervisionMessagesAlwaysPass) {
  const uint64_t t0 = 2'000'000;
  EXPECT_TRUE(admit_alert("c", "크래시", "서버 프로세스가 비정상 종료했어요.", t0));
  EXPECT_TRUE(admit_alert("c", "크래시", kCrashLimitMessage, t0 + 1));
  EXPECT_TRUE(admit_alert("c", "크래시", std::string(kRestartFailedPrefix) + "포트 …", t0 + 2));
  EXPECT_FALSE(admit_alert("c", "크래시", kCrashLimitMessage, t0 + 3)) << "but not twice in a minute";
}

TEST(Alerts, WhatEachBackupLeftOutAlwaysPasses) {
  const uint64_t t0 = 3'000'000;
  std::string message = "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: world → ../A/world";
  EXPECT_TRUE(admit_alert("d", kAlertBackup, message, t0));
  EXPECT_TRUE(admit_alert("d", kAlertBackup, message, t0 + 1)) << "it answers the second backup";
}

}  // namespace
}  // namespace ov::console
