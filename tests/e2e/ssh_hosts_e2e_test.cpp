// The SSH host commands through the window's road of build/ostrivelkane-call,
// against a real sshd on a loopback port.
#include <gtest/gtest.h>

#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "ssh/sshd_fixture.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::Json;
using test::window;

// Each command goes through a run of the program, and what it saves lands in the data folder, so a
// later call finds the host there. The tests check both the replies and the files left behind.
class SshHostRoads : public test::TempHomeTest {
 protected:
  test::Sshd sshd;

  // A host record with the key file as its login. Only the fingerprint varies: an empty one stands
  // for a host key nobody has confirmed yet, and saving it is refused.
  Json host_json(const std::string& fingerprint) {
    return {{"id", "h1"},       {"name", "loopback"}, {"address", "127.0.0.1"},
            {"port", sshd.port()}, {"username", test::Sshd::user()}, {"auth", "key"},
            {"keyPath", sshd.key(test::Sshd::ClientKey::Ed25519).string()},
            {"fingerprint", fingerprint}, {"root", ""}};
  }
  // A run that gave no reply fails the expectation and yields a null Json, so the caller's own
  // check reports it instead of an empty vector being indexed.
  Json one(const Json& line) {
    auto run = call(dir() / "call", {line});
    EXPECT_EQ(run.replies().size(), 1u) << run.err;
    return run.replies().empty() ? Json() : run.replies()[0];
  }
  fs::path dir() const { return home() / "scratch"; }
};

TEST_F(SshHostRoads, RegisterWithTheConfirmedKeyAndLookTheHostOver) {
  // The spaces around the address are deliberate: the probe has to cope with them. No host is
  // registered yet, so there is no earlier key to differ from and "changed" is false.
  Json probed = one(window("probe_ssh_host", {{"address", " 127.0.0.1 "}, {"port", sshd.port()}}));
  ASSERT_TRUE(probed.contains("ok")) << probed;
  EXPECT_EQ(probed["ok"], (Json{{"algorithm", "ssh-ed25519"}, {"fingerprint", sshd.fingerprint('A')}, {"changed", false}}));

  Json refused = one(window("save_ssh_host", {{"host", host_json("")}, {"secret", nullptr}}));
  EXPECT_EQ(refused, (Json{{"err", "먼저 호스트 키 지문을 확인해주세요."}}));

  Json saved = one(window("save_ssh_host", {{"host", host_json(probed["ok"]["fingerprint"])}, {"secret", "pw-XYZ-7781"}}));
  ASSERT_EQ(saved, (Json{{"ok", nullptr}}));
  // The secret may be kept, but not readable as it was typed, in no file of the data home; the
  // file for secrets is open to its owner alone.
  test::expect_no_file_holds(data_home(), "pw-XYZ-7781");
  EXPECT_EQ(test::file_mode(app_dir() / "ssh-secrets.json"), 0600u);
  Json listed = one(window("list_ssh_hosts"));
  ASSERT_EQ(listed["ok"].size(), 1u) << listed;
  EXPECT_EQ(listed["ok"][0]["hasSecret"], true);
  Json stored = Json::parse(test::read_file(app_dir() / "ssh-hosts.json"));
  // The whole set of keys is compared, so a secret, or the "hasSecret" of the listing, written
  // into this file would fail here.
  std::vector<std::string> keys;
  for (auto& [key, value] : stored[0].items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"address", "auth", "fingerprint", "id", "keyPath", "name", "port", "root",
                                            "username"}));

  // a server process running in a folder on the host
  fs::path folder = home() / "srv" / "lobby";
  fs::create_directories(folder);
  test::write_file(folder / "server.jar", "not really a jar");
  test::write_file(folder / "fake-scenario.txt", "lifetime 120\nboot\ndone\n");
  test::ServerRun server(folder, {test::fake_java_link(home()).string(), "-Xmx1G", "-jar", "server.jar", "nogui"});
  ASSERT_GT(server.pid(), 0) << server.spawn_error();
  // Waiting for the line makes sure the process is up before the host is looked over.
  ASSERT_TRUE(server.wait_for_line("Done"));
  Json box = one(window("test_ssh_host", {{"id", "h1"}}));
  ASSERT_TRUE(box.contains("ok")) << box;
  for (const char* key : {"os", "java", "screen", "tmux", "servers"}) EXPECT_TRUE(box["ok"].contains(key)) << key;
  EXPECT_EQ(box["ok"]["tmux"], true);
  EXPECT_FALSE(box["ok"]["os"].get<std::string>().empty());
  bool found = false;
  // Matched by pid, since other servers running on this machine may be listed as well.
  for (const Json& s : box["ok"]["servers"])
    if (s["pid"] == server.pid()) {
      found = true;
      EXPECT_EQ(s["folder"], folder.string());
      EXPECT_EQ(s["user"], test::Sshd::user());
    }
  EXPECT_TRUE(found) << box;

  // the servers location: made in the login's home, then kept
  Json root = one(window("ensure_ssh_root", {{"hostId", "h1"}}));
  EXPECT_EQ(root, (Json{{"ok", (sshd.home() / "drovank").string()}}));
  EXPECT_TRUE(fs::is_directory(sshd.home() / "drovank"));
  // The host was saved with an empty root; the folder made is written back to its record.
  EXPECT_EQ(Json::parse(test::read_file(app_dir() / "ssh-hosts.json"))[0]["root"], (sshd.home() / "drovank").string());
  EXPECT_EQ(one(window("list_ssh_hosts"))["ok"][0]["hasSecret"], true) << "the secret stays";
}

TEST_F(SshHostRoads, AHostWithAnotherKeyIsRefusedEverywhere) {
  ASSERT_EQ(one(window("save_ssh_host", {{"host", host_json(sshd.fingerprint('A'))}})), (Json{{"ok", nullptr}}));
  sshd.start('B');
  // Taken after the restart with key B, so the log checks below cover just the three commands that
  // follow.
  size_t before = sshd.log().size();
  auto run = call(dir() / "changed", {window("test_ssh_host", {{"id", "h1"}}), window("ensure_ssh_root", {{"hostId", "h1"}}),
                                      window("probe_ssh_host", {{"address", "127.0.0.1"}, {"port", sshd.port()}})});
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 3u) << run.err;
  // The two commands that need a login fail; the probe, third, still answers and reports the new
  // key.
  for (int i : {0, 1}) {
    ASSERT_TRUE(replies[i].contains("err")) << replies[i];
    std::string text = replies[i]["err"];
    EXPECT_TRUE(text.starts_with("127.0.0.1에 붙지 못했어요: ")) << text;
    EXPECT_NE(text.find("\n호스트 키가 등록할 때와 다르면 이렇게 됩니다. "), std::string::npos) << text;
  }
  EXPECT_EQ(replies[2]["ok"]["changed"], true);
  EXPECT_EQ(replies[2]["ok"]["fingerprint"], sshd.fingerprint('B'));
  // No authentication request in the log means the connection ended at the host key, before any
  // login was tried with the unknown host.
  std::string log = sshd.log().substr(before);
  EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
}

}  // namespace
}  // namespace ov
