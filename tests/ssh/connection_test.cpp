// Connecting, logging in and running commands and SFTP against a real sshd.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sftp.hpp"
#include "ssh/sshd_fixture.hpp"
#include "support/descriptors.hpp"

namespace ov {
namespace {

using test::HostFifo;
using test::Sshd;
using namespace std::chrono_literals;


// A new fixture is built for each test, so each has its own sshd and no connection or session
// carries over.
class SshConnectionTest : public test::TempHomeTest {
 protected:
  Sshd sshd;
};

TEST_F(SshConnectionTest, KeyLoginRunsCommandsAndKeepsBothStreamsApart) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  auto out = ssh_run(*conn, "printf 'out\\n'; printf 'err\\n' >&2; exit 3");
  // ssh_run succeeds although the command exits with 3: it fails when the command could not be
  // carried out, and check_ssh_output is what turns a nonzero status into an error.
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "out\n");
  EXPECT_EQ(out->err, "err\n");
  EXPECT_EQ(out->status, 3);
  auto checked = check_ssh_output(*out);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "SSH 서버에서 명령이 실패했어요(3): err");
  // the host's session program, asked on the same connection
  auto mux = ssh_detect_multiplexer(*conn);
  ASSERT_TRUE(mux) << mux.error();
  EXPECT_EQ(*mux, Multiplexer::Tmux);
  EXPECT_TRUE(test::connections_close_on_exec(sshd.port())) << "a program started now would hold the connection";
}

TEST_F(SshConnectionTest, AKilledCommandHasNoExitStatusAndFails) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  // $$ is the process id of the remote shell, so the shell kills itself and leaves no exit code;
  // that is reported as -1.
  auto out = ssh_run(*conn, "echo started; kill -9 $$");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, -1);
  auto checked = check_ssh_output(*out);
  ASSERT_FALSE(checked);
  // Nothing was written to standard error, so the message falls back to standard output.
  EXPECT_EQ(checked.error(), "SSH 서버에서 명령이 실패했어요(-1): started");
}

TEST_F(SshConnectionTest, ASftpWriteOfThreeHundredKibArrivesWhole) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  std::string data(300 * 1024, '\0');
  // The pattern shifts by one from one KiB to the next: byte 0 is 0, and byte 1024 is 7168 + 1,
  // which is 1 modulo 256. A neighbouring block that was lost, doubled or swapped would show in
  // the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 1024);
  auto target = (sshd.dir() / "upload.bin").string();
  {
    auto sftp = ssh_open_sftp(*conn);
    ASSERT_TRUE(sftp) << sftp.error();
    auto file = (*sftp)->open_write(target);
    ASSERT_TRUE(file) << file.error();
    auto written = file->write(data);
    ASSERT_TRUE(written) << written.error();
    ASSERT_TRUE(file->close());
  }
  EXPECT_EQ(test::read_file(target), data);
  auto shared = ssh_session(*conn);
  ASSERT_TRUE(shared) << shared.error();
  auto file = (*shared)->open_read(target);
  ASSERT_TRUE(file) << file.error();
  // Asks for 10 bytes more than the file has; the read must stop at the end with 307200 bytes and
  // not fail.
  auto back = file->read(data.size() + 10);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, data);
  // the command still works beside the SFTP sessions
  auto out = ssh_run(*conn, "wc -c < " + target);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(std::stoul(out->out), data.size());
}

TEST_F(SshConnectionTest, ACommandPastItsLimitFailsAndTheConnectionGoesOn) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  // another command runs beside the slow one on the same connection
  std::thread beside([&] {
    // The pause lets the slow command start first, so the quick one really runs while it is
    // pending.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto quick = ssh_run(*conn, "echo beside");
    EXPECT_TRUE(quick && quick->out == "beside\n");
  });
  auto start = std::chrono::steady_clock::now();
  auto slow = ssh_run(*conn, "sleep 40");
  auto took = std::chrono::steady_clock::now() - start;
  // Joined before the first ASSERT, which may return from the test: destroying a thread that can
  // still be joined ends the whole program.
  beside.join();
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "SSH 서버가 30초 안에 답하지 않았어요.");
  EXPECT_GE(took, std::chrono::seconds(30));
  // The command would sleep for 40 seconds, so a return before 35 shows that the limit ended the
  // wait.
  EXPECT_LT(took, std::chrono::seconds(35));
  auto next = ssh_run(*conn, "echo next");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->out, "next\n");
  EXPECT_EQ(check_ssh_output(*next).value(), "next\n");
}

