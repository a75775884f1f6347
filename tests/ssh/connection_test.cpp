// Connecting, logging in and running commands and SFTP against a real sshd.
#include <gtest/gtest.h>

#include <chrono>

#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sftp.hpp"
#include "ssh/sshd_fixture.hpp"

namespace ov {
namespace {

using test::Sshd;

class SshConnectionTest : public test::TempHomeTest {
 protected:
  Sshd sshd;

  std::shared_ptr<SshConnection> connect_as(const SshHost& host, std::optional<std::string> secret = std::nullopt) {
    auto saved = save_ssh_host(host, secret);
    EXPECT_TRUE(saved) << saved.error();
    auto conn = ssh_connect(host.id);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? *conn : nullptr;
  }
};

TEST_F(SshConnectionTest, KeyLoginRunsCommandsAndKeepsBothStreamsApart) {
  auto conn = connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  auto out = ssh_run(*conn, "printf 'out\\n'; printf 'err\\n' >&2; exit 3");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "out\n");
  EXPECT_EQ(out->err, "err\n");
  EXPECT_EQ(out->status, 3);
  auto checked = check_ssh_output(*out);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "SSH 서버에서 명령이 실패했어요(3): err");
}

TEST_F(SshConnectionTest, AKilledCommandHasNoExitStatusAndFails) {
  auto conn = connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  auto out = ssh_run(*conn, "echo started; kill -9 $$");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, -1);
  auto checked = check_ssh_output(*out);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "SSH 서버에서 명령이 실패했어요(-1): started");
}

TEST_F(SshConnectionTest, ASftpWriteOfThreeHundredKibArrivesWhole) {
  auto conn = connect_as(sshd.host("h1"));
  ASSERT_TRUE(conn);
  std::string data(300 * 1024, '\0');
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
  auto back = file->read(data.size() + 10);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, data);
  // the command still works beside the SFTP sessions
  auto out = ssh_run(*conn, "wc -c < " + target);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(std::stoul(out->out), data.size());
}

}  // namespace
}  // namespace ov
