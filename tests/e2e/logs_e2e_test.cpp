// A server's logs, crash reports and lag diagnosis through the whole
// program, with the log-paste service as a loopback fake.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>

#include "core/helpers.hpp"
#include "e2e/call_driver.hpp"
#include "servers/server_fixtures.hpp"
#include "support/https_fake.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::executor;
using test::Json;
using test::window;

// gzclose writes out what is still buffered and the gzip trailer; without it the archive would be
// incomplete. The folder has to exist, as gzopen does not create it.
void write_gzip(const fs::path& file, const std::string& text) {
  gzFile gz = gzopen(file.c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
}

// Writing a file sets its time to now, so this has to come after the last write.
void set_age(const fs::path& file, int hours) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

// The time is taken at the call, so the state is fresh when the program reads it. 55 ms a tick is
// over the 50 ms that 20 ticks a second allow, and the largest hotspot, 300, stands in the middle
// of the list, so taking the first or last entry would not find it.
std::string fresh_live_json() {
  return R"({"at":)" + std::to_string(unix_time_millis()) +
         R"(,"tps":17.9,"mspt":55.0,"hotspots":[{"world":"world","x":0,"z":0,"count":90},)"
         R"({"x":1,"z":1,"count":50},{"x":-3,"z":5,"count":300},{"x":2,"z":2,"count":85},)"
         R"({"x":3,"z":3,"count":120}],"players":[]})";
}

// SetUp has the program create one server and then fills its folder with logs, mods and crash
// reports chosen so that each test below has known counts, orders and names to check. Changing a
// line or an age here changes what several tests expect.
class LogsEndToEnd : public test::TempHomeTest {
 protected:
  std::string id;
  fs::path folder;

  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(home());
    test::write_file(home() / "ca.pem", test::test_pki().ca_pem);
    Json made = test::create_fixture_server(home());
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_TRUE(made.is_object());
    id = made["id"];
    folder = made["path"].get<std::string>();

    fs::create_directories(folder / "logs");
    // Six lines, with one address, one home path and one password to mask, and one chat line each
    // from two players.
    test::write_file(folder / "logs" / "latest.log",
                     "[10:00:00] [Server thread/INFO]: Steve joined the game\n"
                     "[10:00:01] [Server thread/INFO]: Steve[/203.0.113.7:51234] logged in\n"
                     "[10:00:02] [Server thread/INFO]: <Steve> hello\n"
                     "[10:00:03] [Server thread/INFO]: Loading /home/alice/server/world\n"
                     "[10:00:04] [Server thread/WARN]: rcon password=hunter2 set\n"
                     "[10:00:05] [Server thread/INFO]: <Alex> hi\n");
    // The oldest time of the three logs, yet latest.log is expected at the head of the list. The
    // archives follow with the newer one, 2 hours old, before the one of 30 hours.
    set_age(folder / "logs" / "latest.log", 48);
    write_gzip(folder / "logs" / "2024-01-15-1.log.gz", "[09:00:00] [Server thread/INFO]: Alex joined the game\n");
    set_age(folder / "logs" / "2024-01-15-1.log.gz", 2);
    write_gzip(folder / "logs" / "2024-01-14-1.log.gz", "[09:00:00] [Server thread/ERROR]: boom\n");
    set_age(folder / "logs" / "2024-01-14-1.log.gz", 30);
    // Not a log by its name, so the list has to come out with three files and not four.
    test::write_file(folder / "logs" / "notes.txt", "not a log\n");

    fs::create_directories(folder / "mods");
    // Two jars share the name gearworks in different case, one matches powerlib, and maps.jar
    // matches nothing in the stack trace, so it must not be suspected.
    for (const char* jar : {"GearWorks-Addon.jar", "powerlib-1.0.jar", "gearworks-1.0.jar", "maps.jar"})
      test::write_file(folder / "mods" / jar, "");
    fs::create_directories(folder / "crash-reports");
    test::write_file(folder / "crash-reports" / "crash-scored.txt",
                     "---- Minecraft Crash Report ----\n"
                     "Description: Exception in server tick loop\n"
                     "java.lang.NullPointerException: boom\n"
                     "\tat net.gearworks.core.Tick.run(Tick.java:1)\n"
                     "\tat com.powerlib.api.Call.go(Call.java:2)\n"
                     "\tat ab.c.D.e(D.java:3)\n");
    set_age(folder / "crash-reports" / "crash-scored.txt", 1);
    test::write_file(folder / "crash-reports" / "crash-plain.txt", "java.lang.IllegalStateException: x\n");
    set_age(folder / "crash-reports" / "crash-plain.txt", 5);
    // The byte E9 followed by a line break is not valid UTF-8. With no age set this is the newest
    // report, so it would come first if it were listed.
    test::write_file(folder / "crash-reports" / "crash-latin1.txt", "Description: caf\xe9\n");
  }
  test::CallRun run(const std::vector<Json>& lines,
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return test::call(home() / "calls", lines, std::chrono::seconds(60), env);
  }
  // Leads connections meant for port 443 to the fake's port on this machine and names the test's
  // own CA, so its certificate is accepted. The request itself still carries the real service's
  // host name.
  std::vector<std::pair<std::string, std::string>> routing(const test::HttpsFake& fake) {
    return {{"OSTRIVELKANE_CALL_CONNECT_TO", ":443:127.0.0.1:" + std::to_string(fake.tls_port())},
            {"OSTRIVELKANE_CALL_CA", (home() / "ca.pem").string()}};
  }
};

