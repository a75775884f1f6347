// The call tool's standard output carries JSON lines only, also when the
// application prints its start lines (the web server left on); a line with an
// id runs beside the lines after it, as the window runs its calls.
#include <gtest/gtest.h>

#include "e2e/call_driver.hpp"
#include "ssh/sshd_fixture.hpp"
#include "tools/fake_server_process.hpp"

namespace ov {
namespace {

// Each test prepares files under a temporary home, runs the call tool once through test::call, and
// checks the parsed replies and events. The first test looks at what reaches each output stream;
// the second starts an SFTP copy to a local sshd and stops it midway. Replies are checked in the
// order they were printed, which for lines with an id can differ from the input order.
class CallTool : public test::TempHomeTest {};

TEST_F(CallTool, StartLinesGoToStandardErrorWithTheWebPanelOn) {
  test::write_file(app_dir() / "settings.json",
                   R"({"webPanel": true, "webPanelPort": )" + std::to_string(test::closed_port()) + "}");
  auto run = test::call(home() / "calls", {test::window("app_version")});
  // call() itself fails on a line that does not parse and leaves it out, so this count catches
  // surplus JSON such as an event.
  ASSERT_EQ(run.lines.size(), 1u) << "every line of standard output is JSON, and only the reply is there";
  EXPECT_EQ(run.lines[0], (test::Json{{"ok", OV_VERSION}}));
  EXPECT_NE(run.err.find("[web] http://127.0.0.1:"), std::string::npos) << run.err;
}

TEST_F(CallTool, ALineWithAnIdRunsWhileTheNextOnesAreReadSoACancelReachesARunningTransfer) {
  test::Sshd sshd;
  namespace fs = std::filesystem;
  fs::path outbox = home() / "outbox";
  fs::create_directories(outbox);
  // sparse: a long transfer without a gigabyte on the disk
  test::write_file(outbox / "big.bin", "");
  // resize_file needs an existing file, hence the empty write before it. At 1 GiB the copy should
  // still be running when the cancel is read.
  fs::resize_file(outbox / "big.bin", 1LL << 30);
  fs::path drop = sshd.home() / "drop";
  fs::create_directories(drop);
  test::Json host = {{"id", "h"}, {"name", "loopback"}, {"address", "127.0.0.1"}, {"port", sshd.port()},
                     {"username", test::Sshd::user()}, {"auth", "key"},
                     {"keyPath", sshd.key(test::Sshd::ClientKey::Ed25519).string()},
                     {"fingerprint", sshd.fingerprint('A')}, {"root", ""}};
  test::Json send = test::window("sftp_transfer", {{"job", "j1"}, {"from", {{"kind", "local"}}}, {"fromDir", outbox.string()},
                                                   {"names", {"big.bin"}}, {"to", {{"kind", "ssh"}, {"host_id", "h"}}},
                                                   {"toDir", drop.string()}});
  send["id"] = "send";
  test::Json cancel = test::window("sftp_cancel", {{"job", "j1"}});
  cancel["id"] = 7;
  // The host is saved first because the transfer names it by its id "h". The wait has no id, so it
  // holds the cancel back until a running event appears.
  auto run = test::call(home() / "calls", {test::window("save_ssh_host", {{"host", host}, {"secret", nullptr}}), send,
                                           test::wait_for("sftp-progress", R"("stage":"running")", 30000), cancel});
  std::vector<test::Json> replies = run.replies();
  ASSERT_EQ(replies.size(), 4u) << run.err;
  EXPECT_EQ(replies[0], (test::Json{{"ok", nullptr}}));
  EXPECT_EQ(replies[1], (test::Json{{"ok", true}})) << "the wait saw the transfer running";
  // The cancel was sent last but answers before the transfer, whose reply comes once it has
  // stopped.
  EXPECT_EQ(replies[2], (test::Json{{"id", 7}, {"ok", nullptr}}));
  ASSERT_EQ(replies[3]["id"], "send") << replies[3];
  EXPECT_EQ(replies[3]["ok"]["cancelled"], true) << replies[3];
  EXPECT_EQ(replies[3]["ok"]["sent"], 0) << replies[3];
  EXPECT_FALSE(fs::exists(drop / "big.bin"));
  EXPECT_EQ(run.events("sftp-progress").back()["stage"], "cancelled");
}

}  // namespace
}  // namespace ov
