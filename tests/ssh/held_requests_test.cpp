// A host that is slow to start one channel's program (it holds its answer to
// the request to run a command, or to start SFTP) while it answers the rest
// of the login at once: nobody else's call waits for that answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sftp.hpp"
#include "ssh/ssh_peer.hpp"
#include "ssh/sshd_fixture.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class HeldRequests : public test::TempHomeTest {
 protected:
  test::TempDir root;
  test::SshPeer peer{{"held", "tester", "pw", root.path().string()}};
  // a login of its own to the peer
  std::shared_ptr<SshConnection> connect() {
    SshHost host;
    host.id = "held", host.name = "held", host.address = "127.0.0.1", host.port = peer.port();
    host.username = "tester", host.auth = "password", host.fingerprint = peer.fingerprint();
    return test::connect_as(host, "pw");
  }
};

bool appears(const fs::path& file, std::chrono::seconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms))
    if (fs::exists(file)) return true;
  return false;
}

// While the host holds its answer to one request, a session that was open
// already and a new command go on past their limit of one second, the host
// answering each of their requests at once; the held one then runs.
TEST_F(HeldRequests, CallsGoOnPastTheirLimitWhileTheHostHoldsAnotherChannelsStart) {
  auto conn = connect();
  ASSERT_TRUE(conn);
  test::write_file(root.path() / "a.txt", "hi");
  conn->sftp_request_limit = 1s;
  auto quick = ssh_open_sftp(*conn);
  ASSERT_TRUE(quick) << quick.error();
  // the held one's own limit is far off
  conn->sftp_request_limit = 30s;

  struct Row {
    const char* what;
    std::function<std::string()> held;
    std::string expected;
  };
  const Row rows[] = {
      {"command", [&] { auto out = ssh_exec(*conn, "held one", 30); return out ? out->out : out.error(); },
       "ran: held one\n"},
      {"sftp session", [&] {
         test::write_file(root.path() / "hold-sftp", "");
         auto sftp = ssh_open_sftp(*conn);
         if (!sftp) return sftp.error();
         auto real = (*sftp)->realpath("/");
         return real ? std::string("resolved") : real.error();
       }, "resolved"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(root.path() / "held");
    fs::remove(root.path() / "go");
    fs::remove(root.path() / "hold-sftp");
    auto held = std::async(std::launch::async, row.held);
    ASSERT_TRUE(appears(root.path() / "held", 20s)) << "the host holds the request";
    auto began = std::chrono::steady_clock::now();
    int rounds = 0;
    for (; std::chrono::steady_clock::now() - began < 2500ms; ++rounds) {
      auto real = (*quick)->realpath("/a.txt");
      ASSERT_TRUE(real) << real.error();
      auto out = ssh_exec(*conn, "quick", 1);
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(out->out, "ran: quick\n");
    }
    EXPECT_GE(rounds, 2);
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "the host held it all along";
    test::write_file(root.path() / "go", "");
    EXPECT_EQ(held.get(), row.expected);
  }
  EXPECT_FALSE(conn->closed());
}

// A start the host never answers fails within its caller's limit, saying
// the host did not answer; the login, which answers the rest, serves on.
TEST_F(HeldRequests, AStartTheHostNeverAnswersFailsWithinItsLimit) {
  auto conn = connect();
  ASSERT_TRUE(conn);
  conn->sftp_request_limit = 1s;
  struct Row {
    const char* what;
    std::function<std::string()> attempt;
  };
  const Row rows[] = {
      {"command", [&] { auto out = ssh_exec(*conn, "held two", 1); return out ? out->out : out.error(); }},
      {"sftp session", [&] {
         test::write_file(root.path() / "hold-sftp", "");
         auto sftp = ssh_open_sftp(*conn);
         fs::remove(root.path() / "hold-sftp");
         return sftp ? std::string("opened") : sftp.error();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(row.attempt(), no_answer_text(1));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
    auto after = ssh_exec(*conn, "after", 10);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->out, "ran: after\n");
  }
  EXPECT_FALSE(conn->closed());
}

}  // namespace
}  // namespace ov
