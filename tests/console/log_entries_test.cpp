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
  // The base's SetUp comes first, before home() is used for the server's path. The server has to
  // be registered because list_log_entries is given only its id.
  void SetUp() override {
    TempHomeTest::SetUp();
    server = test::local_server(home(), "logs1", "");
    test::register_servers({server});
    fs::create_directories(logs());
  }
  fs::path logs() const { return fs::path(server.path) / "logs"; }
  // The line goes straight into the console log, past the line handler. The limit of 5000 is above
  // what any test here adds, so the log itself drops nothing.
  void live(const std::string& line) { app.console_log().append({server.id, line, "stdout", false, ""}, 5000); }
  // 전체 stands for all levels, and an empty level works the same; an empty file name means
  // latest.log. An error fails the test here and gives an empty list, so the caller can go on.
  std::vector<ParsedLogEntry> list(std::string query = "", std::string level = "전체", std::string file = "") {
    auto got = list_log_entries(app, server.id, query, level, file);
    EXPECT_TRUE(got) << got.error();
    return got ? *got : std::vector<ParsedLogEntry>{};
  }
};

TEST_F(LogEntries, TheCurrentLogGetsTheLiveLinesAfterItsFileLines) {
  // The first line ends in CRLF, and the entry expected for it has no carriage return.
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
  // Blanks around the file name are dropped, and the live line is still added.
  EXPECT_EQ(list("", "", "  latest.log  ").size(), 3u);
  EXPECT_EQ(list("STEVE").size(), 2u);
  // The query also looks at the event: 사망 stands in none of the lines, yet it finds the death.
  EXPECT_EQ(list("사망").size(), 1u);
  EXPECT_EQ(list("", "경고").size(), 1u);
  EXPECT_TRUE(list("", "ERROR").empty()) << "levels are the Korean words";
}

// A running server writes each line to latest.log and prints it too: the
// lines the file holds are shown once, from the file, and the console adds
// only what the file does not hold yet.
TEST_F(LogEntries, ALineInTheFileAndOnTheConsoleIsShownOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> file;
    std::vector<std::string> console;
    std::vector<std::string> shown;  // source, a blank, the line
  };
  const std::string start = "[12:00:00] [Server thread/INFO]: Starting minecraft server version 1.21.1";
  const std::string warn = "[12:00:01] [Server thread/WARN]: Can't keep up!";
  const std::string error = "[12:00:02] [Server thread/ERROR]: Exception in server tick loop";
  const std::string done = "[12:00:03] [Server thread/INFO]: Done (1.234s)! For help, type \"help\"";
  // Lines are matched by time of day and words; a thread name, colours, a date and milliseconds do
  // not count. Each file line uses up one console line, so three in the file and five on the
  // console leave two live ones. An unmatched console line is left out when a later one is found
  // in the file: "stderr words" goes because the Done line follows it, "after words" stays.
  const std::vector<Case> cases = {
      {"every console line is in the file", {start, warn, error, done}, {start, warn, error, done},
       {"파일 " + start, "파일 " + warn, "파일 " + error, "파일 " + done}},
      {"the console is ahead of the file", {start, warn}, {start, warn, error, done},
       {"파일 " + start, "파일 " + warn, "실시간 " + error, "실시간 " + done}},
      {"Paper prints its own heads", {start, warn},
       {"[12:00:00 INFO]: Starting minecraft server version 1.21.1", "\x1b[33m[12:00:01 WARN]: Can't keep up!\x1b[0m",
        "[12:00:02 ERROR]: Exception in server tick loop"},
       {"파일 " + start, "파일 " + warn, "실시간 [12:00:02 ERROR]: Exception in server tick loop"}},
      {"Forge's file dates its lines", {"[01Jan2026 12:00:00.123] [Server thread/INFO] [minecraft/DedicatedServer]: Done"},
       {"[12:00:00] [Server thread/INFO] [minecraft/DedicatedServer]: Done"},
       {"파일 [01Jan2026 12:00:00.123] [Server thread/INFO] [minecraft/DedicatedServer]: Done"}},
      {"a line said again in the same second", {warn, warn, warn}, {warn, warn, warn, warn, warn},
       {"파일 " + warn, "파일 " + warn, "파일 " + warn, "실시간 " + warn, "실시간 " + warn}},
      {"the same words at another time are another line", {warn}, {warn, "[12:09:00] [Server thread/WARN]: Can't keep up!"},
       {"파일 " + warn, "실시간 [12:09:00] [Server thread/WARN]: Can't keep up!"}},
      {"printed and never written: before the file's last line it is no log's, after it stays",
       {start, done}, {"Starting net.minecraft.server.Main", start, "stderr words", done, "after words"},
       {"파일 " + start, "파일 " + done, "실시간 after words"}},
      {"no file yet: the console is all there is", {}, {start, warn}, {"실시간 " + start, "실시간 " + warn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one server, so the console lines and latest.log of the case before must go.
    // A case without file lines gets no file at all.
    app.console_log().clear(server.id);
    std::string text;
    for (const std::string& line : c.file) text += line + "\n";
    fs::remove(logs() / "latest.log");
    if (!c.file.empty()) test::write_file(logs() / "latest.log", text);
    for (const std::string& line : c.console) live(line);
    std::vector<std::string> shown;
    for (const ParsedLogEntry& entry : list()) shown.push_back(entry.source + " " + entry.line);
    EXPECT_EQ(shown, c.shown);
  }
}

// The error and warning counts a screen draws from the entries are the file's.
TEST_F(LogEntries, ErrorsAndWarningsCountAsTheFileHasThem) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    // Seconds run from 10 to 59 and minutes from 10 to 15, so both have two digits without padding
    // and no two lines share a time.
    std::string second = std::to_string(10 + i % 50);
    lines.push_back("[12:" + std::to_string(10 + i / 50) + ":" + second + "] [Server thread/" +
                    (i % 7 == 0 ? "ERROR" : i % 5 == 0 ? "WARN" : "INFO") + "]: line " + std::to_string(i));
    text += lines.back() + "\n";
  }
  test::write_file(logs() / "latest.log", text);
  for (const std::string& line : lines) live(line);
  // Each line is in the file and on the console; counted twice, they would be 600.
  EXPECT_EQ(list().size(), 300u);
  // From 0 to 299 there are 43 multiples of 7. Of the 60 multiples of 5, 9 are multiples of 35 and
  // already errors, which leaves 51 warnings.
  EXPECT_EQ(list("", "오류").size(), 43u);
  EXPECT_EQ(list("", "경고").size(), 51u);
}

