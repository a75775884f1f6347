// The app killed (kill -9) at each step of a core upgrade of a server on an
// SSH host, and of its rollback: the next start asks the host which core it
// holds and leaves the history and the server list agreeing with it.
#include <gtest/gtest.h>

#include "cores/publisher_fakes.hpp"
#include "cores/upgrade_history.hpp"
#include "e2e/call_driver.hpp"
#include "ssh/archives.hpp"
#include "ssh/server_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::Json;

class KilledHostUpgrade : public test::RemoteServerTest {
 protected:
  void SetUp() override {
    RemoteServerTest::SetUp();
    test::write_file(home() / "ca.pem", test::test_pki().ca_pem);
  }
  std::vector<std::pair<std::string, std::string>> routing() {
    return {{"OSTRIVELKANE_CALL_CONNECT_TO", ":443:127.0.0.1:" + std::to_string(publishers.fake.tls_port())},
            {"OSTRIVELKANE_CALL_CA", (home() / "ca.pem").string()}};
  }
  test::Publishers publishers;
};

// kill -9 at each step of an upgrade and of its rollback: the next start
// leaves the history, the server list and the host's core agreeing (an
// upgrade listed exactly when its core went in, the version and build the
// core's), and beside the server's backups only the copy that the state
// reached keeps: the old core while the upgrade stands, the newer one once
// it is rolled back.
TEST_F(KilledHostUpgrade, TheNextStartMakesTheListsAgreeWithTheHostsCore) {
  const std::string old_jar = test::paperclip_jar("1.21.1"), new_jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", new_jar);
  fs::path backups = remote_backup_folder(srv.string());
  struct Case {
    std::string job;
    int step;
    bool swapped;  // the incoming core had taken its name
  };
  std::vector<Case> cases;
  for (int step = 1; step <= 5; ++step) cases.push_back({"ssh-upgrade", step, step >= 4});
  for (int step = 1; step <= 4; ++step) cases.push_back({"ssh-rollback", step, step >= 3});
  const Json upgrade = test::window("upgrade_instance", {{"input", Json::array({id, "1.21.4", nullptr, true})}});
  const Json rollback = test::window("rollback_last_upgrade", {{"id", id}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job + " killed at step " + std::to_string(c.step));
    const bool rolling_back = c.job == "ssh-rollback";
    fs::remove_all(backups);
    test::write_file(srv / "paper.jar", old_jar);
    ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
      list.clear();
      ServerInstance there;
      there.id = id, there.name = "There", there.path = srv.string(), there.remoteHost = "h1";
      there.core = "Paper", there.version = "1.21.1", there.serverJar = "paper.jar";
      list.push_back(there);
      return {};
    }));
    ASSERT_TRUE(cores::change_upgrade_history([](cores::UpgradeHistory& h) { h.entries.clear(); }));
    if (rolling_back) {
      auto done = test::call(home() / "calls", {upgrade}, std::chrono::seconds(60), routing());
      ASSERT_TRUE(done.replies().at(0).contains("ok")) << done.replies().at(0).dump();
      ASSERT_EQ(test::read_file(srv / "paper.jar"), new_jar);
    }
    const std::string upgraded_build = find_instance(id)->coreBuild;

    fs::path input = home() / "killed.jsonl";
    test::write_file(input, (rolling_back ? rollback : upgrade).dump() + "\n");
    auto env = routing();
    env.emplace_back("OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", c.job + ":" + std::to_string(c.step));
    auto killed = test::run_program(
        {"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()}, std::chrono::seconds(60), env);
    ASSERT_FALSE(killed.status.success()) << killed.out << killed.err;
    ASSERT_EQ(killed.out.find("\"ok\""), std::string::npos) << "no reply: it died first";

    auto next = test::call(home() / "calls", {test::executor("list_instances")}, std::chrono::seconds(60), routing());
    ASSERT_EQ(next.replies().size(), 1u) << next.err;
    // the newer core in place: an upgrade's done, or a rollback's not done
    const bool newer = rolling_back != c.swapped;
    EXPECT_EQ(test::read_file(srv / "paper.jar"), newer ? new_jar : old_jar);
    ServerInstance stored = *find_instance(id);
    EXPECT_EQ(stored.version, newer ? "1.21.4" : "1.21.1");
    EXPECT_EQ(stored.serverJar, "paper.jar");
    if (rolling_back) {
      EXPECT_EQ(stored.coreBuild, c.swapped ? "" : upgraded_build);
    }
    auto listed = cores::list_upgrade_history(id).value();
    // a rollback leaves its upgrade listed
    const bool upgraded = rolling_back || c.swapped;
    ASSERT_EQ(listed.size(), upgraded ? 1u : 0u);
    std::vector<std::string> kept;
    if (fs::exists(backups))
      for (const auto& e : fs::directory_iterator(backups)) kept.push_back(e.path().filename().string());
    if (!upgraded) {
      EXPECT_TRUE(kept.empty()) << "the copy of an upgrade that never happened goes: " << testing::PrintToString(kept);
    } else {
      ASSERT_EQ(kept.size(), 1u) << testing::PrintToString(kept);
      // standing, the old core kept for a rollback; rolled back, the newer one kept beside
      EXPECT_TRUE(kept[0].starts_with(newer ? "previous-" : "rollback-")) << kept[0];
      EXPECT_EQ(test::read_file(backups / kept[0]), newer ? old_jar : new_jar);
      EXPECT_EQ(fs::exists(listed[0].previousJar), newer);
    }
    EXPECT_FALSE(fs::exists(app_dir() / "server-data" / id / "upgrade" / "swap.json"));
    if (newer) {
      // a rollback of what stands works now
      auto back = test::call(home() / "calls", {rollback}, std::chrono::seconds(60), routing());
      ASSERT_TRUE(back.replies().at(0).contains("ok")) << back.replies().at(0).dump();
      EXPECT_EQ(test::read_file(srv / "paper.jar"), old_jar);
      EXPECT_EQ(find_instance(id)->version, "1.21.1");
    }
  }
}

}  // namespace
}  // namespace ov
