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

TEST(Batcher, LinesPushedInGroupsWhileItRunsArriveInOrderNoneLost) {
  Received got;
  Batcher batcher;
  batcher.start(got.sink());
  int next = 0;
  for (int size : {1200, 1, 499, 501, 3000, 7, 500}) {
    std::vector<ServerLogEvent> group;
    for (int i = 0; i < size; ++i) group.push_back(event(next++));
    batcher.push_all(group);
    batcher.push(event(next++));
  }
  ASSERT_TRUE(got.wait_lines(static_cast<size_t>(next), 15s));
  std::lock_guard l(got.lock);
  int seen = 0;
  for (auto& batch : got.batches) {
    EXPECT_FALSE(batch.empty());
    EXPECT_LE(batch.size(), Batcher::kMaxLines);
    for (auto& e : batch) ASSERT_EQ(e.line, "line " + std::to_string(seen++));
  }
  EXPECT_EQ(seen, next);
}

TEST(Batcher, AGroupPushedAtOnceIsCutIntoFullBatchesAndLinesSentComeBack) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<size_t> sizes;
  Batcher batcher;
  // this sink leaves the lines where they are, as the application's does
  batcher.start([&](std::vector<ServerLogEvent>&& batch) {
    std::lock_guard l(lock);
    sizes.push_back(batch.size());
    changed.notify_all();
  });
  std::vector<ServerLogEvent> group;
  for (int i = 0; i < 1200; ++i) group.push_back(event(i));
  batcher.push_all(group);
  {
    std::unique_lock l(lock);
    ASSERT_TRUE(changed.wait_for(l, 15s, [&] { return sizes.size() >= 3; }));
    EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 200}));
  }
  std::vector<ServerLogEvent> more{event(1200)};
  batcher.push_all(more);
  EXPECT_FALSE(more.empty()) << "lines already sent are handed back to be filled again";
  EXPECT_LE(more.size(), Batcher::kSpareLines);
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