TEST_F(LogEntries, OlderAndCompressedLogsHaveNoLiveLines) {
  // This line must not turn up in the lists below, as neither asks for latest.log by its exact
  // name.
  live("live line");
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "old line " + std::to_string(i) + "\n";
  gzFile gz = gzopen((logs() / "2024-01-01-1.log.gz").c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  // gzclose writes out what is still buffered and ends the archive, so it must come before the
  // file is listed.
  gzclose(gz);
  auto old = list("", "", "2024-01-01-1.log.gz");
  // Of 2000 lines the last 1500 are kept, 501 to 2000.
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
  // 1500 file lines and 800 live lines make 2300. The 300 above 2000 are taken from the oldest
  // file lines, so the list starts at "file 301" and keeps the live lines.
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(all.front().line, "file 301");
  EXPECT_EQ(all.back().line, "live 800");
}

TEST_F(LogEntries, UnreadableFilesGiveNoLinesAndNoError) {
  live("still here");
  EXPECT_EQ(list().size(), 1u) << "no latest.log yet";
  // The list helper also expects success, so a refused name has to come back as an empty list and
  // not as an error. The live line stays out too, since these names are not latest.log.
  EXPECT_TRUE(list("", "", "../../secret.log").empty());
  EXPECT_TRUE(list("", "", "notes.txt").empty());
  fs::create_directories(home() / "outside");
  test::write_file(home() / "outside" / "x.log", "secret\n");
  fs::create_symlink(home() / "outside" / "x.log", logs() / "link.log");
  EXPECT_TRUE(list("", "", "link.log").empty()) << "a link out of the folder is not followed";
  // read_log_tail does report an error where list_log_entries gives no lines. The link is answered
  // as a file that was not found, while a name with a slash is refused for its form.
  EXPECT_EQ(read_log_tail(server.path, "link.log", 10).error(), "로그 파일을 찾을 수 없어요.");
  EXPECT_EQ(read_log_tail(server.path, "a/b.log", 10).error(), "로그 파일 이름이 형식이 맞지 않아요.");
  // An unknown server is an error, unlike an unreadable file.
  EXPECT_EQ(list_log_entries(app, "nobody", "", "", "").error(), "서버를 찾을 수 없어요.");
}

TEST(UnicodeLower, LowersLettersOfEveryScript) {
  // Accented Latin and Greek letters take several bytes in UTF-8, so lowering byte by byte as for
  // ASCII would miss them. Hangul has no letter case and stays as it is.
  EXPECT_EQ(unicode_lower("STEVE Ünïcode ΑΒΓ 스티브"), "steve ünïcode αβγ 스티브");
}

}  // namespace
}  // namespace ov::console
