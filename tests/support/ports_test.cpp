// The tests' own port picking: outside the ephemeral range, free when handed
// out, and never handed to two live processes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "support/ports.hpp"
#include "support/program.hpp"

namespace ov::test {
namespace {

using Ranges = std::vector<std::pair<uint16_t, uint16_t>>;

TEST(TestPorts, TheRangesLeaveOutTheEphemeralOnesAndTheMinecraftDefaults) {
  struct Case {
    std::pair<uint32_t, uint32_t> ephemeral;
    Ranges expected;
  } cases[] = {
      {{32768, 60999}, {{10000, 25499}, {25700, 32767}, {61000, 65535}}},
      {{49152, 65535}, {{10000, 25499}, {25700, 49151}}},
      {{20000, 30000}, {{10000, 19999}, {30001, 65535}}},
      {{1024, 65535}, {}},
      {{1024, 1100}, {{10000, 25499}, {25700, 65535}}},
      {{25600, 26000}, {{10000, 25499}, {26001, 65535}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test_port_ranges(c.ephemeral), c.expected) << c.ephemeral.first << "-" << c.ephemeral.second;
}

TEST(TestPorts, EveryPortHandedOutIsFreeClaimedAndOutsideTheKernelsRange) {
  // read here on its own, not through the support's reading
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  uint32_t low = 0, high = 0;
  ASSERT_TRUE(in >> low >> high);
  std::set<uint16_t> seen;
  for (int i = 0; i < 200; ++i) {
    uint16_t port = closed_port();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(port < low || port > high) << port;
    EXPECT_GE(port, 10000);
    EXPECT_TRUE(port < 25500 || port >= 25700) << port;
    EXPECT_TRUE(seen.insert(port).second) << "handed out twice: " << port;
    std::ifstream claim(std::string(kPortClaims) + "/" + std::to_string(port));
    long pid = 0;
    EXPECT_TRUE(claim >> pid);
    EXPECT_EQ(pid, ::getpid());
  }
}

TEST(TestPorts, APortThatALiveProcessClaimedIsNotHandedOutUntilItEnds) {
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  // the shell scripts' road: the tool claims for the process it is told
  auto told = run_program({OV_BINARY_DIR "/ostrivelkane-test-port", std::to_string(other)});
  ASSERT_TRUE(told.status.success()) << told.err;
  auto port = static_cast<uint16_t>(std::stoul(told.out));
  EXPECT_FALSE(ports_detail::claim(port, ::getpid())) << "a live claim was taken";
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_TRUE(ports_detail::claim(port, ::getpid())) << "a dead process's claim stays";
  ::unlink((std::string(kPortClaims) + "/" + std::to_string(port)).c_str());
}

}  // namespace
}  // namespace ov::test
