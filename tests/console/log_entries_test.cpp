// Log lines of a server's log files with the live console lines.
#include <gtest/gtest.h>

#include <zlib.h>

#include "console/console_log.hpp"
#include "console/log_entries.hpp"
#include "power/local_servers.hpp"

namespace ov::console {
namespace {

namespace fs = std::filesystem;

class LogEntries : public test::TempHomeTest {
 protected:
  App app;
  ServerInstance server;
  void SetUp() override {
    TempHomeTest::SetUp();
    server = test::local_server(home(), "logs1", "");
    test::register_servers({server});
    fs::create_directories(logs());
  }
  fs::path logs() const { return fs::path(server.path) / "logs"; }
  void live(const std::string& line) { app.console_log().append({server.id, line, "stdout", false, ""}, 5000); }
  std::vector<ParsedLogEntry> list(std::string query = "", std::string level = "전체", std::string file = "") {
    auto got = list_log_entries(app, server.id, query, level, file);
    EXPECT_TRUE(got) << got.error();
    return got ? *got : std::vector<ParsedLogEntry>{};
  }
};

TEST_F(LogEntries, TheCurrentLogGetsTheLiveLinesAfterItsFileLines) {
  test::write_file(logs() / "latest.log", "[12:00:00] [Server thread/INFO]: Steve joined the game\r\n"
                                          "[12:00:01] [Server thread/WARN]: Can't keep up!\n");
  live("[12:00:02] [Server thread/INFO]: Steve was slain by Zombie");
  auto all = list();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (ParsedLogEntry{"[12:00:00] [Server thread/INFO]: Steve joined the game", "정보", "접속", "파일"}));
  EXPECT_EQ(all[1].level, "경고");
  EXPECT_EQ(all[1].event, "로그");
  EXPECT_EQ(all[2].source, "실시간");
  EXPECT_EQ(all[2].event, "사망");
  EXPECT_EQ(list("", "", "  latest.log  ").size(), 3u);
  EXPECT_EQ(list("STEVE").size(), 2u);
  EXPECT_EQ(list("사망").size(), 1u);
  EXPECT_EQ(list("", "경고").size(), 1u);
  EXPECT_TRUE(list("", "ERROR").empty()) << "levels are the Korean words";
}

TEST_F(LogEntries, OlderAndCompressedLogsHaveNoLiveLines) {
  live("live line");
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "old line " + std::to_string(i) + "\n";
  gzFile gz = gzopen((logs() / "2024-01-01-1.log.gz").c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  auto old = list("", "", "2024-01-01-1.log.gz");
  ASSERT_EQ(old.size(), 1500u);
  EXPECT_EQ(old.front().line, "old line 501");
  EXPECT_EQ(old.back().line, "old line 2000");
  EXPECT_EQ(old.back().source, "파일");
  EXPECT_EQ(list("", "", "LATEST.LOG").size(), 0u) << "only latest.log, byte for byte, is the live log";
}

TEST_F(LogEntries, FileLinesGiveWayToLiveLinesBeyondTwoThousand) {
  std::string text;
  for (int i = 1; i <= 1500; ++i) text += "file " + std::to_string(i) + "\n";
  test::write_file(logs() / "latest.log", text);
  for (int i = 1; i <= 800; ++i) live("live " + std::to_string(i));
  auto all = list();
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(all.front().line, "file 301");
  EXPECT_EQ(all.back().line, "live 800");
}

TEST_F(LogEntries, UnreadableFilesGiveNoLinesAndNoError) {
  live("still here");
  EXPECT_EQ(list().size(), 1u) << "no latest.log yet";
  EXPECT_TRUE(list("", "", "../../secret.log").empty());
  EXPECT_TRUE(list("", "", "notes.txt").empty());
  fs::create_directories(home() / "outside");
  test::write_file(home() / "outside" / "x.log", "secret\n");
  fs::create_symlink(home() / "outside" / "x.log", logs() / "link.log");
  EXPECT_TRUE(list("", "", "link.log").empty()) << "a link out of the folder is not followed";
  EXPECT_EQ(read_log_tail(server.path, "link.log", 10).error(), "로그 파일을 찾을 수 없어요.");
  EXPECT_EQ(read_log_tail(server.path, "a/b.log", 10).error(), "로그 파일 이름이 형식이 맞지 않아요.");
  EXPECT_EQ(list_log_entries(app, "nobody", "", "", "").error(), "서버를 찾을 수 없어요.");
}

TEST(UnicodeLower, LowersLettersOfEveryScript) {
  EXPECT_EQ(unicode_lower("STEVE Ünïcode ΑΒΓ 스티브"), "steve ünïcode αβγ 스티브");
}

}  // namespace
}  // namespace ov::console