TEST_F(LogsEndToEnd, ListsReadsAndSummarisesLogFiles) {
  auto got = run({executor("list_log_files", {{"id", id}}),
                  window("read_log_timeline", {{"id", id}, {"fileName", "latest.log"}, {"kind", "채팅"}}),
                  window("summarize_logs", {{"id", id}}),
                  window("read_log_timeline", {{"id", id}, {"fileName", "../x.log"}, {"kind", ""}})});
  auto replies = got.replies();
  ASSERT_EQ(replies.size(), 4u) << got.err;
  const Json& files = replies[0]["ok"];
  ASSERT_EQ(files.size(), 3u) << files;
  EXPECT_EQ(files[0]["fileName"], "latest.log");
  EXPECT_EQ(files[1]["fileName"], "2024-01-15-1.log.gz");
  EXPECT_EQ(files[2]["fileName"], "2024-01-14-1.log.gz");
  EXPECT_EQ(files[0]["compressed"], false);
  EXPECT_EQ(files[1]["compressed"], true);
  std::vector<std::string> keys;
  // The JSON object yields its keys in alphabetical order, so the expected names are sorted, and a
  // field added to the reply would fail here.
  for (auto& [key, value] : files[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"compressed", "fileName", "modifiedAt", "sizeBytes"}));
  EXPECT_EQ(files[0]["sizeBytes"], fs::file_size(folder / "logs" / "latest.log"));

  const Json& chats = replies[1]["ok"];
  ASSERT_EQ(chats.size(), 2u) << chats;
  EXPECT_EQ(chats[0]["player"], "Alex") << "newest first";
  EXPECT_EQ(chats[1], (Json{{"time", "10:00:02"}, {"kind", "채팅"}, {"player", "Steve"}, {"text", "hello"}}));

  const Json& days = replies[2]["ok"];
  ASSERT_EQ(days.size(), 3u) << days;
  // latest.log counts as today although its file time is two days back; the archives take their
  // day from the file name.
  EXPECT_EQ(days[0]["date"], "오늘");
  EXPECT_EQ(days[0]["chats"], 2);
  EXPECT_EQ(days[0]["busiestPlayer"], "Alex");
  EXPECT_EQ(days[1]["date"], "2024-01-15");
  EXPECT_EQ(days[1]["fileName"], "2024-01-15-1.log.gz");
  EXPECT_EQ(days[1]["joins"], 1);
  EXPECT_EQ(days[2]["errors"], 1);

  EXPECT_EQ(replies[3], (Json{{"err", "로그 파일 이름이 형식이 맞지 않아요."}}));
}

