// Creating a server and downloading Java through the whole program, with
// the test tool's routing sending the publishers' hosts to a loopback fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cores/publisher_fakes.hpp"
#include "cores/upgrade_history.hpp"
#include "e2e/call_driver.hpp"
#include "servers/server_fixtures.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;

// Each test fills the fake publishers first, then runs the program as a separate process with
// routing() as its environment, and afterwards reads files and stored instances under the same
// home from its own process. A call made without routing() would not be sent to the fake.
class CoresEndToEnd : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(home());
    // The program gets the certificate as a path in its environment, so it has to be on disk
    // before the first call.
    test::write_file(home() / "ca.pem", test::test_pki().ca_pem);
  }
  // Only the test tool reads these; the application keeps its real hosts.
  std::vector<std::pair<std::string, std::string>> routing() {
    return {{"OSTRIVELKANE_CALL_CONNECT_TO", ":443:127.0.0.1:" + std::to_string(publishers.fake.tls_port())},
            {"OSTRIVELKANE_CALL_CA", (home() / "ca.pem").string()}};
  }
  // Folds neighbouring repeats only: resolving, downloading, downloading, complete becomes three
  // stages. A stage that comes back later is listed again, so a second download in the same run
  // would show up as a longer list.
  static std::vector<std::string> stages(const test::CallRun& run, const std::string& event) {
    std::vector<std::string> out;
    for (const Json& p : run.events(event))
      if (out.empty() || out.back() != p["stage"]) out.push_back(p["stage"]);
    return out;
  }

  // Googletest builds a new fixture object for each test, so the files offered and the requests
  // recorded belong to one test alone.
  test::Publishers publishers;
};

TEST_F(CoresEndToEnd, CreatingAPaperServerDownloadsItsCore) {
  std::string jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", jar);
  Json input = {{"name", "E2E Paper"}, {"core", "Paper"}, {"version", "1.21.4"}, {"coreBuild", ""},
                {"maxMemoryMib", 2048}, {"minMemoryMib", 0}, {"eulaAccepted", true}, {"operationId", "op-e2e"}};
  auto run = test::call(home() / "calls",
                        {test::window("create_instance", {{"input", input}}),
                         test::executor("list_core_versions", {{"core", "Velocity"}})},
                        std::chrono::seconds(60), routing());
  auto replies = run.replies();
  // Asserted rather than expected, since the lines below index replies; the program's error output
  // says why one is absent.
  ASSERT_EQ(replies.size(), 2u) << run.err;
  ASSERT_TRUE(replies[0].contains("ok")) << replies[0].dump();
  const Json& made = replies[0]["ok"];
  EXPECT_EQ(made["launchMode"], "jar");
  EXPECT_EQ(test::read_file(made["serverJar"].get<std::string>()), jar);
  EXPECT_EQ(stages(run, "server-download"), (std::vector<std::string>{"resolving", "downloading", "complete"}));
  // The second call pins that this core answers with an empty list under "ok" and not with an
  // error.
  EXPECT_EQ(replies[1], (Json{{"ok", Json::array()}}));
}

TEST_F(CoresEndToEnd, DownloadingJavaTwiceDownloadsOnce) {
  std::string archive = test::fake_jdk("21.0.5");
  // The digest is taken from the very bytes served below, so the answer and the archive agree. The
  // link names another host, yet registering its path is enough because routing brings that host
  // to the same fake.
  publishers.json("/v3/assets/latest/21/hotspot",
                  test::adoptium_answer("https://github.com/adoptium/jdk21.tar.gz", test::sha256_of(archive)));
  publishers.file("/adoptium/jdk21.tar.gz", archive);
  auto run = test::call(home() / "calls",
                        {test::window("download_java", {{"major", 21}}), test::window("download_java", {{"major", 21}})},
                        std::chrono::seconds(60), routing());
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 2u) << run.err;
  ASSERT_TRUE(replies[0].contains("ok")) << replies[0].dump();
  const Json& runtime = replies[0]["ok"];
  EXPECT_EQ(runtime["managed"], true);
  EXPECT_EQ(runtime["source"], "Drovank이 다운로드한 것");
  EXPECT_EQ(runtime["major"], 21);
  std::string program = runtime["path"];
  // Only the end of the path is compared, as its start depends on the test's home.
  EXPECT_TRUE(program.ends_with("/runtimes/temurin-21/jdk-21.0.5/bin/java")) << program;
  EXPECT_EQ(::access(program.c_str(), X_OK), 0) << "an executable bin/java";
  EXPECT_EQ(replies[1], replies[0]);
  EXPECT_EQ(stages(run, "java-download"), (std::vector<std::string>{"downloading", "extracting", "complete"}))
      << "the second call emits nothing";
  EXPECT_NE(publishers.fake.requests().front().query.find("os=linux"), std::string::npos);
}