TEST_F(SshConnectionTest, OutputIsTextAndStatusZeroIgnoresStandardError) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  // Octal 377 is the byte 0xff, which is never valid UTF-8. It comes back as the replacement
  // character U+FFFD, whose bytes are EF BF BD.
  auto out = ssh_run(*conn, "printf 'a\\377b'; echo warn >&2");
  ASSERT_TRUE(out) << out.error();
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  EXPECT_EQ(out->out, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(check_ssh_output(*out).value(), "a\xEF\xBF\xBD" "b");
  auto framed = ssh_run(*conn, "printf '  line  \\n'; exit 2");
  ASSERT_TRUE(framed);
  // The space around the output is trimmed in the message, and standard output is used as standard
  // error is empty.
  EXPECT_EQ(check_ssh_output(*framed).error(), "SSH 서버에서 명령이 실패했어요(2): line");
  auto silent = ssh_run(*conn, "true");
  ASSERT_TRUE(silent);
  EXPECT_EQ(*silent, (CommandOutput{"", "", 0}));
}

TEST_F(SshConnectionTest, OutputPastSixtyFourMibFailsAndTheConnectionGoesOn) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  // 64 MiB is 67108864 bytes, so this is one byte over the limit.
  auto past = ssh_run(*conn, "head -c 67108865 /dev/zero");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "SSH 서버의 명령 출력이 64MiB를 넘어서 멈췄어요.");
  auto next = ssh_run(*conn, "echo next");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->out, "next\n");
}

