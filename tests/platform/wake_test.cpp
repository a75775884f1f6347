// A thread asleep on a pipe wakes when it is asked to stop, also where the
// stop's own descriptor could not be had because every one was in use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "platform/wake.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

// A Wake made with descriptors to spare, or with every one in use.
std::unique_ptr<platform::Wake> make_wake(bool descriptors_left) {
  if (descriptors_left) return std::make_unique<platform::Wake>();
  rlimit was{};
  ::getrlimit(RLIMIT_NOFILE, &was);
  rlimit few = was;
  // Only the soft limit drops; the hard one stays, which is what lets the old value be set again
  // without privilege. It also keeps the loop below to at most 64 opens.
  few.rlim_cur = 64;
  ::setrlimit(RLIMIT_NOFILE, &few);
  std::vector<int> taken;
  // Opens until the first failure. With only 0, 1 and 2 in use beforehand, that takes 3 to 63 and
  // then stops.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  // Has to be built while `taken` still holds every descriptor; after the closes below it could
  // get one.
  auto wake = std::make_unique<platform::Wake>();
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &was);
  return wake;
}

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : ends) ::close(fd);
  }
};

// The parameter is handed to make_wake: true leaves descriptors to spare, false uses them all up.
class WakeTest : public ::testing::TestWithParam<bool> {};

TEST_P(WakeTest, AReaderAsleepOnAQuietPipeWakesWhenRaisedAndReadsWhatCameFirst) {
  Pipe pipe;
  auto wake = make_wake(GetParam());
  // Proves the setup worked: with none to spare the wake has a negative fd, and the rest of the
  // test runs without one.
  EXPECT_EQ(wake->fd() >= 0, GetParam());

  ASSERT_EQ(::write(pipe.ends[1], "hi", 2), 2);
  char buffer[8];
  auto first = platform::read_until_woken(pipe.ends[0], *wake, buffer, sizeof buffer);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(buffer, *first), "hi");

  // A future from std::async waits for its task when destroyed. Both futures are declared after
  // `pipe` and `wake`, so these outlive the threads using them even when an assertion returns
  // early.
  auto reading = std::async(std::launch::async, [&] {
    char more[8];
    return platform::read_until_woken(pipe.ends[0], *wake, more, sizeof more);
  });
  // A second sleeper on the same pipe and wake: the single raise() below has to reach both.
  auto waiting = std::async(std::launch::async, [&] { return platform::wait_readable(pipe.ends[0], *wake, std::nullopt); });
  EXPECT_EQ(reading.wait_for(300ms), std::future_status::timeout) << "woke with nothing to read";
  wake->raise();
  ASSERT_EQ(reading.wait_for(2s), std::future_status::ready) << "a raised wake was never seen";
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready) << "a raised wake was never seen";
  auto got = reading.get();
  ASSERT_TRUE(got);
  // The write end is still open, so zero bytes means woken, not end of file.
  EXPECT_EQ(*got, 0u);
  EXPECT_FALSE(waiting.get());
  // raised it stays so
  EXPECT_FALSE(platform::wait_readable(pipe.ends[0], *wake, 5s));
}

TEST_P(WakeTest, AWaitWithALimitEndsAtItsLimit) {
  Pipe pipe;
  auto wake = make_wake(GetParam());
  auto started = std::chrono::steady_clock::now();
  // Nothing is written or raised, so false can only come from the limit running out.
  EXPECT_FALSE(platform::wait_readable(pipe.ends[0], *wake, 250ms));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 2s);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, WakeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToSpare" : "AllInUse"; });

}  // namespace
}  // namespace ov
