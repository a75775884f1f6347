// The console batcher: few events for many lines, in order, none lost.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "console/batcher.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;

struct Received {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<ServerLogEvent>> batches;
  std::vector<std::chrono::steady_clock::time_point> at;

  Batcher::Sink sink() {
    return [this](std::vector<ServerLogEvent>&& batch) {
      std::lock_guard l(lock);
      batches.push_back(std::move(batch));
      at.push_back(std::chrono::steady_clock::now());
      changed.notify_all();
    };
  }
  bool wait_lines(size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock l(lock);
    return changed.wait_for(l, limit, [&] {
      size_t total = 0;
      for (auto& b : batches) total += b.size();
      return total >= n;
    });
  }
};

ServerLogEvent event(int i, std::string server = "s") { return {server, "line " + std::to_string(i), "stdout", false, ""}; }

TEST(Batcher, ManyLinesAtOnceComeInBatchesOfFiveHundred) {
  Received got;
  Batcher batcher;
  // pushed before the thread starts, so "at once" holds whatever the machine's speed
  for (int i = 0; i < 1200; ++i) batcher.push(event(i, i % 2 ? "a" : "b"));
  batcher.start(got.sink());
  ASSERT_TRUE(got.wait_lines(1200));
  std::lock_guard l(got.lock);
  ASSERT_EQ(got.batches.size(), 3u);
  EXPECT_EQ(got.batches[0].size(), 500u);
  EXPECT_EQ(got.batches[1].size(), 500u);
  EXPECT_EQ(got.batches[2].size(), 200u);
  int next = 0;
  for (auto& batch : got.batches)
    for (auto& e : batch) EXPECT_EQ(e.line, "line " + std::to_string(next++));
}

TEST(Batcher, OneLineAloneWaitsForItsWindowOnly) {
  Received got;
  Batcher batcher;
  batcher.start(got.sink());
  auto pushed = std::chrono::steady_clock::now();
  batcher.push(event(1));
  ASSERT_TRUE(got.wait_lines(1));
  std::lock_guard l(got.lock);
  ASSERT_EQ(got.batches.size(), 1u);
  EXPECT_GE(got.at[0] - pushed, Batcher::kWindow - 5ms) << "the window is waited out";
  EXPECT_LT(got.at[0] - pushed, 2s);
}

TEST(Batcher, LinesStillQueuedAtTheEndAreDelivered) {
  Received got;
  {
    Batcher batcher;
    batcher.start(got.sink());
    for (int i = 0; i < 700; ++i) batcher.push(event(i));
  }
  std::lock_guard l(got.lock);
  size_t total = 0;
  for (auto& b : got.batches) total += b.size();
  EXPECT_EQ(total, 700u);
}

}  // namespace
}  // namespace ov::console
