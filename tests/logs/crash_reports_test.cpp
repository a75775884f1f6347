// Crash reports read into their cause, exception and suspects.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/line_cutter.hpp"
#include "logs/crash_reports.hpp"
#include "support/temp_home.hpp"

namespace ov::logs {
namespace {

namespace fs = std::filesystem;

// Runs the crash report reader from single stack lines up to a whole server folder. The first
// cases turn a frame line into a lower-case package token, the next use such tokens to pick
// suspect jars from a report text, and the last read reports from disk with the jar names taken
// from mods. Each step rests on the one before, so a change to the token rule also shows in the
// suspects.
TEST(StackFrameToken, NamesTheAddOnPackage) {
  // Leading parts such as com are passed over, so com.example.mymod gives example. Platform and
  // Java packages give no token, nor does a line without the leading "at ".
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"at com.example.mymod.Foo.bar(Foo.java:10)", "example"},
      {"at net.minecraft.server.Main.main(Main.java:1)", std::nullopt},
      {"at TeamFoo.Addon.Tick.run(Tick.java:5)", "teamfoo"},
      {"at foo.Bar(Bar.java:1)", std::nullopt},
      {"at java.base/java.lang.Thread.run(Thread.java:1583)", std::nullopt},
      {"\tat com.Foo.bar(x)", "foo"},
      {"    at org.bukkit.plugin.Plugin.x(P.java:2)", std::nullopt},
      {"Caused by: x.y.z", std::nullopt},
      {"at", std::nullopt},
  };
  for (const auto& [line, token] : cases) EXPECT_EQ(stack_frame_token(line), token) << line;
}

// Suspects follow the frames, not the jar list: powerlib is listed between the two gearworks jars
// but comes after both, since its frame is second. maps.jar matches no frame and is left out.
TEST(AnalyzeCrashReport, ScoresJarsByFrameOrder) {
  std::string text =
      "---- Minecraft Crash Report ----\r\n"
      "Description: Exception in server tick loop\r\n"
      "java.lang.NullPointerException: boom\r\n"
      "\tat net.gearworks.core.Tick.run(Tick.java:1)\r\n"
      "\tat com.powerlib.api.Call.go(Call.java:2)\r\n"
      "\tat ab.c.D.e(D.java:3)\r\n"
      "\tat net.gearworks.core.Tick.run(Tick.java:1)\r\n";
  std::vector<std::string> jars = {"GearWorks-Addon.jar", "powerlib-1.0.jar", "gearworks-1.0.jar", "maps.jar"};
  CrashReport report = analyze_crash_report(text, "crash-1.txt", 42, jars);
  EXPECT_EQ(report.suspects, (std::vector<std::string>{"GearWorks-Addon.jar", "gearworks-1.0.jar", "powerlib-1.0.jar"}));
  EXPECT_EQ(report.description, "Exception in server tick loop");
  // The Description line itself contains the word Exception and stands before the
  // NullPointerException line, so it is the one taken.
  EXPECT_EQ(report.exception, "Description: Exception in server tick loop");
  EXPECT_EQ(report.fileName, "crash-1.txt");
  EXPECT_EQ(report.createdAt, 42u);
  EXPECT_EQ(report.excerpt.find('\r'), std::string::npos);
  EXPECT_TRUE(report.excerpt.starts_with("---- Minecraft Crash Report ----\nDescription:"));

  CrashReport bare = analyze_crash_report("java.lang.IllegalStateException: x\nDescription:\n", "b.txt", 0, {});
  // An empty Description line yields an empty text; the fallback wording below is for a report
  // with no such line.
  EXPECT_EQ(bare.description, "");
  EXPECT_EQ(bare.exception, "java.lang.IllegalStateException: x");
  EXPECT_TRUE(bare.suspects.empty());
  EXPECT_EQ(analyze_crash_report("nothing", "c.txt", 0, {}).description, "설명을 찾지 못했어요.");

  // a line of any length is cut at a fixed size
  CrashReport wide = analyze_crash_report("Description: " + std::string(100000, 'w') + "\nnext\n", "w.txt", 0, {});
  // The 13 bytes of "Description: " count towards the kept size. The rest of the long line is
  // dropped up to its line feed, so "next" still starts a line of its own.
  EXPECT_EQ(wide.description, std::string(kLineKeptBytes - 13, 'w'));
  EXPECT_EQ(wide.excerpt, "Description: " + std::string(kLineKeptBytes - 13, 'w') + "\nnext");
}

class LocalCrashReports : public test::TempHomeTest {};

TEST_F(LocalCrashReports, NewestTwentyReadableReports) {
  fs::path folder = home() / "srv";
  EXPECT_TRUE(list_local_crash_reports(folder).empty()) << "no crash-reports folder";
  // A directory with a report's extension must be neither listed nor counted.
  fs::create_directories(folder / "crash-reports" / "old.txt");
  fs::create_directories(folder / "mods");
  test::write_file(folder / "mods" / "Thing-1.0.JAR", "");
  test::write_file(folder / "mods" / "off.jar.disabled", "");
  for (int i = 0; i < 25; ++i) {
    fs::path file = folder / "crash-reports" / ("crash-" + std::to_string(i) + ".txt");
    test::write_file(file, "\tat com.thing.X.y(X.java:1)\n");
    // Ages run from 100 hours for crash-0 down to 76 for crash-24, an hour apart, so the order
    // never hangs on how fast the files were written.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
  }
  test::write_file(folder / "crash-reports" / "crash-2024.TXT", "Description: upper\n");
  test::write_file(folder / "crash-reports" / "notes.log", "Description: not a report\n");
  test::write_file(folder / "crash-reports" / "broken.txt", std::string("Description: \xff\xfe\n"));
  auto reports = list_local_crash_reports(folder);
  ASSERT_EQ(reports.size(), 20u);
  EXPECT_EQ(reports[0].fileName, "crash-2024.TXT");
  EXPECT_EQ(reports[1].fileName, "crash-24.txt");
  // The upper-case file takes the first place and crash-24 to crash-6 the other 19. broken.txt is
  // newer than those, yet uses up none of the twenty places.
  EXPECT_EQ(reports[19].fileName, "crash-6.txt");
  EXPECT_EQ(reports[1].suspects, std::vector<std::string>{"Thing-1.0.JAR"});
  for (const CrashReport& r : reports) EXPECT_NE(r.fileName, "broken.txt");
  EXPECT_FALSE(crash_report_from_file(folder / "crash-reports" / "broken.txt", folder)) << "not UTF-8";
  // crash-3 is too old for the list but can still be read by its path.
  EXPECT_TRUE(crash_report_from_file(folder / "crash-reports" / "crash-3.txt", folder));
}

}  // namespace
}  // namespace ov::logs