TEST_F(CoresEndToEnd, AnUpgradeIsUndoneOnce) {
  fs::path folder = home() / "srv";
  std::string old_jar = test::paperclip_jar("1.21.1"), new_jar = test::paperclip_jar("1.21.4");
  test::add_server_with_jar("srv-e2e", folder, "Paper", "1.21.1", "server.jar", old_jar);
  publishers.paper("1.21.4", new_jar);
  // The calls run in this order within one program run: the history is read while the upgrade
  // still stands, the first rollback undoes it, and the second finds nothing left to put back.
  auto run = test::call(home() / "calls",
                        {test::window("upgrade_instance", {{"input", Json::array({"srv-e2e", "1.21.4", nullptr, true})}}),
                         test::executor("list_upgrade_history", {{"id", "srv-e2e"}}),
                         test::executor("rollback_last_upgrade", {{"id", "srv-e2e"}}),
                         test::window("rollback_last_upgrade", {{"id", "srv-e2e"}})},
                        std::chrono::seconds(60), routing());
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 4u) << run.err;
  ASSERT_TRUE(replies[0].contains("ok")) << replies[0].dump();
  EXPECT_EQ(replies[0]["ok"]["toVersion"], "1.21.4");
  EXPECT_EQ(replies[1]["ok"], Json::array({replies[0]["ok"]}));
  EXPECT_EQ(replies[2]["ok"], replies[0]["ok"]);
  // A rollback uses up the kept core but leaves the history entry listed, so the second one fails
  // on the absent jar and not on an empty history.
  EXPECT_EQ(replies[3], (Json{{"err", "이전 jar 파일을 찾을 수 없어요."}}));
  EXPECT_EQ(test::read_file(folder / "server.jar"), old_jar);
  EXPECT_EQ(find_instance("srv-e2e")->version, "1.21.1");
}

