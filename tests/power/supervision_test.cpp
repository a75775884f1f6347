// How an end is judged, how crashes are counted, and what the start-file
// watchdog looks for.
#include <gtest/gtest.h>

#include "power/crash_restart.hpp"
#include "power/exit_watcher.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

// The rows follow one rule. If the server announced its own stop, the crash sign decides, even
// when a stop was asked for. If it did not, a requested stop is no crash and an unrequested end is
// one, whatever the sign says.
TEST(ExitJudgement, OnlyTheStopFlagsDecideNeverTheExitCode) {
  struct Case {
    bool stop_asked, by_server, crash_sign, crashed;
  } cases[] = {
      {false, false, false, true}, {false, true, true, true},  {true, false, false, false},
      {true, false, true, false},  {true, true, false, false}, {true, true, true, true},
  };
  for (const Case& c : cases) {
    ManagedProcess p;
    if (c.stop_asked) p.stop_requested_at = std::chrono::system_clock::now();
    p.stopped_by_server = c.by_server;
    p.crash_detected = c.crash_sign;
    EXPECT_EQ(ended_as_crash(p), c.crashed) << c.stop_asked << c.by_server << c.crash_sign;
  }
}

TEST(ExitJudgement, CrashReasonsReadAsTheProductWritesThem) {
  EXPECT_EQ(crash_reason_text({1, std::nullopt}), "종료 코드 1");
  EXPECT_EQ(crash_reason_text({0, std::nullopt}), "종료 코드 0");
  EXPECT_EQ(crash_reason_text({-1, std::nullopt}), "종료 코드 -1");
  // The second member is the signal. It is reported the way shells do, as 128 plus the signal: 128
  // + 9 = 137.
  EXPECT_EQ(crash_reason_text({std::nullopt, 9}), "종료 코드 137") << "killed by SIGKILL";
  EXPECT_EQ(crash_reason_text({std::nullopt, std::nullopt}), "서버 프로세스가 비정상 종료했어요.") << "no code to tell";
}

// The return value is the number of the restart within the last 600 seconds, and 0 means no
// restart. Each call passes its own instant, so ten minutes are tested without waiting.
TEST(CrashLimit, ThreeRestartsWithinTenMinutesThenNone) {
  const WallTime t0 = std::chrono::system_clock::now();
  const std::string id = "crash-limit";
  EXPECT_EQ(record_crash(id, t0), 1u);
  EXPECT_EQ(record_crash(id, t0 + 100s), 2u);
  EXPECT_EQ(record_crash(id, t0 + 200s), 3u);
  EXPECT_EQ(record_crash(id, t0 + 300s), 0u) << "the fourth is not restarted";
  EXPECT_EQ(record_crash(id, t0 + 599s), 0u);
  // At 601 s the crash at 0 s is too old. The answer 3 stands for those at 100, 200 and 601 s, so
  // the refused ones at 300 and 599 s were not kept; counting them would make five and give 0.
  EXPECT_EQ(record_crash(id, t0 + 601s), 3u) << "the first crash left the window";
  // Counted per id: the full list of the first server does not touch this one.
  EXPECT_EQ(record_crash("another", t0 + 300s), 1u);
}

TEST(CrashLimit, PruningDropsOldAndFutureInstants) {
  const WallTime now = std::chrono::system_clock::now();
  // The edges of the window: exactly 600 s old is dropped, 599.9 s is kept, now itself is kept,
  // and an instant ahead of now, as after a clock change, is dropped.
  std::vector<WallTime> times = {now - 600s, now - 599900ms, now - 1s, now, now + 1s};
  prune_crash_times(times, now);
  EXPECT_EQ(times, (std::vector<WallTime>{now - 599900ms, now - 1s, now}));
}

TEST(ScriptWatchdog, JavaMustRunBelowTheShellWithinSixteenSteps) {
  using platform::ProcessEntry;
  // Each row is pid, parent, group and name. The search follows the parents, so java counts here
  // because its parent is 100.
  std::vector<ProcessEntry> tree = {{100, 1, 100, "bash"}, {101, 100, 100, "java"}};
  EXPECT_TRUE(java_below(tree, 100));
  tree[1].name = "javaw";
  EXPECT_TRUE(java_below(tree, 100));
  tree[1].name = "jav";
  EXPECT_FALSE(java_below(tree, 100));
  tree[1].name = "Java";
  tree[1].ended = true;
  EXPECT_FALSE(java_below(tree, 100)) << "an ended java is gone";
  // a chain of 15 shells between: found; of 16: not
  for (int depth : {15, 16}) {
    std::vector<ProcessEntry> chain = {{100, 1, 100, "bash"}};
    pid_t parent = 100;
    for (int i = 0; i < depth; ++i) {
      chain.push_back({200 + i, parent, 100, "sh"});
      parent = 200 + i;
    }
    // With 15 shells between, java is the 16th step below pid 100 and is found; with 16 it is the
    // 17th and is not.
    chain.push_back({999, parent, 100, "java"});
    EXPECT_EQ(java_below(chain, 100), depth == 15) << depth;
  }
  EXPECT_FALSE(java_below({{100, 1, 100, "java"}}, 100)) << "the shell itself does not count";
}

}  // namespace
}  // namespace ov
