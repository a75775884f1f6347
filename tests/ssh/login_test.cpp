// Logging in, the host-key rule and the odd peers: a real sshd for key
// logins, a scripted server for password logins, a stalled handshake and a
// listener that never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/tcp.hpp"

#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_store.hpp"
#include "ssh/ssh_peer.hpp"
#include "ssh/sshd_fixture.hpp"

namespace ov {
namespace {

using test::Sshd;
using Key = Sshd::ClientKey;
using namespace std::chrono_literals;

constexpr std::string_view kHint =
    "\n호스트 키가 등록할 때와 다르면 이렇게 됩니다. SSH 서버를 다시 설치했다면 등록을 지우고 다시 등록해주세요.";

class SshLoginTest : public test::TempHomeTest {
 protected:
  Result<std::shared_ptr<SshConnection>> connect(const SshHost& host, std::optional<std::string> secret = std::nullopt) {
    auto saved = save_ssh_host(host, secret);
    EXPECT_TRUE(saved) << saved.error();
    return ssh_connect(host.id);
  }
  // A password login to a loopback port.
  static SshHost loopback_host(const std::string& id, uint16_t port, const std::string& fingerprint) {
    SshHost h;
    h.id = id;
    h.name = id;
    h.address = "127.0.0.1";
    h.port = port;
    h.username = "tester";
    h.auth = "password";
    h.fingerprint = fingerprint;
    return h;
  }
  static SshHost peer_host(const test::SshPeer& peer) { return loopback_host("peer", peer.port(), peer.fingerprint()); }
};

TEST_F(SshLoginTest, KeyFilesOfEveryKindAndTheirFailures) {
  Sshd sshd;
  std::string other_key = (sshd.dir() / "not_authorised").string();
  ASSERT_TRUE(test::run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other_key}).status.success());
  struct Case {
    const char* name;
    std::string auth, key_path;
    std::optional<std::string> secret;
    std::string want_error;  // empty: logs in; else the error's start
  } cases[] = {
      {"ed25519", "key", sshd.key(Key::Ed25519).string(), std::nullopt, ""},
      {"PEM RSA, any auth word but password", "Password", sshd.key(Key::RsaPem).string(), std::nullopt, ""},
      {"passphrase as the secret", "", sshd.key(Key::Ed25519Passphrase).string(), test::kKeyPassphrase, ""},
      {"passphrase missing", "key", sshd.key(Key::Ed25519Passphrase).string(), std::nullopt,
       "SSH 키 파일을 읽을 수 없어요: "},
      {"no key path", "key", "  ", std::nullopt, "SSH 키 파일을 골라주세요."},
      {"no such file", "key", (sshd.dir() / "missing").string(), std::nullopt,
       "SSH 키 파일을 읽을 수 없어요: 그 파일이나 폴더가 없어요. (No such file or directory)"},
      {"key not authorised", "key", other_key, std::nullopt,
       "이 키로는 로그인할 수 없어요. SSH 서버의 `~/.ssh/authorized_keys`에 넣었는지 확인해주세요."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SshHost host = sshd.host("h" + std::to_string(n++));
    host.auth = c.auth;
    host.keyPath = c.key_path;
    auto conn = connect(host, c.secret);
    if (c.want_error.empty()) {
      ASSERT_TRUE(conn) << c.name << ": " << conn.error();
      auto out = ssh_run(**conn, "echo ok");
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(out->out, "ok\n") << c.name;
    } else {
      ASSERT_FALSE(conn) << c.name;
      EXPECT_TRUE(conn.error().starts_with(c.want_error)) << c.name << ": " << conn.error();
    }
  }
}

TEST_F(SshLoginTest, PasswordLogins) {
  test::SshPeer peer({"password", "tester", "s3cret pw"});
  SshHost host = peer_host(peer);
  auto missing = connect(host);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "비밀번호가 없어요. SSH 서버 설정에서 다시 입력해주세요.");
  auto wrong = connect(host, "nope");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "사용자 이름이나 비밀번호가 맞지 않아요.");
  auto right = connect(host, "s3cret pw");
  ASSERT_TRUE(right) << right.error();
  auto out = ssh_exec(**right, "hello there", kSshRunSecs);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "ran: hello there\n");
  EXPECT_EQ(out->status, 0);
  // a command whose channel closes without an exit status is never a success
  auto quiet = ssh_exec(**right, "quiet", kSshRunSecs);
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ(quiet->status, -1);
  EXPECT_EQ(check_ssh_output(*quiet).error(), "SSH 서버에서 명령이 실패했어요(-1): partial");
}

