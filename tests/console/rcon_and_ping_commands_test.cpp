// RCON and the server-list ping as commands, against a running fake server.
#include <gtest/gtest.h>

#include "console/ping.hpp"
#include "console/rcon_and_ping.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_view.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts one fake server through the app before each test, with a scenario that answers pings with
// 3 of 20 players and also speaks RCON. A failed ASSERT in SetUp makes GoogleTest skip the test
// body, so the tests may rely on the server being ready.
class RconAndPing : public test::LocalServerTest {
 protected:
  ServerInstance server;
  uint16_t rcon = 0;
  void SetUp() override {
    LocalServerTest::SetUp();
    rcon = test::free_game_port();
    // The file holds the password as pa\:ss word, with the colon escaped as in a Java properties
    // file; the password itself is "pa:ss word".
    server = add_server("net", "players 3 20\nboot\nping\nrcon\ndone\n",
                        "enable-rcon=true\nrcon.port=" + std::to_string(rcon) + "\nrcon.password=pa\\:ss word\n");
    ASSERT_TRUE(start_instance(app, Road::Window, "net"));
    ASSERT_TRUE(ready("net"));
  }
};

TEST_F(RconAndPing, RconAnswersAndNeverRecordsTheCommand) {
  auto status = get_rcon_status(app, "net");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->enabled);
  EXPECT_TRUE(status->hasPassword);
  EXPECT_EQ(send_rcon_command(app, "net", "  list  "), Result<std::string>("There are 3 of a max of 20 players online: "));
  EXPECT_EQ(test::audit_of("net").back(), "RCON 명령 전송|명령 내용은 보안상 감사 기록에 저장하지 않아요.");
  EXPECT_EQ(send_rcon_command(app, "net", std::string(501, 'x')).error(), "명령은 줄 바꿈 없이 500자 이하로 입력해주세요.");
  EXPECT_EQ(send_rcon_command(app, "net", "a\nb").error(), "명령은 줄 바꿈 없이 500자 이하로 입력해주세요.");
  // The last rcon.password in the file wins, so the appended line overrides the right one. The
  // running server still expects the old password, and the failed login shows that the settings
  // are read again for this command.
  test::write_file(fs::path(server.path) / "server.properties",
                   test::read_file(fs::path(server.path) / "server.properties") + "rcon.password=wrong\n");
  EXPECT_EQ(send_rcon_command(app, "net", "list").error(), "RCON 비밀번호가 맞지 않아요.");
  test::write_file(fs::path(server.path) / "server.properties", "enable-rcon=false\n");
  EXPECT_EQ(send_rcon_command(app, "net", "list").error(),
            "이 서버는 RCON이 꺼져 있어요. server.properties에서 enable-rcon=true로 바꾸고 서버를 다시 시작해주세요.");
  EXPECT_FALSE(get_rcon_status(app, "net")->enabled);
  EXPECT_EQ(get_rcon_status(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

// A Pumpkin server keeps its RCON settings in pumpkin.toml; the answering
// server here is the running fake, as for a server started elsewhere.
TEST_F(RconAndPing, APumpkinServerIsReachedWithItsTomlSettings) {
  fs::path folder = home() / "pumpkin";
  fs::create_directories(folder);
  // RCON is off in this file, so the later success can come from pumpkin.toml alone.
  test::write_file(folder / "server.properties", "enable-rcon=false\n");
  ServerInstance pumpkin;
  pumpkin.id = "pk";
  pumpkin.core = "Pumpkin";
  pumpkin.path = folder.string();
  test::register_servers({pumpkin});
  EXPECT_FALSE(get_rcon_status(app, "pk")->enabled) << "no pumpkin.toml";
  test::write_file(folder / "pumpkin.toml", "[networking.rcon]\nenabled = true\naddress = \"0.0.0.0:" +
                                                std::to_string(rcon) + "\"\npassword = \"pa:ss word\"\n");
  EXPECT_EQ(get_rcon_status(app, "pk"), Result<RconStatus>(RconStatus{true, rcon, true}));
  // The app never started "pk", yet the command goes through: RCON needs just a port and password,
  // whereas the ping refuses a server the app is not running.
  EXPECT_EQ(send_rcon_command(app, "pk", "list"), Result<std::string>("There are 3 of a max of 20 players online: "));
}

TEST_F(RconAndPing, PingGivesThePlayerCountsOfARunningServerOnly) {
  EXPECT_EQ(get_server_ping(app, "net"), Result<PingSnapshot>(PingSnapshot{3, 20}));
  std::string sent = test::read_file(fs::path(server.path) / "fake-ping-received.bin");
  EXPECT_EQ(sent, status_request_bytes("127.0.0.1", server.port));
  add_server("idle", "boot\ndone\n");
  EXPECT_EQ(get_server_ping(app, "idle").error(), "앱에서 실행 중인 서버만 접속자 수를 확인할 수 있어요.");
  EXPECT_EQ(get_server_ping(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

// A port changed in the file of a running server: the list shows the port it
// listens on and the file's as the next start's; the ping still reaches it.
TEST_F(RconAndPing, ARunningServerKeepsThePortItListensOnWhileItsFileNamesAnother) {
  const fs::path file = fs::path(server.path) / "server.properties";
  const uint16_t next = test::free_game_port();
  // Drops the first line of the file and puts the new port in its place, keeping the remaining
  // settings. Both reads finish before write_file is called, so the file is not emptied under
  // them.
  test::write_file(file, "server-port=" + std::to_string(next) + "\n" + test::read_file(file).substr(test::read_file(file).find('\n') + 1));
  std::optional<InstanceView> shown;
  // ASSERT_TRUE returns from this lambda, not from the test, so the polling loops go on after a
  // failed listing. shown is overwritten but never cleared, which lets the second loop dereference
  // it without another check.
  auto look = [&] {
    auto list = list_instances(app);
    ASSERT_TRUE(list) << list.error();
    for (InstanceView& view : *list)
      if (view.instance.id == "net") shown = view;
  };
  // The new port need not show up in the first listing, so the test polls every 50 ms for up to 5
  // seconds and leaves early once nextPort is set.
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    look();
    if (shown && shown->nextPort) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->instance.port, server.port);
  EXPECT_EQ(shown->nextPort, std::optional<uint16_t>(next));
  EXPECT_EQ(get_server_ping(app, "net"), Result<PingSnapshot>(PingSnapshot{3, 20}));
  // The handshake names the port it was sent to, so this proves the ping used the listening port
  // and not the one now in the file.
  EXPECT_EQ(test::read_file(fs::path(server.path) / "fake-ping-received.bin"), status_request_bytes("127.0.0.1", server.port));

  ASSERT_TRUE(stop_instance(app, "net"));
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    look();
    if (shown->status == kStatusStopped) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(shown->status, kStatusStopped);
  EXPECT_EQ(shown->instance.port, next) << "a stopped server shows the port of its next start";
  EXPECT_EQ(shown->nextPort, std::nullopt);
}

TEST(PingBytes, TheHandshakeOfTheExample) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at which a plain literal would be cut off. The address is a
  // literal of its own because a hex escape takes all hex digits that follow: \x09 directly before
  // 127 would be read as one escape. The size is 1 + 19 + 2 = 22.
  std::string expected = "\x13\x00\xff\xff\xff\xff\x0f\x09"s + "127.0.0.1" + "\x63\xdd\x01" + "\x01\x00"s;
  ASSERT_EQ(expected.size(), 22u);
  EXPECT_EQ(status_request_bytes("127.0.0.1", 25565), expected);
}

TEST(PingBytes, AClosedPortFailsWithinItsConnectLimit) {
  uint16_t port = test::closed_port();
  auto start = std::chrono::steady_clock::now();
  auto result = ping_server("127.0.0.1", port);
  // The 200 ms on top of the connect limit allow for scheduling delays.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms + 200ms);
  EXPECT_EQ(result.error(), "서버 포트 127.0.0.1:" + std::to_string(port) + "에 연결할 수 없어요.");
}

}  // namespace
}  // namespace ov::console
