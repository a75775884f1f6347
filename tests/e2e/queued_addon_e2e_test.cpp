// A queued add-on whose Start is killed (kill -9, through
// build/ostrivelkane-call) right after the new jar took its name in
// plugins/ and before the queue was written again: the next Start finds it
// in place and applies it no second time, says it once, and the one
// rollback entry is the jar it replaced, never the jar in place.
#include <gtest/gtest.h>

#include "addons/pending_queue.hpp"
#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "support/noise.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Json;
using test::read_file;
using test::wait_for;
using test::window;

class KilledQueue : public test::TempHomeTest {
 protected:
  std::vector<fs::path> folders;
  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
};

TEST_F(KilledQueue, AnInstallThatTookItsNameIsNeverAppliedTwice) {
  ServerInstance s = test::local_server(home() / "servers", "s1", "boot\ndone\n");
  folders.push_back(s.path);
  test::register_servers({s});
  fs::path plugins = fs::path(s.path) / "plugins";
  fs::path restore = app_dir() / "server-data" / "s1" / "restore" / "addons";
  const std::string v1 = test::noise(200 * 1024, 1), v2 = test::noise(300 * 1024, 2);
  test::write_file(plugins / "Essentials.jar", v1);
  test::write_file(home() / "picked" / "Essentials.jar", v2);
  Waiting entry{"1-0", "Essentials.jar", "Essentials.jar", "Essentials", "2.20", "2.21", "", 1,
                std::string(kAddedByHand)};
  ASSERT_TRUE(addons::stage_pending_file(*addons::pending_dir("s1"), entry, home() / "picked" / "Essentials.jar"));

  // the copy named in plugins/ (made whole, then named: the second step), the queue not written yet
  fs::path input = home() / "kill-input.jsonl";
  test::write_file(input, window("start_instance", {{"id", "s1"}}).dump() + "\n");
  auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                  60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "whole:2"}});
  EXPECT_FALSE(killed.status.success());
  EXPECT_EQ(killed.out.find("\"ok\""), std::string::npos) << "no reply: it died first";
  ASSERT_EQ(read_file(plugins / "Essentials.jar"), v2) << "the kill came after the naming";
  ASSERT_EQ(addons::load_pending_queue(*addons::pending_dir("s1"))->size(), 1u) << "and before the queue's rewrite";
  const std::vector<std::string> kept = test::names_in(restore);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(restore / kept[0]), v1);

  auto next = test::call(home() / "calls", {window("start_instance", {{"id", "s1"}}),
                                            wait_for("log:batch", "Done (", 5000),
                                            window("stop_instance", {{"id", "s1"}}),
                                            wait_for("server-status", R"("status":"stopped")", 10000)});
  ASSERT_TRUE(next.replies().at(0).contains("ok")) << next.replies().at(0);
  std::vector<std::string> alerts;
  for (const Json& alert : next.events("server-alert")) alerts.push_back(alert["message"]);
  EXPECT_EQ(alerts, std::vector<std::string>{"대기하던 업데이트 1개를 적용했어요: Essentials"});
  EXPECT_EQ(read_file(plugins / "Essentials.jar"), v2);
  EXPECT_EQ(test::names_in(plugins), std::vector<std::string>{"Essentials.jar"});
  EXPECT_TRUE(addons::load_pending_queue(*addons::pending_dir("s1"))->empty());
  EXPECT_EQ(test::names_in(restore), kept) << "one rollback entry, the jar it replaced, never the jar in place";
  EXPECT_EQ(read_file(restore / kept[0]), v1);
  int applied = 0;
  for (const std::string& line : test::audit_of("s1")) applied += line.starts_with("대기하던 업데이트 적용|");
  EXPECT_EQ(applied, 1);
}

}  // namespace
}  // namespace ov
