// Logs, crash reports and the lag diagnosis of SSH and panel servers, whose
// files come through their place's InstanceFiles (in-memory stand-ins here),
// and the "server-lag" alert.
#include <gtest/gtest.h>
#include <zlib.h>

#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "files/fake_places.hpp"
#include "json/json.hpp"
#include "logs/crash_reports.hpp"
#include "logs/lag.hpp"
#include "logs/lag_watcher.hpp"
#include "logs/log_files.hpp"
#include "logs/log_sharing.hpp"
#include "logs/timeline.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::logs {
namespace {

using files::Place;

// zlib's gz calls used here work on files, so the bytes go through a scratch file and come back as
// a string. The scratch name is the same on each call and is overwritten, which is fine because
// the result is already in memory.
std::string gzip_of(const fs::path& scratch, const std::string& text) {
  fs::path file = scratch / "tmp.gz";
  gzFile gz = gzopen(file.c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  // Closing flushes what zlib still buffers and writes the gzip trailer, so the file may only be
  // read back after this.
  gzclose(gz);
  return test::read_file(file);
}

// Puts three servers in the app: "local" on the test's real folder, "ssh" and "panel" on in-memory
// folders. A test fills ssh_folder or panel_folder and then calls the log functions by server id;
// the provider registered for that place hands them a FakePlace over the matching folder.
class RemoteLogs : public test::ServerFolderTest {
 protected:
  test::FakeFolder ssh_folder, panel_folder;
  // The providers that were registered before SetUp. Registration takes no app and so outlives a
  // single test; without putting these back, later tests would reach the fakes of a destroyed
  // fixture.
  files::FilesProvider saved_ssh, saved_panel;

  void SetUp() override {
    ServerFolderTest::SetUp();
    ServerInstance local, ssh, panel;
    local.id = "local", local.name = "L", local.path = folder.string(), local.core = "Paper", local.version = "1.20.4";
    ssh.id = "ssh", ssh.name = "S", ssh.path = "/srv/mc", ssh.remoteHost = "host-1", ssh.core = "Fabric";
    // Far more memory than a usual machine has. If the diagnosis compared it with the memory of
    // the computer running the test, the ssh server would get a finding, and the diagnosis test
    // expects none.
    ssh.maxMemoryMib = 999999;
    panel.id = "panel", panel.name = "P", panel.path = "panel:abc", panel.panelHost = "panel-1", panel.core = "Paper";
    panel.version = "1.20.4";
    ASSERT_TRUE(test::add_instances({local, ssh, panel}));
    // Makes a provider for one place. The folder is captured by reference, so each request builds
    // its FakePlace from the folder as it is at that moment, including files a test adds after
    // SetUp. The folder must therefore live as long as the provider stays registered.
    auto fake = [](Place place, test::FakeFolder& f) {
      return [place, &f](App&, const ServerInstance&) -> Result<std::unique_ptr<files::InstanceFiles>> {
        return std::unique_ptr<files::InstanceFiles>(std::make_unique<test::FakePlace>(place, f));
      };
    };
    // provide_instance_files returns the provider it replaces, so registering and saving happen in
    // one step.
    saved_ssh = files::provide_instance_files(Place::Ssh, fake(Place::Ssh, ssh_folder));
    saved_panel = files::provide_instance_files(Place::Panel, fake(Place::Panel, panel_folder));
  }
  // Runs while the fake folders still exist as members, so no registered provider is left holding
  // a dangling reference to them.
  void TearDown() override {
    files::provide_instance_files(Place::Ssh, saved_ssh);
    files::provide_instance_files(Place::Panel, saved_panel);
    ServerFolderTest::TearDown();
  }
};

// Runs the same checks on both remote kinds with equal content, so a difference between the SSH
// and panel paths shows up under the id that caused it.
TEST_F(RemoteLogs, ListsAndReadsLogsOfEachPlace) {
  for (test::FakeFolder* f : {&ssh_folder, &panel_folder}) {
    f->folder("logs");
    // The line ends in CRLF, and the chat text expected below is plain "hello": the carriage
    // return must not reach the event.
    f->file("logs/latest.log", "[10:00:00] [Server thread/INFO]: <Steve> hello\r\n");
    f->file("logs/2024-01-15-1.log.gz", gzip_of(home(), "[09:00:00] [Server thread/INFO]: Alex joined the game\n"));
    f->file("logs/notes.txt", "");
    // A folder whose name looks like a log. Together with notes.txt it makes four entries, of
    // which two may be listed.
    f->folder("logs/old.log");
  }
  for (const char* id : {"ssh", "panel"}) {
    auto files = list_log_files(app, id);
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), 2u) << id << ": no folder, no .txt";
    // The size is taken from the row itself, because the gzip length depends on zlib; the name,
    // the time and the final flag are what this compares.
    EXPECT_EQ((*files)[0], (LogFile{"2024-01-15-1.log.gz", (*files)[0].sizeBytes, 1700000000, true}));

    auto chats = read_log_timeline(app, id, "latest.log", "채팅");
    ASSERT_TRUE(chats) << chats.error();
    EXPECT_EQ(*chats, (std::vector<TimelineEvent>{{"10:00:00", "채팅", "Steve", "hello"}}));
    auto joins = read_log_timeline(app, id, "2024-01-15-1.log.gz", "");
    ASSERT_TRUE(joins) << joins.error();
    ASSERT_EQ(joins->size(), 1u);
    EXPECT_EQ((*joins)[0].player, "Alex");

    // Each listed log gives one summary. The archive takes its day from the front of its name,
    // while latest.log is labelled as today.
    auto days = summarize_logs(app, id);
    ASSERT_TRUE(days) << days.error();
    ASSERT_EQ(days->size(), 2u);
    EXPECT_EQ((*days)[0].date, "2024-01-15");
    EXPECT_EQ((*days)[1].date, "오늘");

    // a missing log is an error, never an empty log that could be shared
    std::string missing = std::string(id) == "ssh" ? "로그 파일을 찾을 수 없어요."
                                                   : "/logs/gone.log을(를) 열 수 없어요: No such file";
    // The wording differs by place: SSH answers with the app's own message, the panel with a
    // message that carries the path. Reading and sharing must give the same error, so both are
    // checked against one string.
    EXPECT_EQ(read_log_lines(app, id, "gone.log", 10).error(), missing);
    EXPECT_EQ(share_log(app, id, "gone.log").error(), missing);
  }
  // A missing logs folder is a success with an empty list, whereas an unknown server id is an
  // error.
  EXPECT_TRUE(list_log_files(app, "local")->empty()) << "no logs folder";
  EXPECT_EQ(list_log_files(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

TEST_F(RemoteLogs, UnreachablePlacesListNothing) {
  // An empty provider stands for a place that can't be opened. TearDown still restores the right
  // one, since it uses what SetUp saved and not what is registered now.
  files::provide_instance_files(Place::Ssh, {});
  auto files = list_log_files(app, "ssh");
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->empty());
  auto reports = list_crash_reports(app, "ssh");
  ASSERT_TRUE(reports);
  EXPECT_TRUE(reports->empty());
  EXPECT_TRUE(summarize_logs(app, "ssh")->empty());
}

// One report passes and two are dropped: big.txt for its size and skip.log for its extension. The
// suspect is found by matching the package net.gearworks in the stack line with the jar name in
// mods.
TEST_F(RemoteLogs, CrashReportsOfARemoteServer) {
  ssh_folder.folder("crash-reports");
  ssh_folder.folder("mods");
  ssh_folder.file("mods/GearWorks-1.0.jar", "");
  // The byte E9 alone is not valid UTF-8. The description must come back with U+FFFD in its place,
  // the bytes EF BF BD, so that it can be sent on as valid text.
  ssh_folder.file("crash-reports/a.txt", "Description: caf\xe9\n\tat net.gearworks.core.Tick.run(Tick.java:1)\n");
  ssh_folder.file("crash-reports/big.txt", std::string(5 * 1024 * 1024, 'x'));
  ssh_folder.file("crash-reports/skip.log", "Description: no\n");
  auto reports = list_crash_reports(app, "ssh");
  ASSERT_TRUE(reports) << reports.error();
  ASSERT_EQ(reports->size(), 1u) << "the 5 MiB report is left out";
  EXPECT_EQ((*reports)[0].description, "caf\xef\xbf\xbd");
  EXPECT_EQ((*reports)[0].suspects, std::vector<std::string>{"GearWorks-1.0.jar"});
  EXPECT_EQ((*reports)[0].createdAt, 1700000000u);
}

TEST_F(RemoteLogs, DiagnosisOfRemoteServersLeavesHostFiguresOut) {
  panel_folder.folder("plugins");
  panel_folder.file("plugins/spark-1.10.jar", "");
  // A setting is there to be read, yet the findings must stay empty for this server, which has no
  // live figures.
  panel_folder.file("server.properties", "view-distance=16\n");
  auto panel = lag::diagnose_lag(app, "panel");
  ASSERT_TRUE(panel) << panel.error();
  EXPECT_FALSE(panel->hasLive);
  EXPECT_TRUE(panel->findings.empty());
  ASSERT_TRUE(panel->spark);
  EXPECT_TRUE(panel->spark->available) << "a spark jar in plugins";
  EXPECT_FALSE(panel->spark->bundled);

  auto ssh = lag::diagnose_lag(app, "ssh");
  ASSERT_TRUE(ssh) << ssh.error();
  EXPECT_TRUE(ssh->findings.empty()) << "no machine memory for a remote host";
  EXPECT_TRUE(ssh->spark->installable);

  // Reports are kept by server id, so this one must come back in the diagnosis of "local".
  app.measurements().spark.with([](auto& t) { t["local"] = SparkReport{"https://spark.lucko.me/x", 5}; });
  fs::create_directories(folder / "plugins");
  test::write_file(folder / "plugins" / "spark-paper.jar", "");
  test::write_file(folder / "plugins" / "spark-old.jar.disabled", "");
  auto local = lag::diagnose_lag(app, "local");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->spark, (SparkInfo{true, false, false, SparkReport{"https://spark.lucko.me/x", 5}}));
  EXPECT_EQ(lag::diagnose_lag(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

// Feeds the local server a live.json that yields four findings and listens for the event the app
// would send to its window. The subscription must exist before the alert is sent.
TEST_F(RemoteLogs, LagAlertGoesToTheWindowWithAtMostThreeFindings) {
  fs::create_directories(folder / "plugins" / "Ostrivelkane");
  std::string hotspots;
  // Builds the inside of a JSON array: each entry but the first is preceded by a comma.
  for (int i = 0; i < 5; ++i) hotspots += std::string(i ? "," : "") + R"({"x":0,"z":0,"count":100})";
  // The time stamp is the current time in milliseconds, so the figures are fresh when the
  // diagnosis reads them.
  test::write_file(folder / "plugins" / "Ostrivelkane" / "live.json",
                   R"({"at":)" + std::to_string(unix_time_millis()) + R"(,"tps":9.5,"entities":7000,"hotspots":[)" + hotspots + "],\"players\":[]}");
  std::vector<std::string> seen;
  app.events().subscribe([&](std::string_view event, std::string_view payload) {
    // The payload is only a view, so its text is copied into a string that can be read after the
    // callback returns.
    if (event == "server-lag") seen.emplace_back(payload);
  });
  lag::send_lag_alert(app, "local", 9.5);
  // Checked straight after the call, so the event must be delivered before send_lag_alert returns.
  ASSERT_EQ(seen.size(), 1u);
  json::Value payload = json::Value::parse(seen[0]);
  EXPECT_EQ(payload["serverId"], "local");
  EXPECT_EQ(payload["name"], "L");
  EXPECT_EQ(payload["tps"], 9.5);
  ASSERT_EQ(payload["findings"].size(), 3u) << "of four findings";
  EXPECT_EQ(payload["findings"][0]["kind"], "entities");
  EXPECT_EQ(payload["findings"][1]["kind"], "hotspot");

  seen.clear();
  lag::send_lag_alert(app, "nobody", 3.0);
  ASSERT_EQ(seen.size(), 1u) << "a failed diagnosis still alerts";
  // The list is still present as an empty array, so a receiver can loop over it without testing
  // for null.
  EXPECT_EQ(json::Value::parse(seen[0])["findings"], json::Value::array());
}

}  // namespace
}  // namespace ov::logs
