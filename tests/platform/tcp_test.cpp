// Writes whose time limit follows their progress, over a socket whose send
// buffer is kept small so that the writer waits on its reader.
#include "platform/tcp.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace ov::platform {
namespace {

using Clock = std::chrono::steady_clock;

class SlowPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int small = 4096;
    ASSERT_EQ(::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    writer = TcpStream::adopt(pair[0]);
    reader_fd = pair[1];
  }
  void TearDown() override {
    // a reader still waiting for bytes a failed write never sent ends here
    ::shutdown(reader_fd, SHUT_RDWR);
    if (reading.joinable()) reading.join();
    ::close(reader_fd);
  }
  // Reads `chunk` bytes every `every` until `stop_after` bytes are in.
  void read_slowly(size_t chunk, std::chrono::milliseconds every, size_t stop_after) {
    reading = std::jthread([=, this] {
      std::string buffer(chunk, '\0');
      while (got < stop_after) {
        ssize_t n = ::recv(reader_fd, buffer.data(), std::min(chunk, stop_after - got), 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
        std::this_thread::sleep_for(every);
      }
    });
  }

  TcpStream writer;
  int reader_fd = -1;
  std::atomic<size_t> got{0};
  std::jthread reading;
};

TEST_F(SlowPeer, AWriteGoesOnForAsLongAsItsBytesMoveHoweverLongTheWholeTakes) {
  // a stall far longer than the reader's pauses, even a busy machine's, and
  // a whole that takes longer than it
  const std::string whole(512 * 1024, 'x');
  read_slowly(4 * 1024, 10ms, whole.size());
  auto began = Clock::now();
  auto written = writer.write_while_moving(whole, 1s);
  EXPECT_TRUE(written) << written.error();
  EXPECT_GT(Clock::now() - began, 1s) << "longer than the stall";
}

TEST_F(SlowPeer, AWriteWhoseReaderStopsEndsOneStallAfterTheLastBytesWent) {
  const std::string whole(256 * 1024, 'x');
  read_slowly(8 * 1024, 10ms, 64 * 1024);
  auto began = Clock::now();
  auto written = writer.write_while_moving(whole, 100ms);
  auto took = Clock::now() - began;
  EXPECT_FALSE(written);
  EXPECT_LT(got.load(), whole.size());
  EXPECT_GT(took, 100ms);
  EXPECT_LT(took, 2s) << "the reader stopped within a few hundred ms";
}

}  // namespace
}  // namespace ov::platform
