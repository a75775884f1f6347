// The app killed (kill -9) at each step of a core upgrade of a server on an
// SSH host, and of its rollback: the next start asks the host which core it
// holds and leaves the history and the server list agreeing with it.
#include <gtest/gtest.h>

#include "cores/publisher_fakes.hpp"
#include "core/messages.hpp"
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
  // The server on 1.21.1 with `old_jar` as paper.jar, no history and no
  // kept copies; upgraded to 1.21.4 (`new_jar`) when one is given.
  void fresh_server(const std::string& old_jar, const std::string& new_jar) {
    fs::remove_all(remote_backup_folder(srv.string()));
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
    if (new_jar.empty()) return;
    auto done = test::call(home() / "calls", {upgrade()}, std::chrono::seconds(60), routing());
    ASSERT_TRUE(done.replies().at(0).contains("ok")) << done.replies().at(0).dump();
    ASSERT_EQ(test::read_file(srv / "paper.jar"), new_jar);
  }
  Json upgrade() const { return test::window("upgrade_instance", {{"input", Json::array({id, "1.21.4", nullptr, true})}}); }
  Json rollback() const { return test::window("rollback_last_upgrade", {{"id", id}}); }
  // The names beside the server's backups on the host.
  std::vector<std::string> kept_on_host() const {
    std::vector<std::string> kept;
    fs::path backups = remote_backup_folder(srv.string());
    if (fs::exists(backups))
      for (const auto& e : fs::directory_iterator(backups)) kept.push_back(e.path().filename().string());
    return kept;
  }
  fs::path journal() const { return app_dir() / "server-data" / id / "upgrade" / "swap.json"; }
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
  const Json upgrade = this->upgrade(), rollback = this->rollback();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job + " killed at step " + std::to_string(c.step));
    const bool rolling_back = c.job == "ssh-rollback";
    ASSERT_NO_FATAL_FAILURE(fresh_server(old_jar, rolling_back ? new_jar : ""));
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
    std::vector<std::string> kept = kept_on_host();
    if (!upgraded) {
      EXPECT_TRUE(kept.empty()) << "the copy of an upgrade that never happened goes: " << testing::PrintToString(kept);
    } else {
      ASSERT_EQ(kept.size(), 1u) << testing::PrintToString(kept);
      // standing, the old core kept for a rollback; rolled back, the newer one kept beside
      EXPECT_TRUE(kept[0].starts_with(newer ? "previous-" : "rollback-")) << kept[0];
      EXPECT_EQ(test::read_file(backups / kept[0]), newer ? old_jar : new_jar);
      EXPECT_EQ(fs::exists(listed[0].previousJar), newer);
    }
    EXPECT_FALSE(fs::exists(journal()));
    if (newer) {
      // a rollback of what stands works now
      auto back = test::call(home() / "calls", {rollback}, std::chrono::seconds(60), routing());
      ASSERT_TRUE(back.replies().at(0).contains("ok")) << back.replies().at(0).dump();
      EXPECT_EQ(test::read_file(srv / "paper.jar"), old_jar);
      EXPECT_EQ(find_instance(id)->version, "1.21.1");
    }
  }
}