TEST_F(SshConnectionTest, OneSharedSessionAndFourDedicatedOnes) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  // Both threads ask for the shared session before there is one, and must get the same handle.
  // Each writes its own element, so no lock is needed.
  std::shared_ptr<SftpHandle> seen[2];
  std::thread a([&] { seen[0] = ssh_session(*conn).value(); });
  std::thread b([&] { seen[1] = ssh_session(*conn).value(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);

  // a missing file keeps the shared session; another failure drops it
  auto missing = ssh_sftp_failed(*conn, seen[0]->stat(sshd.dir().string() + "/missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file");
  EXPECT_EQ(ssh_session(*conn).value(), seen[0]);
  // A made-up failure is enough here, because ssh_sftp_failed works on the result it is given.
  // After it, the next caller gets a new session.
  auto refused = ssh_sftp_failed(*conn, Result<int>(std::unexpected(std::string("Permission denied"))));
  ASSERT_FALSE(refused);
  auto renewed = ssh_session(*conn).value();
  EXPECT_NE(renewed, seen[0]);
  EXPECT_TRUE(seen[0]->stat(sshd.dir().string())->directory) << "the old holder goes on";

  std::vector<std::shared_ptr<SftpHandle>> dedicated;
  for (int i = 0; i < 4; ++i) dedicated.push_back(ssh_open_sftp(*conn).value());
  // The shared session is open as well, yet four dedicated ones fit, so it takes none of these
  // slots.
  EXPECT_EQ(conn->sftp_slots->available(), 0u);
  // Atomic because the waiter writes it while this thread reads it.
  std::atomic<bool> fifth{false};
  std::thread waiter([&] {
    auto got = ssh_open_sftp(*conn);
    fifth = bool(got);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fifth) << "the fifth waits for a slot";
  // Drops the last reference to one handle, which gives its slot back and lets the waiter go on.
  // Without this the join would not return.
  dedicated.pop_back();
  waiter.join();
  EXPECT_TRUE(fifth);
}

TEST_F(SshConnectionTest, AStuckSftpRequestDropsOnlyItsOwnSession) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  HostFifo fifo(sshd.dir() / "pipe.txt");
  test::write_file(sshd.dir() / "plain.txt", "plain");
  // Set before the session is opened and its first request sent.
  conn->sftp_request_limit = 5s;  // room for the calls beside it on a loaded machine
  auto stuck = ssh_open_sftp(*conn).value();
  // Runs on a thread of its own, so the test can watch the request without being held up by it.
  auto opening = std::async(std::launch::async, [&] { return stuck->open_read(fifo.path()).has_value(); });
  ASSERT_EQ(opening.wait_for(500ms), std::future_status::timeout) << "the host's open waits for a writer";

  // meanwhile the connection serves everything else at once
  auto beside = ssh_run(*conn, "echo beside");
  ASSERT_TRUE(beside) << beside.error();
  EXPECT_EQ(beside->out, "beside\n");
  // A second dedicated session opens and reads a file while the first is stuck, so one session's
  // wait does not block the others.
  auto other = ssh_open_sftp(*conn).value()->open_read(sshd.dir().string() + "/plain.txt");
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->read(100).value(), "plain");
  EXPECT_EQ(opening.wait_for(0s), std::future_status::timeout) << "nothing waited for the stuck request";

  // past its limit the request fails, and so does its session from then on
  ASSERT_EQ(opening.wait_for(15s), std::future_status::ready);
  EXPECT_FALSE(opening.get());
  auto after = stuck->stat(sshd.dir().string());
  ASSERT_FALSE(after);
  // Later calls on the dropped session fail with the message of the timeout, which names the
  // shortened limit of 5 seconds.
  EXPECT_EQ(after.error(), "SSH 서버가 5초 안에 답하지 않았어요.");
  EXPECT_FALSE(stuck->usable());
  EXPECT_TRUE(ssh_session(*conn).value()->stat(sshd.dir().string() + "/plain.txt")->regular);
}

TEST_F(SshConnectionTest, ASharedSessionHeldUpByOneRequestIsLeftToIt) {
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  HostFifo fifo(sshd.dir() / "pipe.txt");
  auto shared = ssh_session(*conn).value();
  auto opening = std::async(std::launch::async, [&] { return shared->open_read(fifo.path()).has_value(); });
  // Looks up to 150 times, 100 ms apart, so for about 15 seconds, until the waiting request has
  // marked the session as not usable.
  for (int i = 0; i < 150 && shared->usable(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(shared->usable()) << "a request waiting this long marks its session";
  // later callers get a session of their own while the first still waits
  auto fresh = ssh_session(*conn).value();
  // The marked session is replaced for new callers but not closed, so the request that waits on it
  // can still finish.
  EXPECT_NE(fresh, shared);
  EXPECT_TRUE(fresh->stat(sshd.dir().string())->directory);
  EXPECT_EQ(opening.wait_for(0s), std::future_status::timeout);
  // Lets the host's open go through; until then the request had neither failed nor been dropped.
  fifo.release();
  EXPECT_TRUE(opening.get()) << "the held-up request still gets its answer";
}

TEST_F(SshConnectionTest, MoreCommandsThanTheHostAllowsSessionsWaitForTheirTurn) {
  // OpenSSH allows 10 sessions on one login by default
  auto conn = test::connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  // Opened first, so it holds one of the host's sessions while the commands compete for the rest.
  auto shared = ssh_session(*conn).value();
  std::vector<std::future<std::string>> runs;
  // 24 commands of half a second each are more than the host allows at once, so some have to wait
  // for a place instead of failing.
  for (int i = 0; i < 24; ++i)
    runs.push_back(std::async(std::launch::async, [&, i] {
      auto out = ssh_run(*conn, "sleep 0.5; echo " + std::to_string(i));
      // An error is returned as text, so a refused command shows its reason in the comparison
      // below.
      return out ? out->out : out.error();
    }));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(runs[i].get(), std::to_string(i) + "\n");
  EXPECT_TRUE(shared->stat(sshd.dir().string())->directory) << "the shared session kept its place";
}

}  // namespace
}  // namespace ov
