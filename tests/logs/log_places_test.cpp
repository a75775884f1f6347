// Logs and crash reports on the three places: the same logs and reports
// here, on a real sshd and on the fake panel list and read alike.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "logs/log_files.hpp"
#include "servers/three_places.hpp"
#include "support/odd_files.hpp"

namespace ov {
namespace {

using Where = files::Place;
using Json = nlohmann::json;

std::string gzip_for_places(const std::filesystem::path& scratch, const std::string& text) {
  std::filesystem::path file = scratch / "places.gz";
  gzFile gz = gzopen(file.c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  return test::read_file(file);
}

class LogPlaces : public test::ThreePlacesTest {
 protected:
  Json reply(Where place, std::string_view command, Json args = Json::object()) {
    std::string text = call(place, command, std::move(args));
    if (text.starts_with("error: ")) return text;
    return Json::parse(text);
  }
};

// Rows by name, without the times each place keeps its own way.
std::map<std::string, Json> by_name(Json rows, const char* name_key, const char* time_key) {
  std::map<std::string, Json> out;
  for (Json& row : rows) {
    row.erase(time_key);
    out[row[name_key].get<std::string>()] = row;
  }
  return out;
}

TEST_F(LogPlaces, LogsAndCrashReportsOfEveryPlaceListAndReadAlike) {
  seed({
      {"logs/latest.log",
       "[10:00:00] [Server thread/INFO]: <Steve> hello\n[10:01:00] [Server thread/INFO]: Alex joined the game\n"},
      {"logs/2024-01-15-1.log.gz", gzip_for_places(home(), "[09:00:00] [Server thread/INFO]: Alex joined the game\n")},
      {"logs/notes.txt", "not a log"},
      {"crash-reports/crash-2024-01-15_09.00.00-server.txt",
       "Description: Ticking entity\n\tat net.gearworks.core.Tick.run(Tick.java:1)\n"},
      {"crash-reports/readme.md", "no"},
      {"mods/GearWorks-1.0.jar", "jar"},
  });
  Json logs = reply(Where::Local, "list_log_files");
  ASSERT_TRUE(logs.is_array()) << logs;
  ASSERT_EQ(logs.size(), 2u);
  Json timeline = reply(Where::Local, "read_log_timeline", {{"fileName", "latest.log"}, {"kind", ""}});
  ASSERT_TRUE(timeline.is_array()) << timeline;
  EXPECT_EQ(timeline.size(), 2u);
  Json older = reply(Where::Local, "read_log_timeline", {{"fileName", "2024-01-15-1.log.gz"}, {"kind", ""}});
  ASSERT_EQ(older.size(), 1u);
  Json crashes = reply(Where::Local, "list_crash_reports");
  ASSERT_EQ(crashes.size(), 1u) << crashes;
  EXPECT_EQ(crashes[0]["suspects"], Json::array({"GearWorks-1.0.jar"}));
  for (Where place : {Where::Ssh, Where::Panel}) {
    SCOPED_TRACE(test::place_name(place));
    // the order differs by the rules: here latest.log leads, remotely the newest
    EXPECT_EQ(by_name(reply(place, "list_log_files"), "fileName", "modifiedAt"), by_name(logs, "fileName", "modifiedAt"));
    EXPECT_EQ(reply(place, "read_log_timeline", {{"fileName", "latest.log"}, {"kind", ""}}), timeline);
    EXPECT_EQ(reply(place, "read_log_timeline", {{"fileName", "2024-01-15-1.log.gz"}, {"kind", ""}}), older);
    EXPECT_EQ(by_name(reply(place, "list_crash_reports"), "fileName", "createdAt"), by_name(crashes, "fileName", "createdAt"));
    EXPECT_TRUE(reply(place, "read_log_timeline", {{"fileName", "../../etc/passwd"}, {"kind", ""}})
                    .get<std::string>()
                    .starts_with("error: "));
  }
  // the log search reads the file's lines on every place; a file that is
  // not there gives none and no error
  for (const char* file : {"latest.log", "2024-01-15-1.log.gz", "gone.log"}) {
    SCOPED_TRACE(file);
    Json here = reply(Where::Local, "list_log_entries", {{"query", "joined"}, {"level", ""}, {"fileName", file}});
    ASSERT_TRUE(here.is_array()) << here;
    EXPECT_EQ(here.size(), std::string_view(file) == "gone.log" ? 0u : 1u);
    for (Where place : {Where::Ssh, Where::Panel})
      EXPECT_EQ(reply(place, "list_log_entries", {{"query", "joined"}, {"level", ""}, {"fileName", file}}), here)
          << test::place_name(place);
  }
}

// A log past the cap of a whole-file read: the host cuts it with `tail -n`,
// so the SSH server reads its last lines as this computer does.
TEST_F(LogPlaces, AnSshLogPastTheWholeReadCapIsCutOnTheHost) {
  std::string big = "[09:59:00] [Server thread/INFO]: <Steve> early\n";
  std::string filler = "[10:00:00] [Server thread/INFO]: " + std::string(990, 'x') + "\n";
  big.reserve(logs::kRemoteLogMostBytes + 2 * filler.size());
  while (big.size() <= logs::kRemoteLogMostBytes) big += filler;
  big += "[10:01:00] [Server thread/INFO]: Alex joined the game\n";
  for (const auto& root : {folder, srv}) {
    std::filesystem::create_directories(root / "logs");
    test::write_file(root / "logs/latest.log", big);
  }
  std::filesystem::create_symlink("/etc/hostname", srv / "logs/away.log");
  Json here = reply(Where::Local, "read_log_timeline", {{"fileName", "latest.log"}, {"kind", ""}});
  ASSERT_TRUE(here.is_array()) << here;
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here[0]["player"], "Alex");
  EXPECT_EQ(reply(Where::Ssh, "read_log_timeline", {{"fileName", "latest.log"}, {"kind", ""}}), here);
  struct Row {
    const char* file;
    std::string_view error;
  };
  for (const Row& row : {Row{"gone.log", logs::kLogNotFound}, Row{"away.log", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                         Row{"../../etc/passwd", "서버 폴더 밖의 파일에는 접근할 수 없어요."}}) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(call(Where::Ssh, "read_log_timeline", {{"fileName", row.file}, {"kind", ""}}),
              "error: " + std::string(row.error));
  }
}

// A FIFO where a log should be is no log on either place that can hold one:
// no listing shows it, and reading it here answers as the other log
// commands answer.
TEST_F(LogPlaces, AFifoNamedLikeALogIsLeftOutHereAndOnTheHost) {
  for (const auto& root : {folder, srv}) {
    std::filesystem::create_directories(root / "logs");
    test::write_file(root / "logs/latest.log", "[10:01:00] [Server thread/INFO]: Alex joined the game\n");
    ASSERT_EQ(::mkfifo((root / "logs/pipe.log").c_str(), 0644), 0);
  }
  for (Where place : {Where::Local, Where::Ssh}) {
    SCOPED_TRACE(test::place_name(place));
    Json listed = reply(place, "list_log_files");
    ASSERT_TRUE(listed.is_array()) << listed;
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["fileName"], "latest.log");
  }
  EXPECT_EQ(call(Where::Local, "list_log_entries", {{"query", ""}, {"level", ""}, {"fileName", "pipe.log"}}),
            "error: " + std::string(logs::kLogNotFound));
  EXPECT_EQ(call(Where::Local, "read_log_timeline", {{"fileName", "pipe.log"}, {"kind", ""}}),
            "error: " + std::string(logs::kLogNotFound));
}

// The log search answers alike on every place for what stands where a log
// should be: a missing log gives no lines, and a FIFO, a socket, a device or
// a folder of a log's name is no log ("로그 파일을 찾을 수 없어요."). A
// panel holds only files and folders.
TEST_F(LogPlaces, TheLogSearchAnswersAlikeForWhatIsNoLogOnEveryPlace) {
  seed({{"logs/latest.log", "[10:01:00] [Server thread/INFO]: Alex joined the game\n"}, {"logs/dir.log/", ""}});
  for (const auto& root : {folder, srv}) {
    test::make_fifo(root / "logs/pipe.log");
    test::make_socket(root / "logs/sock.log");
    ASSERT_EQ(::mknod((root / "logs/null.log").c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0) << std::strerror(errno);
  }
  const std::string no_log = "error: " + std::string(logs::kLogNotFound);
  struct Row {
    const char* file;
    std::string answer;
    bool on_panel;
  };
  for (const Row& row : {Row{"gone.log", "[]", true}, Row{"dir.log", no_log, true}, Row{"pipe.log", no_log, false},
                         Row{"sock.log", no_log, false}, Row{"null.log", no_log, false}}) {
    for (Where place : test::kThreePlaces) {
      if (place == Where::Panel && !row.on_panel) continue;
      SCOPED_TRACE(std::string(row.file) + " on " + test::place_name(place));
      EXPECT_EQ(call(place, "list_log_entries", {{"query", ""}, {"level", ""}, {"fileName", row.file}}), row.answer);
    }
  }
  // the real log beside them is read as ever
  for (Where place : test::kThreePlaces) {
    Json found = reply(place, "list_log_entries", {{"query", "alex"}, {"level", ""}, {"fileName", "latest.log"}});
    ASSERT_TRUE(found.is_array()) << found;
    EXPECT_EQ(found.size(), 1u) << test::place_name(place);
  }
}

TEST_F(LogPlaces, AServerWithoutLogsListsNothingAnywhere) {
  for (Where place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "list_log_files"), "[]");
    EXPECT_EQ(call(place, "list_crash_reports"), "[]");
  }
}

}  // namespace
}  // namespace ov