// The connection cut (the session's sshd killed) right after the host's mv
// put the incoming core in place, before its answer came, in an upgrade and
// in a rollback: where the host can be asked again at once the call settles
// by what the host holds; where it cannot, the call says so and keeps its
// journal, and the next start makes the history, the server list and the
// host's core agree.
TEST_F(KilledHostUpgrade, AConnectionCutAtTheSwapIsSettledByWhatTheHostHolds) {
  const std::string old_jar = test::paperclip_jar("1.21.1"), new_jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", new_jar);
  // the sessions' mv cuts its own connection once armed, after moving onto
  // paper.jar; their sh refuses to run while the host is "unreachable"
  fs::path bin = sshd.dir() / "cut-bin", cut = sshd.dir() / "cut", refuse_next = sshd.dir() / "refuse-next",
           refuse = sshd.dir() / "refuse";
  sshd.login_path = bin.string() + ":/usr/bin:/bin";
  sshd.start('A');
  // written once the daemon runs: the mv stops at the listener it has now
  test::write_file(bin / "mv", "#!/bin/sh\n/bin/mv \"$@\"; s=$?\nfor last; do :; done\n"
                               "case $last in */paper.jar) if [ -e '" + cut.string() + "' ]; then rm -f '" + cut.string() +
                               "'\n[ -e '" + refuse_next.string() + "' ] && : > '" + refuse.string() + "'\n"
                               "p=$$; while [ \"$p\" -gt 1 ] && [ \"$p\" != " + std::to_string(sshd.pid()) + " ]; do\n"
                               "  q=$(sed 's/.*) //' /proc/$p/stat | cut -d' ' -f2)\n"
                               "  [ \"$(cat /proc/$p/comm)\" = sshd ] && kill -9 $p\n  p=$q\ndone; fi ;; esac\nexit $s\n");
  test::write_file(bin / "sh", "#!/bin/sh\n[ -e '" + refuse.string() + "' ] && exit 1\nexec /bin/sh \"$@\"\n");
  for (const char* tool : {"mv", "sh"}) fs::permissions(bin / tool, fs::perms::owner_all);

  for (bool rolling_back : {false, true}) {
    for (bool reachable : {true, false}) {
      SCOPED_TRACE(std::string(rolling_back ? "rollback" : "upgrade") + (reachable ? ", host reachable again" : ", host unreachable"));
      fs::remove(refuse);
      ASSERT_NO_FATAL_FAILURE(fresh_server(old_jar, rolling_back ? new_jar : ""));
      test::write_file(cut, "");
      if (reachable) fs::remove(refuse_next);
      else test::write_file(refuse_next, "");
      auto cut_short = test::call(home() / "calls", {rolling_back ? rollback() : upgrade()}, std::chrono::seconds(60), routing());
      ASSERT_EQ(cut_short.replies().size(), 1u) << cut_short.err;
      EXPECT_FALSE(fs::exists(cut)) << "the connection was cut at the swap";
      const Json reply = cut_short.replies().at(0);
      // the move ran: the incoming core is in place
      EXPECT_EQ(test::read_file(srv / "paper.jar"), rolling_back ? old_jar : new_jar);
      if (reachable) {
        EXPECT_TRUE(reply.contains("ok")) << reply.dump();
        EXPECT_FALSE(fs::exists(journal()));
      } else {
        ASSERT_TRUE(reply.contains("err")) << reply.dump();
        EXPECT_NE(reply["err"].get<std::string>().find(msg::kSwapAskedAtNextStart), std::string::npos) << reply.dump();
        EXPECT_TRUE(fs::exists(journal())) << "kept for the next start";
        fs::remove(refuse);
        auto next = test::call(home() / "calls", {test::executor("list_instances")}, std::chrono::seconds(60), routing());
        ASSERT_EQ(next.replies().size(), 1u) << next.err;
        EXPECT_FALSE(fs::exists(journal())) << "settled at the next start";
      }
      ServerInstance stored = *find_instance(id);
      EXPECT_EQ(stored.version, rolling_back ? "1.21.1" : "1.21.4");
      auto listed = cores::list_upgrade_history(id).value();
      ASSERT_EQ(listed.size(), 1u) << "the upgrade listed; a rollback leaves it so";
      std::vector<std::string> kept = kept_on_host();
      ASSERT_EQ(kept.size(), 1u) << testing::PrintToString(kept);
      EXPECT_TRUE(kept[0].starts_with(rolling_back ? "rollback-" : "previous-")) << kept[0];
      EXPECT_EQ(test::read_file(fs::path(remote_backup_folder(srv.string())) / kept[0]), rolling_back ? new_jar : old_jar);
      EXPECT_EQ(fs::exists(listed[0].previousJar), !rolling_back);
    }
  }
}

}  // namespace
}  // namespace ov