TEST_F(SshLoginTest, AStalledHandshakeTimesOutAfterTwelveSeconds) {
  test::SshPeer peer({"stall"});
  SshHost host = peer_host(peer);
  host.fingerprint = "SHA256:whatever";
  auto start = std::chrono::steady_clock::now();
  auto conn = connect(host, "pw");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error(), "127.0.0.1에 붙지 못했어요(시간 초과).");
  EXPECT_GE(took, 11s);
  EXPECT_LT(took, 20s);
}

TEST_F(SshLoginTest, AListenerWithoutABannerTimesOutAfterTwelveSeconds) {
  test::SilentListener silent;
  SshHost host = loopback_host("silent", silent.port(), "SHA256:whatever");
  auto start = std::chrono::steady_clock::now();
  auto conn = connect(host, "pw");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error(), "127.0.0.1에 붙지 못했어요(시간 초과).");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 11s);
}

TEST_F(SshLoginTest, AChangedHostKeyIsRefusedBeforeAnyCredential) {
  Sshd sshd;
  SshHost host = sshd.host("h1");
  sshd.start('B');
  size_t before = sshd.log().size();
  auto conn = connect(host);
  ASSERT_FALSE(conn);
  EXPECT_TRUE(conn.error().starts_with("127.0.0.1에 붙지 못했어요: ")) << conn.error();
  EXPECT_TRUE(conn.error().ends_with(kHint)) << conn.error();
  std::string log = sshd.log().substr(before);
  EXPECT_NE(log.find("Connection from"), std::string::npos) << log;
  EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;

  // a stored fingerprint with a stray blank never matches either
  sshd.start('A');
  host.fingerprint += " ";
  auto blank = connect(host);
  ASSERT_FALSE(blank);
  EXPECT_TRUE(blank.error().ends_with(kHint));
}

TEST_F(SshLoginTest, AnUnconfirmedHostIsNeverContacted) {
  Sshd sshd;
  ASSERT_TRUE(save_ssh_host(sshd.host("h1"), std::nullopt));
  // an older store may hold a host without a fingerprint
  test::write_file(app_dir() / "ssh-hosts.json",
                   test::read_file(app_dir() / "ssh-hosts.json").replace(
                       test::read_file(app_dir() / "ssh-hosts.json").find(sshd.fingerprint('A')),
                       sshd.fingerprint('A').size(), "  "));
  size_t before = sshd.log().size();
  auto conn = ssh_connect("h1");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error(), "이 SSH 서버는 호스트 키를 확인하지 않고 등록됐어요. 다시 등록해주세요.");
  EXPECT_EQ(sshd.log().substr(before).find("Connection from"), std::string::npos);
  EXPECT_EQ(ssh_connect("nobody").error(), "등록된 SSH 서버를 찾을 수 없어요.");
}

