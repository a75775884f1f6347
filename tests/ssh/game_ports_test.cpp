// The port of a server on a real sshd as the list and the ping take it: the
// one its host's server.properties names, changed there by hand, and the one
// a running server listens on while its file names another; and the stamp an
// open tab asks for to learn that the host's files changed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "backups/ssh_backup.hpp"
#include "console/rcon_and_ping.hpp"
#include "files/change_stamp.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_view.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/server_fixture.hpp"
#include "support/ports.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

class RemotePortsTest : public test::RemoteServerTest {
 protected:
  void SetUp() override {
    RemoteServerTest::SetUp();
    fs::create_directories(sshd.dir() / "jdk" / "bin");
    fs::copy_file(test::fake_java_path(), sshd.dir() / "jdk" / "bin" / "java");
    test::write_file(srv / "fake-scenario.txt", "lifetime 60\nplayers 3 20\nping\nboot\ndone\n");
  }
  void file_port(uint16_t port) {
    test::write_file(srv / "server.properties", "motd=hi\nserver-port=" + std::to_string(port) + "\n");
  }
  std::optional<InstanceView> listed() {
    auto list = list_instances(app);
    if (!list) return std::nullopt;
    for (InstanceView& view : *list)
      if (view.instance.id == id) return view;
    return std::nullopt;
  }
  // Asks the list as a window does, until the server shows `port` (and `next`).
  bool shows(uint16_t port, std::optional<uint16_t> next, std::string_view status) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      auto view = listed();
      if (view && view->instance.port == port && view->nextPort == next && view->status == status) return true;
      std::this_thread::sleep_for(100ms);
    }
    auto view = listed();
    ADD_FAILURE() << "shows " << (view ? view->instance.port : 0) << " next "
                  << (view && view->nextPort ? *view->nextPort : 0) << " " << (view ? view->status : "");
    return false;
  }
};

TEST_F(RemotePortsTest, TheListFollowsTheHostsFileAndARunningServerKeepsThePortItListensOn) {
  const uint16_t imported = test::closed_port(), first = test::closed_port(), next = test::closed_port();
  file_port(imported);
  ServerInstance s;
  s.id = id, s.name = "Remote", s.path = srv.string(), s.remoteHost = "h1", s.port = imported;
  s.core = "Paper", s.version = "1.21.1", s.maxMemoryMib = 256;
  s.javaPath = (sshd.dir() / "jdk" / "bin" / "java").string();
  ASSERT_TRUE(test::add_instances({s}));
  start_ssh_watcher(app);
  ASSERT_TRUE(shows(imported, std::nullopt, "stopped"));

  // changed by hand on the host, maybe within the second of the last read
  file_port(first);
  ASSERT_TRUE(shows(first, std::nullopt, "stopped"));

  ASSERT_TRUE(start_instance(app, Road::Window, id));
  ASSERT_TRUE(shows(first, std::nullopt, "running"));
  Result<PingSnapshot> ping = fail("none");
  for (auto until = std::chrono::steady_clock::now() + 30s; !ping && std::chrono::steady_clock::now() < until;) {
    ping = console::get_server_ping(app, id);
    if (!ping) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(ping) << ping.error();

  // the file names another port while it runs: that is its next start's, and
  // the ping still reaches it where it listens
  file_port(next);
  ASSERT_TRUE(shows(first, next, "running"));
  ping = console::get_server_ping(app, id);
  ASSERT_TRUE(ping) << ping.error();
  EXPECT_EQ(ping->online, 3u);

  ASSERT_TRUE(stop_instance(app, id));
  EXPECT_TRUE(shows(next, std::nullopt, "stopped"));
}

TEST_F(RemotePortsTest, AnOpenTabsStampFollowsTheHostsFilesChangedByHand) {
  file_port(test::closed_port());
  ServerInstance s;
  s.id = id, s.name = "Remote", s.path = srv.string(), s.remoteHost = "h1";
  ASSERT_TRUE(test::add_instances({s}));
  auto stamp = [&](const std::string& what, std::optional<std::string> path = std::nullopt) {
    auto got = files::server_change_stamp(app, id, what, std::move(path));
    return got ? *got : "error " + got.error();
  };
  const std::string folder = stamp("files"), settings = stamp("properties"), backups = stamp("backups");
  for (const std::string& first : {folder, settings, backups}) ASSERT_FALSE(first.starts_with("error")) << first;
  EXPECT_EQ(backups, "0 absent");
  EXPECT_EQ(stamp("files"), folder) << "asked again with nothing changed";
  // SFTP gives a host's file times in whole seconds: a change in the second
  // of the last one keeps the stamp (the tab reads once more a round after a
  // change for that), so this one comes in the next
  std::this_thread::sleep_for(1100ms);
  fs::create_directory(srv / "by-hand");
  EXPECT_NE(stamp("files"), folder);
  test::write_file(srv / "server.properties", "motd=changed by hand, longer\n");
  EXPECT_NE(stamp("properties"), settings);
  auto made = create_ssh_backup(app, *find_instance(id), "손으로");
  ASSERT_TRUE(made) << made.error();
  EXPECT_NE(stamp("backups"), backups);
  EXPECT_EQ(stamp("files", "../outside"), "error 서버 폴더 밖은 만질 수 없어요.");
}

}  // namespace
}  // namespace ov