// kill -9 at each step of an upgrade and of its rollback, the core named
// server.jar or another name: the next start leaves the history, the server
// list and the core in place agreeing (an upgrade listed exactly when its
// core is in place, the version the core's), and nothing of the killed run
// beside them but the copy a listed upgrade keeps.
TEST_F(CoresEndToEnd, AnUpgradeOrRollbackKilledAtAnyStepIsMadeToAgreeAtTheNextStart) {
  const std::string old_jar = test::paperclip_jar("1.21.1"), new_jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", new_jar);
  struct Case {
    std::string job;
    int step;
    bool swapped;  // the incoming core had taken its name
    std::string core_name;
  };
  // Fourteen cases: two core names by five upgrade steps, and four rollback steps. Rollbacks need
  // just server.jar, because an upgrade leaves the core under that name whatever it was called
  // before.
  std::vector<Case> cases;
  for (const char* name : {"server.jar", "paper.jar"})
    for (int step = 1; step <= 5; ++step) cases.push_back({"upgrade", step, step >= 4, name});
  for (int step = 1; step <= 4; ++step) cases.push_back({"rollback", step, step >= 3, "server.jar"});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job + " killed at step " + std::to_string(c.step) + ", the core " + c.core_name);
    // A fresh id for each case keeps its folder, history and archive apart from those of the cases
    // before it.
    std::string id = "srv-kill-" + std::to_string(++n);
    fs::path folder = home() / id;
    test::add_server_with_jar(id, folder, "Paper", "1.21.1", c.core_name, old_jar);
    Json upgrade = test::window("upgrade_instance", {{"input", Json::array({id, "1.21.4", nullptr, true})}});
    // A rollback needs a finished upgrade to undo, so that one runs first, without the kill
    // variable.
    if (c.job == "rollback") {
      auto done = test::call(home() / "calls", {upgrade}, std::chrono::seconds(60), routing());
      ASSERT_TRUE(done.replies().at(0).contains("ok")) << done.replies().at(0).dump();
    }
    fs::path input = home() / (id + ".jsonl");
    Json killed_line = c.job == "upgrade" ? upgrade : test::window("rollback_last_upgrade", {{"id", id}});
    test::write_file(input, killed_line.dump() + "\n");
    // A copy for this one run, with a value such as "upgrade:3". The later starts call routing()
    // afresh and so are not killed.
    auto env = routing();
    env.emplace_back("OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", c.job + ":" + std::to_string(c.step));
    auto killed = test::run_program(
        {"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()}, std::chrono::seconds(60), env);
    ASSERT_FALSE(killed.status.success()) << killed.out << killed.err;
    ASSERT_EQ(killed.out.find("\"ok\""), std::string::npos) << "no reply: it died first";

    // the next start
    auto next = test::call(home() / "calls", {test::executor("list_upgrade_history", {{"id", id}})},
                           std::chrono::seconds(60), routing());
    // This start does the repair, so the folder, the stored server and the archive are looked at
    // only once it has ended.
    ASSERT_EQ(next.replies().size(), 1u) << next.err;
    // an upgrade's new core in place, or a rollback's old one
    bool newer = (c.job == "upgrade") == c.swapped;
    // An upgrade of paper.jar killed at step 2 has not swapped, so the old core is still
    // paper.jar; killed at step 4 it has, and the new one is server.jar. For a rollback it is the
    // reverse: at step 1 the newer core is still in place, at step 3 the old one is back.
    fs::path core = folder / (newer ? "server.jar" : c.job == "upgrade" ? c.core_name : "server.jar");
    EXPECT_EQ(test::read_file(core), newer ? new_jar : old_jar);
    // The exact list also rules out a leftover paper.jar beside the new server.jar.
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{core.filename().string()});
    ServerInstance stored = *find_instance(id);
    EXPECT_EQ(stored.version, newer ? "1.21.4" : "1.21.1");
    EXPECT_EQ(fs::path(stored.serverJar.value_or("")).filename(), core.filename());
    auto listed = cores::list_upgrade_history(id).value();
    EXPECT_EQ(next.replies()[0]["ok"].size(), listed.size());
    // True for every rollback case, since undoing an upgrade does not remove its entry.
    bool upgraded = c.job == "rollback" || c.swapped;
    // Has to stop the test on a mismatch, as listed[0] is read below.
    ASSERT_EQ(listed.size(), upgraded ? 1u : 0u);
    std::vector<std::string> archive = test::names_in(*cores::upgrade_archive_dir(id));
    if (c.job == "upgrade") {
      // listed: its kept core, the old one's bytes, for a rollback
      if (upgraded) {
        EXPECT_EQ(test::read_file(listed[0].previousJar), old_jar);
      }
      EXPECT_EQ(archive.size(), upgraded ? 1u : 0u) << testing::PrintToString(archive);
    } else {
      // undone: the kept core waits for another go; done: it is used, the newer one kept as rollback-
      EXPECT_EQ(fs::exists(listed[0].previousJar), !c.swapped);
      ASSERT_EQ(archive.size(), 1u) << testing::PrintToString(archive);
      EXPECT_TRUE(archive[0].starts_with(c.swapped ? "rollback-" : "previous-")) << archive[0];
    }
    // An upgrade completed by the repair must be as good as an ordinary one, so it is rolled back
    // for real. The old core then returns as server.jar, even where it began as paper.jar.
    if (c.job == "upgrade" && c.swapped) {
      auto back = test::call(home() / "calls", {test::window("rollback_last_upgrade", {{"id", id}})},
                             std::chrono::seconds(60), routing());
      ASSERT_TRUE(back.replies().at(0).contains("ok")) << back.replies().at(0).dump();
      EXPECT_EQ(test::read_file(folder / "server.jar"), old_jar);
      EXPECT_EQ(find_instance(id)->version, "1.21.1");
    }
  }
}

}  // namespace
}  // namespace ov