TEST_F(LogsEndToEnd, PreviewAndShareMaskTheLog) {
  test::HttpsFake fake;
  // The handler may run on another thread than the test, hence the atomic. The count picks the
  // answer: first a link, then a refusal without a reason, then a server error.
  std::atomic<int> calls{0};
  fake.route("/1/log", [&](test::Exchange& ex) {
    int n = calls++;
    if (n == 0) ex.respond(200, R"({"success":true,"url":"https://mclo.gs/abc123"})", {{"content-type", "application/json"}});
    else if (n == 1) ex.respond(200, R"({"success":false})", {{"content-type", "application/json"}});
    else ex.respond(500, "down");
  });
  Json args = {{"id", id}, {"fileName", "latest.log"}};
  auto got = run({executor("preview_share_log", args), window("share_log", args), window("share_log", args),
                  window("share_log", args)},
                 routing(fake));
  auto replies = got.replies();
  ASSERT_EQ(replies.size(), 4u) << got.err;
  const Json& preview = replies[0]["ok"];
  EXPECT_EQ(preview["lines"], 6);
  EXPECT_EQ(preview["masked"], (Json{{"ips", 1}, {"paths", 1}, {"secrets", 1}}));
  // The sample shows the lines that were masked, so its third entry is the password line, the
  // fifth of the log.
  ASSERT_EQ(preview["sample"].size(), 3u) << preview;
  EXPECT_NE(preview["sample"][2].get<std::string>().find("password=[REDACTED]"), std::string::npos);

  EXPECT_EQ(replies[1], (Json{{"ok", "https://mclo.gs/abc123"}}));
  EXPECT_EQ(replies[2], (Json{{"err", "mclo.gs가 거절했어요: 까닭을 알 수 없어요"}}));
  ASSERT_TRUE(replies[3].contains("err"));
  EXPECT_NE(replies[3]["err"].get<std::string>().find("500"), std::string::npos) << replies[3];

  auto requests = fake.requests();
  // Four commands but three requests: the preview sends nothing.
  ASSERT_EQ(requests.size(), 3u);
  const test::FakeRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.headers.at("host"), "api.mclo.gs");
  EXPECT_EQ(sent.headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(sent.headers.at("user-agent"), "Ostrivelkane (local Linux desktop app)");
  // The body is form-encoded: %5B10%3A00%3A00%5D is [10:00:00], the start of the log's first line.
  EXPECT_TRUE(sent.body.starts_with("content=%5B10%3A00%3A00%5D"));
  // The last entry covers an address whose dots were percent-encoded, which the plain form would
  // miss.
  for (const char* secret : {"hunter2", "alice", "203.0.113.7", "203%2E0"})
    EXPECT_EQ(sent.body.find(secret), std::string::npos) << secret;
  EXPECT_NE(sent.body.find("password%3D%5BREDACTED%5D"), std::string::npos);
}

TEST_F(LogsEndToEnd, CrashReportsNameTheirSuspects) {
  auto got = run({executor("list_crash_reports", {{"id", id}}), window("list_crash_reports", {{"id", "nobody"}})});
  auto replies = got.replies();
  ASSERT_EQ(replies.size(), 2u) << got.err;
  const Json& reports = replies[0]["ok"];
  ASSERT_EQ(reports.size(), 2u) << "the report that is not UTF-8 is left out: " << reports;
  EXPECT_EQ(reports[0]["fileName"], "crash-scored.txt");
  // Both gearworks jars come before powerlib, in step with the stack trace, where the gearworks
  // frame is the upper one.
  EXPECT_EQ(reports[0]["suspects"], (Json{"GearWorks-Addon.jar", "gearworks-1.0.jar", "powerlib-1.0.jar"}));
  // The description line contains the word Exception and stands above the NullPointerException
  // line, so it is the one reported.
  EXPECT_EQ(reports[0]["exception"], "Description: Exception in server tick loop");
  EXPECT_EQ(reports[1]["description"], "설명을 찾지 못했어요.");
  EXPECT_EQ(reports[1]["exception"], "java.lang.IllegalStateException: x");
  EXPECT_EQ(replies[1], (Json{{"err", "서버를 찾을 수 없어요."}}));
}

// The same server is diagnosed twice, with the live file and after its removal, so the two results
// differ by that file alone.
TEST_F(LogsEndToEnd, DiagnosesLagFromTheLiveState) {
  fs::path live = folder / "config" / "ostrivelkane";
  fs::create_directories(live);
  test::write_file(live / "live.json", fresh_live_json());
  auto with_live = run({executor("diagnose_lag", {{"id", id}})});
  fs::remove(live / "live.json");
  auto without = run({window("diagnose_lag", {{"id", id}})});

  ASSERT_EQ(with_live.replies().size(), 1u) << with_live.err;
  Json d = with_live.replies()[0]["ok"];
  EXPECT_EQ(d["hasLive"], true);
  EXPECT_EQ(d["lagging"], true);
  EXPECT_EQ(d["findings"][0]["kind"], "hotspot");
  EXPECT_EQ(d["findings"][0]["level"], "high");
  EXPECT_EQ(d["findings"][0]["value"], 300);
  // Hotspots are given in chunks of 16 blocks and reported by the middle block: -3 * 16 + 8 = -40.
  EXPECT_EQ(d["findings"][0]["x"], -40);

  ASSERT_EQ(without.replies().size(), 1u) << without.err;
  Json bare = without.replies()[0]["ok"];
  EXPECT_EQ(bare["hasLive"], false);
  // Without live data the value is null and not 0, which would read as a server standing still.
  EXPECT_TRUE(bare["tps"].is_null());
  ASSERT_TRUE(bare["spark"].is_object()) << bare;
  EXPECT_EQ(bare["spark"]["available"], false);
  EXPECT_TRUE(bare["spark"]["report"].is_null());
}

}  // namespace
}  // namespace ov
