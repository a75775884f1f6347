// How much a streamed SFTP write leaves unanswered, over modelled links: a
// host that takes the bytes at a fixed rate, one write after another, and
// answers a round trip after each is sent and taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "ssh/sftp.hpp"

namespace ov {
namespace {

struct PacedLink {
  double trip_ms;
  double bytes_per_ms;
};

struct PacedRun {
  size_t limit;       // the pace's limit at the end
  size_t most_ahead;  // the most ever left unanswered
  double took_ms;
};

// Streams `total` bytes the way SftpFile::send does: a piece goes out while
// at most the limit is unanswered, else the oldest answer is waited for.
PacedRun stream_over(PacedLink link, size_t total) {
  using Clock = WritePace::Clock;
  const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1);
  auto at = [&](double ms) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)); };
  struct Pending {
    size_t bytes;
    double sent, answered;
  };
  WritePace pace;
  std::deque<Pending> pending;
  double now = 0, host_free = 0;
  size_t sent = 0, unanswered = 0, most = 0;
  while (sent < total || !pending.empty()) {
    if (sent < total && unanswered <= pace.limit()) {
      size_t piece = std::min(kSftpWriteChunk, total - sent);
      double taken = std::max(now + link.trip_ms / 2, host_free) + static_cast<double>(piece) / link.bytes_per_ms;
      host_free = taken;
      pending.push_back({piece, now, taken + link.trip_ms / 2});
      sent += piece;
      unanswered += piece;
      most = std::max(most, unanswered);
      continue;
    }
    Pending oldest = pending.front();
    pending.pop_front();
    now = std::max(now, oldest.answered);
    pace.answered(oldest.bytes, at(oldest.sent), at(now));
    unanswered -= oldest.bytes;
  }
  return {pace.limit(), most, now};
}

TEST(WritePaceTest, LeavesUnansweredWhatKeepsTheLinkBusyAndLittleMore) {
  constexpr size_t kMiB = 1u << 20;
  struct Case {
    const char* name;
    PacedLink link;
    size_t total;
    size_t least_limit, most_limit;
  };
  const Case cases[] = {
      // a loopback or LAN host: the floor, far from the whole window
      {"near and quick", {0.2, 350.0 * 1024}, 256 * kMiB, kSftpLeastWriteAhead, kSftpLeastWriteAhead},
      // 20 ms away at 100 MB/s: 2.2 MiB travel in one round trip
      {"far and quick", {20, 100.0 * 1024}, 256 * kMiB, 2 * kMiB + kMiB / 4, kSftpWriteAhead},
      // 200 ms away: more than the most is needed, the most is all it gets
      {"very far", {200, 100.0 * 1024}, 256 * kMiB, kSftpWriteAhead, kSftpWriteAhead},
      {"a trickle", {0.1, 1024}, 16 * kMiB, kSftpLeastWriteAhead, kSftpLeastWriteAhead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacedRun run = stream_over(c.link, c.total);
    EXPECT_GE(run.limit, c.least_limit);
    EXPECT_LE(run.limit, c.most_limit);
    EXPECT_LE(run.most_ahead, kSftpWriteAhead + kSftpWriteChunk);
    // the bytes' own time at the host's rate, and the ramp up from the first limit
    double busy_ms = static_cast<double>(c.total) / c.link.bytes_per_ms + c.link.trip_ms;
    double needed_ms = std::max(busy_ms, static_cast<double>(c.total) / kSftpWriteAhead * c.link.trip_ms);
    EXPECT_LE(run.took_ms, needed_ms * 1.15) << "took " << run.took_ms << " ms against " << needed_ms;
  }
}

TEST(WritePaceTest, AHostThatSlowsDownBringsTheLimitBackDown) {
  // far and quick first, then the same host taking a tenth as much: what was
  // left unanswered for the quick stretch would only wait in it now
  WritePace pace;
  using Clock = WritePace::Clock;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  const auto trip = std::chrono::milliseconds(20);
  auto feed = [&](double bytes_per_ms, int answers) {
    for (int i = 0; i < answers; ++i) {
      auto gap = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double, std::milli>(static_cast<double>(kSftpWriteChunk) / bytes_per_ms));
      now += gap;
      pace.answered(kSftpWriteChunk, now - std::max<Clock::duration>(trip, gap), now);
    }
  };
  feed(100.0 * 1024, 2000);
  EXPECT_GE(pace.limit(), 2u << 20);
  feed(10.0 * 1024, 2000);
  EXPECT_LE(pace.limit(), 512u << 10);
}

}  // namespace
}  // namespace ov
