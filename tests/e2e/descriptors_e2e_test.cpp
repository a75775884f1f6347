// What a local server inherits from the back end: nothing but its three
// standard streams. So the web panel's port is free once the panel is off,
// even while a server started under it runs, and a back end started again
// after a crash opens its panel on the same port.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "power/local_servers.hpp"
#include "servers/precheck.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Json;
using test::window;

// The descriptors of a process beyond its standard streams, as "NUMBER ->
// TARGET", all of them or only those without close-on-exec.
std::vector<std::string> descriptors(pid_t pid, bool inheritable_only) {
  std::vector<std::string> out;
  fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    std::string number = entry.path().filename().string();
    if (std::stoi(number) <= 2) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + number);
    std::string key, flags;
    while (info >> key && key != "flags:") info.ignore(1 << 10, '\n');
    info >> flags;
    if (flags.empty()) continue;  // closed meanwhile
    if (!inheritable_only || (std::stoul(flags, nullptr, 8) & 02000000) == 0)
      out.push_back(number + " -> " + fs::read_symlink(entry.path(), ec).string());
  }
  return out;
}

class Descriptors : public test::TempHomeTest {
 protected:
  void TearDown() override {
    test::end_fake_groups({server.path});
    TempHomeTest::TearDown();
  }
  static bool ok(const Json& reply) { return reply.is_object() && reply.contains("ok"); }
  static bool alive(pid_t pid) {
    for (const auto& p : platform::list_processes())
      if (p.pid == pid) return !p.ended;
    return false;
  }
  ServerInstance server;
};

TEST_F(Descriptors, AServerHoldsNoneOfTheBackEndsAndThePanelPortComesBack) {
  server = test::local_server(home() / "servers", "kept", "boot\ndone\n");
  test::register_servers({server});
  uint16_t panel = test::free_game_port();
  Json on = window("set_web_panel", {{"on", true}, {"port", panel}});
  Json off = window("set_web_panel", {{"on", false}, {"port", panel}});

  pid_t java = 0;
  {
    test::LiveCall backend;
    ASSERT_TRUE(ok(backend.run(on))) << backend.errors();
    ASSERT_TRUE(ok(backend.run(window("start_instance", {{"id", "kept"}})))) << backend.errors();
    ASSERT_TRUE(backend.saw("server-status", R"("status":"running")", 15s));
    auto pid = test::wait_for_file_line(fs::path(server.path) / "fake-java-pid.txt", 15s);
    ASSERT_TRUE(pid);
    java = std::stoi(*pid);
    EXPECT_EQ(test::read_file(fs::path(server.path) / "fake-java-fds.txt"), "0 1 2\n");

    // What the back end holds is close-on-exec from the start, the panel's
    // listening socket and a connection to it included.
    // a socket that was not there before: the back end's own files come
    // and go meanwhile, so a count could stay the same
    const std::vector<std::string> held = descriptors(backend.pid(), false);
    test::Client browser(panel);
    ASSERT_TRUE(browser.connected());
    EXPECT_TRUE(test::eventually([&] {
      return std::ranges::any_of(descriptors(backend.pid(), false), [&](const std::string& fd) {
        return fd.find("-> socket:") != std::string::npos && std::ranges::find(held, fd) == held.end();
      });
    }, 15s)) << "the connection is accepted";
    EXPECT_EQ(descriptors(backend.pid(), true), std::vector<std::string>{});
    browser.close();

    ASSERT_TRUE(ok(backend.run(off)));
    EXPECT_TRUE(test::eventually([&] { return port_is_free(panel); }, 15s)) << "the server holds the panel's port";
    EXPECT_TRUE(alive(java));
    ASSERT_TRUE(ok(backend.run(on))) << "the panel opens again on its port";
    backend.kill();
  }
  ASSERT_TRUE(alive(java)) << "a crash of the back end leaves its servers running";
  EXPECT_TRUE(test::eventually([&] { return port_is_free(panel); }, 15s));
  test::LiveCall again;
  Json reopened = again.run(on);
  EXPECT_TRUE(ok(reopened)) << reopened;
  test::Client browser(panel);
  browser.send(test::request_text("GET", "/", ""));
  EXPECT_EQ(browser.read_reply(15s).status, 200) << "our panel answers, not a socket a server kept";
}

}  // namespace
}  // namespace ov
