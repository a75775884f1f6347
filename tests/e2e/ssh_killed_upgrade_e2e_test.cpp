// The app killed (kill -9) at each step of a core upgrade of a server on an
// SSH host: the next start asks the host which core it holds and leaves the
// history and the server list agreeing with it.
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

TEST_F(KilledHostUpgrade, TheNextStartMakesTheListsAgreeWithTheHostsCore) {
  const std::string old_jar = test::paperclip_jar("1.21.1"), new_jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", new_jar);
  fs::path backups = remote_backup_folder(srv.string());
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    bool swapped = step >= 4;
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

    fs::path input = home() / "upgrade.jsonl";
    test::write_file(input,
                     test::window("upgrade_instance", {{"input", Json::array({id, "1.21.4", nullptr, true})}}).dump() + "\n");
    auto env = routing();
    env.emplace_back("OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "ssh-upgrade:" + std::to_string(step));
    auto killed = test::run_program(
        {"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()}, std::chrono::seconds(60), env);
    ASSERT_FALSE(killed.status.success()) << killed.out << killed.err;
    ASSERT_EQ(killed.out.find("\"ok\""), std::string::npos) << "no reply: it died first";

    auto next = test::call(home() / "calls", {test::executor("list_instances")}, std::chrono::seconds(60), routing());
    ASSERT_EQ(next.replies().size(), 1u) << next.err;
    EXPECT_EQ(test::read_file(srv / "paper.jar"), swapped ? new_jar : old_jar);
    EXPECT_EQ(find_instance(id)->version, swapped ? "1.21.4" : "1.21.1");
    EXPECT_EQ(find_instance(id)->serverJar, "paper.jar");
    auto listed = cores::list_upgrade_history(id).value();
    ASSERT_EQ(listed.size(), swapped ? 1u : 0u);
    std::vector<std::string> kept;
    if (fs::exists(backups))
      for (const auto& e : fs::directory_iterator(backups)) kept.push_back(e.path().filename().string());
    if (swapped) {
      EXPECT_EQ(test::read_file(listed[0].previousJar), old_jar);
      EXPECT_EQ(kept.size(), 1u) << testing::PrintToString(kept);
    } else {
      EXPECT_TRUE(kept.empty()) << "the copy of an upgrade that never happened goes: " << testing::PrintToString(kept);
    }
    EXPECT_FALSE(fs::exists(app_dir() / "server-data" / id / "upgrade" / "swap.json"));
  }
}

}  // namespace
}  // namespace ov
