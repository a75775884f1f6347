// Console, monitoring and diagnostic records.
#include "records/console.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"

namespace ov {
namespace {

// The decimals matter here: 19.9 and 12.3 have no exact binary form, so they come back equal only
// if the written text keeps enough digits for a 32-bit float. The log event also carries escape
// characters that have to survive JSON quoting.
TEST(ConsoleRecords, RoundTrip) {
  test::expect_round_trips(
      ServerLogEvent{"srv-1", "[Server] Done (3.2s)!", "stderr", true, "\x1b[32m[Server] Done (3.2s)!\x1b[0m", 42},
      ParsedLogEntry{"Steve joined the game", "경고", "접속", "실시간"},
      ResourceSnapshot{37.25f, 3100, 120000, 512000},
      TpsSnapshot{19.9f, 21.7f, 1717171717, 2048},
      PingSnapshot{3, 20},
      ResourceSample{1717171717, 12.3f, 2048, 19.95f},
      RconStatus{true, 25575, true},
      JavaProcess{4242, "Survival", "paper-1.21.1.jar", "srv-1", true, 3000, "srv-1", 918273},
      CrashReport{"crash-2024-05-01_10.00.00-server.txt", 1714550400, "Ticking entity", "java.lang.NullPointerException",
                  {"sodium"}, "---- Minecraft Crash Report ----"},
      Finding{"막힘", "EULA에 동의하지 않았어요", "eula.txt에서 eula=true로 바꿔 주세요."},
      Masked{3, 2, 1},
      SharePreview{120, {3, 2, 1}, {"[IP] joined"}});
}

TEST(ConsoleRecords, WrittenForms) {
  // f32 values come out as their shortest f32 text
  EXPECT_EQ(json::to_compact(TpsSnapshot{19.9f, std::nullopt, 100, std::nullopt}),
            R"({"tps":19.9,"mspt":null,"updatedAt":100,"heapMib":null})");
  // Going through a value tree must not widen the float on the way: 0.1f turned into a double
  // would print as 0.10000000149011612. A whole number keeps its .0 and so stays a floating point
  // number.
  EXPECT_EQ(json::to_text(json::to_value(ResourceSample{5, 0.1f, std::nullopt, 20.0f})),
            R"({"at":5,"cpuPercent":0.1,"memoryMib":null,"tps":20.0})");
  // JSON has no way to write NaN, so it becomes null.
  EXPECT_EQ(json::to_compact(ResourceSnapshot{NAN, 1, 2, 3}),
            R"({"cpuPercent":null,"memoryMib":1,"diskFreeMib":2,"diskTotalMib":3})");
  // The initializer stops before the last two fields, so their defaults show: no owner, and a
  // start time of 0.
  EXPECT_EQ(json::to_compact(JavaProcess{7, "java", std::nullopt, std::nullopt, false, 10}),
            R"({"pid":7,"label":"java","detail":null,"serverId":null,"orphan":false,"memoryMib":10,"belongsTo":null,"startTime":0})");
  EXPECT_EQ(json::to_compact(ServerLogEvent{"s", "hi", "stdout", false, ""}),
            R"({"serverId":"s","line":"hi","stream":"stdout","noise":false,"ansi":"","seq":0})");
  EXPECT_EQ(json::to_compact(SharePreview{2, {1, 0, 0}, {}}),
            R"({"lines":2,"masked":{"ips":1,"paths":0,"secrets":0},"sample":[]})");
}

// Each maker fixes the level text and takes the title and the fix in that order.
TEST(ConsoleRecords, FindingMakers) {
  EXPECT_EQ(Finding::block("t", "f"), (Finding{"막힘", "t", "f"}));
  EXPECT_EQ(Finding::warn("t", "f"), (Finding{"주의", "t", "f"}));
}

// Level and event are judged separately. A join logged as ERROR is 오류 and still 접속, and a WARN
// line that mentions an Error is raised to 오류. A line without any marker is 정보, and an event
// nobody recognizes is 로그.
TEST(ConsoleRecords, LogLineLabels) {
  struct Case {
    std::string line, level, event;
  } cases[] = {
      {"[12:00:00 INFO]: Steve joined the game", "정보", "접속"},
      {"[12:00:00 WARN]: an Error in any case", "오류", "오류"},
      {"[12:00:00 ERROR]: Steve joined the game", "오류", "접속"},
      {"[12:00:00 warn]: Can't keep up!", "경고", "로그"},
      {"[12:00:00 DEBUG]: tick", "디버그", "로그"},
      {"java.lang.IllegalStateException: boom", "오류", "오류"},
      {"Steve left the game", "정보", "퇴장"},
      {"Steve lost connection: Timed out", "정보", "퇴장"},
      {"Steve was slain by Zombie", "정보", "사망"},
      {"Alex fell from a high place", "정보", "사망"},
      {"Steve issued server command: /tp", "정보", "명령"},
      {"Server ran command: say hi", "정보", "명령"},
      {"FATAL: out of memory", "오류", "오류"},
  };
  for (const auto& c : cases) {
    // The second argument is the source label, and it comes back as given whatever the line says.
    ParsedLogEntry entry = classify_log_line(c.line, "파일");
    EXPECT_EQ(entry.level, c.level) << c.line;
    EXPECT_EQ(entry.event, c.event) << c.line;
    EXPECT_EQ(entry.source, "파일");
  }
}

// The limit is 60 seconds and includes the end: age 60 is fresh, 61 is not. A snapshot dated after
// the current time counts as fresh too, a case where an unsigned difference would wrap to a huge
// age.
TEST(ConsoleRecords, TpsSnapshotFreshness) {
  TpsSnapshot snapshot{20, 50, 1000, std::nullopt};
  EXPECT_TRUE(tps_snapshot_is_fresh(snapshot, 1060));
  EXPECT_FALSE(tps_snapshot_is_fresh(snapshot, 1061));
  EXPECT_TRUE(tps_snapshot_is_fresh(snapshot, 900));
}

TEST(ConsoleRecords, SharePreviewSample) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + " from [IP]\n";
  // Inserted in front, so the text has 12 lines: one plain line ending in CRLF, one long masked
  // line, then the ten with [IP].
  text.insert(0, "plain\r\n" + std::string("[USER] ") + std::string(300, 'x') + "\n");
  SharePreview preview = share_preview(text, {10, 1, 0});
  EXPECT_EQ(preview.lines, 12u);
  // Eleven of the twelve lines carry a mask marker, and the sample stops at four of them. The
  // plain first line has no marker and is passed over.
  ASSERT_EQ(preview.sample.size(), 4u);
  EXPECT_EQ(preview.sample[0], "[USER] " + std::string(153, 'x'));  // 160 characters
  EXPECT_EQ(preview.sample[1], "line 0 from [IP]");
  EXPECT_EQ(preview.masked, (Masked{10, 1, 0}));

  // characters, not bytes: Korean lines are cut at 160 syllables
  std::string korean;
  // One syllable takes three bytes in UTF-8, so a cut by bytes would give a different length and
  // could split a character.
  for (int i = 0; i < 200; ++i) korean += "가";
  SharePreview wide = share_preview("[REDACTED] " + korean, {});
  EXPECT_EQ(wide.lines, 1u);
  // The marker with its space takes 11 of the 160 characters, which leaves 149 syllables: 11 + 149
  // * 3 = 458 bytes.
  EXPECT_EQ(wide.sample[0].size(), 11 + 149 * 3u);
  // Empty text has no lines, while the text above has one although it lacks a final newline.
  EXPECT_EQ(share_preview("", {}).lines, 0u);
}

}  // namespace
}  // namespace ov