TEST_F(SshLoginTest, ThePoolSharesOneConnectionUntilForgottenOrEnded) {
  Sshd sshd;
  auto first = connect(sshd.host("h1"));
  ASSERT_TRUE(first) << first.error();
  auto again = ssh_connect("h1");
  ASSERT_TRUE(again);
  EXPECT_EQ(first->get(), again->get());
  EXPECT_EQ((*first)->sftp_slots->available(), 4u);
  forget_ssh_connection("h1");
  auto fresh = ssh_connect("h1");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_NE(first->get(), fresh->get());
  // the old one still works for its holders
  EXPECT_TRUE(ssh_run(**first, "true"));
  forget_ssh_connection("nobody");

  // the host ends the session (its sshd process goes): the next call
  // connects again
  auto dead = ssh_run(**fresh, "kill $PPID");
  for (int i = 0; i < 100 && !(*fresh)->closed(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE((*fresh)->closed());
  auto after = ssh_connect("h1");
  ASSERT_TRUE(after) << after.error();
  EXPECT_NE(after->get(), fresh->get());
  EXPECT_TRUE(ssh_run(**after, "true"));
}

// A host that turns new connections away for now: an sshd past its
// MaxStartups (here held there by a connection that never logs in), a peer
// that ends the connection as the login begins. The login is asked again
// after a pause and goes through once the host takes it; else it is said as
// the host taking no new connections, never as the key. A key the host
// refuses is still said as the key.
TEST_F(SshLoginTest, ALoginTheHostTurnsAwayIsAskedAgainAndNeverSaidAsTheKey) {
  Sshd sshd;
  sshd.first_lines = "MaxStartups 1:100:1\n";
  sshd.start('A');
  auto dropped = [&] {
    std::string log = sshd.log();
    size_t count = 0;
    for (size_t at = log.find("past MaxStartups"); at != std::string::npos; at = log.find("past MaxStartups", at + 1))
      ++count;
    return count;
  };
  auto address = platform::SocketAddress::parse("127.0.0.1:" + std::to_string(sshd.port()));
  ASSERT_TRUE(address);
  const std::string turned_away = host_turns_away_text("127.0.0.1");
  EXPECT_EQ(turned_away, "127.0.0.1의 SSH 서버가 지금은 새 연결을 받지 않아요. 잠시 뒤에 다시 해주세요.");

  auto held = platform::TcpStream::connect(*address, 5s);
  ASSERT_TRUE(held) << held.error();
  std::optional<platform::TcpStream> holder = std::move(*held);
  // (the daemon counts it once it took it)
  for (auto until = std::chrono::steady_clock::now() + 10s;
       sshd.log().find("Connection from") == std::string::npos && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  auto held_all_along = connect(sshd.host("h1"));
  ASSERT_FALSE(held_all_along);
  EXPECT_EQ(held_all_along.error(), turned_away);
  EXPECT_EQ(dropped(), 3u) << "asked three times";

  // let go while the login waits to ask again
  std::jthread release([&] {
    std::this_thread::sleep_for(300ms);
    holder.reset();
  });
  auto let_go = connect(sshd.host("h2"));
  ASSERT_TRUE(let_go) << let_go.error();
  EXPECT_EQ(dropped(), 4u);
  auto out = ssh_run(**let_go, "echo ok");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "ok\n");
  release.join();

  // a key the host refuses: the key, once the host takes the connection
  std::string other_key = (sshd.dir() / "not_authorised").string();
  ASSERT_TRUE(test::run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other_key}).status.success());
  SshHost refused = sshd.host("h3");
  refused.keyPath = other_key;
  auto key = connect(refused);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "이 키로는 로그인할 수 없어요. SSH 서버의 `~/.ssh/authorized_keys`에 넣었는지 확인해주세요.");

  // a host that ends the connection as the login begins, by key and by password
  test::SshPeer peer({"drop"});
  for (const char* auth : {"key", "password"}) {
    SCOPED_TRACE(auth);
    SshHost ended = sshd.host(std::string("peer-") + auth);
    ended.port = peer.port();
    ended.fingerprint = peer.fingerprint();
    ended.auth = auth;
    auto at_login = connect(ended, "pw");
    ASSERT_FALSE(at_login);
    EXPECT_EQ(at_login.error(), turned_away);
  }
}

}  // namespace
}  // namespace ov
