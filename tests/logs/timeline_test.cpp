// Log lines read as timeline events, and one file's summary.
#include <gtest/gtest.h>

#include "logs/timeline.hpp"

namespace ov::logs {
namespace {

// A log line and the event it should give; nullopt means the line is no event. Event fields are
// time, kind, player and text.
struct LineCase {
  std::string line;
  std::optional<TimelineEvent> event;
};

TEST(ParseTimelineLine, ReadsTheEventsOfServerLines) {
  const std::string long_error(300, 'x');
  // Error text is cut at 200 characters, not bytes: 150 "x" plus 50 Korean letters are kept, 300
  // bytes in all. A cut at 200 bytes would keep 16 of those letters and split the next one.
  std::string korean_error = std::string(150, 'x'), korean_kept = korean_error;
  for (int i = 0; i < 100; ++i) korean_error += "가";
  for (int i = 0; i < 50; ++i) korean_kept += "가";
  const LineCase cases[] = {
      {"[13:45:22] [Server thread/INFO]: Steve joined the game",
       TimelineEvent{"13:45:22", "접속", "Steve", "서버에 들어왔어요."}},
      {"[13:45:22 INFO]: <Steve> hello", TimelineEvent{"13:45:22", "채팅", "Steve", "hello"}},
      {"[13:45:22 INFO]: <Steve> <Alex> hi", TimelineEvent{"13:45:22", "채팅", "Steve", "<Alex> hi"}},
      {"Steve issued server command: /tp Alex", TimelineEvent{"", "명령", "Steve", "/tp Alex"}},
      {"[10:00:00] [Server thread/INFO]: Steve Fell From A High Place",
       TimelineEvent{"10:00:00", "사망", "Steve", "Fell From A High Place"}},
      {"[10:00:00] [Server thread/INFO]: Steve JOINED THE GAME", std::nullopt},
      {"[10:00:00] [Server thread/INFO]: <Steve> I died", TimelineEvent{"10:00:00", "채팅", "Steve", "I died"}},
      {"[10:00:00] [Server thread/INFO]: <Steve died", std::nullopt},
      {"[13:45:22] [Server thread/ERROR]: Something broke", TimelineEvent{"13:45:22", "오류", "", "Something broke"}},
      {"[13:45:22 ERROR]: Something broke", std::nullopt},
      {"[13:45:22 ERROR]: IllegalStateException: x",
       TimelineEvent{"13:45:22", "오류", "", "IllegalStateException: x"}},
      {"Caused by: SomeException: closed", TimelineEvent{"", "오류", "", "Caused by: SomeException: closed"}},
      {"\tat some.Class.method(Class:1)", std::nullopt},
      {"[1:00:00] [Server thread/ERROR]: " + long_error, TimelineEvent{"", "오류", "", std::string(200, 'x')}},
      {"[09:00:00] [Server thread/ERROR]: " + korean_error, TimelineEvent{"09:00:00", "오류", "", korean_kept}},
      {"2024-01-15 13:45:22 INFO Steve joined the game", TimelineEvent{"", "접속", "Steve", "서버에 들어왔어요."}},
      {"[INFO] Steve left the game", TimelineEvent{"", "퇴장", "Steve", "서버에서 나갔어요."}},
      {"[NOTICE] Steve left the game", TimelineEvent{"", "퇴장", "[NOTICE] Steve", "서버에서 나갔어요."}},
      {"12:34:56 INFO ThreadId(01) core::server: Steve joined the game",
       TimelineEvent{"12:34:56", "접속", "Steve", "서버에 들어왔어요."}},
      {"[11:11:11] [a]: [b]: Alex was slain by Zombie", TimelineEvent{"11:11:11", "사망", "Alex", "was slain by Zombie"}},
      {"", std::nullopt},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(parse_timeline_line(c.line), c.event) << c.line;
  }
}

TEST(FilterTimeline, KeepsTheNewestOfTheKind) {
  std::vector<TimelineEvent> events;
  // Odd numbers are chats and even ones joins, 500 of each, with p999 the newest.
  for (int i = 0; i < 1000; ++i) events.push_back({"", i % 2 ? "채팅" : "접속", "p" + std::to_string(i), ""});
  // The kind is trimmed, and the word for "all" means the same as an empty kind. The result runs
  // from newest to oldest and stops at 800, so p999 down to p200 remain.
  auto all = filter_timeline(events, " 전체 ");
  ASSERT_EQ(all.size(), 800u);
  EXPECT_EQ(all.front().player, "p999");
  EXPECT_EQ(filter_timeline(events, "").size(), 800u);
  auto chats = filter_timeline(events, "채팅");
  EXPECT_EQ(chats.front().player, "p999");
  // The kind is filtered before the cap is applied. Capping first would leave 400 chats ending at
  // p201; here all 500 come back, down to p1.
  EXPECT_EQ(chats.back().player, "p1");
  EXPECT_EQ(chats.size(), 500u);
  EXPECT_TRUE(filter_timeline(events, "chat").empty());
}

// Steve and Alex have three chat lines each, which make the 6. The tie for busiest player goes to
// Alex although Steve comes first in the log, so the outcome doesn't depend on line order.
TEST(SummarizeLogLines, CountsPlayersAndNamesTheDay) {
  std::vector<std::string> lines = {
      "[1:00:00] [Server thread/INFO]: <Steve> a", "[1:00:00] [Server thread/INFO]: <Steve> b",
      "[1:00:00] [Server thread/INFO]: <Steve> c", "[1:00:00] [Server thread/INFO]: <Alex> a",
      "[1:00:00] [Server thread/INFO]: <Alex> b",  "[1:00:00] [Server thread/INFO]: <Alex> c",
      "[1:00:00] [Server thread/INFO]: Bob joined the game", "[1:00:00] [Server thread/INFO]: Eve left the game",
      "Dan issued server command: /help",          "[1:00:00] [Server thread/INFO]: Zed drowned",
      "[1:00:00] [Server thread/ERROR]: boom",
  };
  DailySummary got = summarize_log_lines("2024-01-15-1.log.gz", lines);
  EXPECT_EQ(got, (DailySummary{"2024-01-15", "2024-01-15-1.log.gz", 1, 6, 1, 1, 4, "Alex"}));
  // A day is read only from an archive name with a date, a number and .log.gz. "2024-01-15.log"
  // has no number, so like debug.log it is shown by its whole name.
  const std::pair<std::string, std::string> names[] = {
      {"2024-01-15-2.log.gz", "2024-01-15"}, {"latest.log", "오늘"}, {"2024-01-15.log", "2024-01-15.log"},
      {"debug.log", "debug.log"},           {"a-b-c.log", "a-b-c.log"}};
  for (const auto& [name, date] : names) EXPECT_EQ(summarize_log_lines(name, {}).date, date) << name;
  // With no lines there is no busiest player, and the name is empty rather than an error.
  EXPECT_EQ(summarize_log_lines("latest.log", {}).busiestPlayer, "");
}

}  // namespace
}  // namespace ov::logs
