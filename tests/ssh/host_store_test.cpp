// The SSH host registry and its sealed secrets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/secret_box.hpp"
#include "servers/instance_store.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// The tests drive the registry through its own calls and then look at the files under app_dir():
// ssh-hosts.json for the hosts and ssh-secrets.json for their secrets, joined by the host's id.
class SshHostStoreTest : public test::TempHomeTest {
 protected:
  // A host complete enough to pass the checks in save_ssh_host. Tests spoil single fields of it to
  // provoke one refusal, and the fields not set here keep their defaults.
  static SshHost host(const std::string& id) {
    SshHost h;
    h.id = id;
    h.name = "box " + id;
    h.address = "10.0.0.5";
    h.username = "mc";
    h.auth = "password";
    h.fingerprint = "SHA256:abc";
    return h;
  }
  std::string file(const char* name) { return test::read_file(app_dir() / name); }
};

TEST_F(SshHostStoreTest, ASecretIsNeverStoredInTheClear) {
  ASSERT_TRUE(save_ssh_host(host("h1"), "pw-XYZ-7781"));
  // The search covers the whole data home, so a copy left in another file fails too. Reading the
  // value back below shows that it was sealed and not simply dropped.
  test::expect_no_file_holds(data_home(), "pw-XYZ-7781");
  EXPECT_EQ(test::file_mode(app_dir() / "ssh-secrets.json"), 0600u);
  EXPECT_EQ(load_ssh_secrets()->at("h1"), "pw-XYZ-7781");
  auto list = list_ssh_hosts();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_TRUE(list->front().hasSecret);
  // ordered_json keeps the keys in file order, which the comparison needs. hasSecret is not among
  // them: it is worked out for the list and never written.
  auto stored = nlohmann::ordered_json::parse(file("ssh-hosts.json"));
  std::vector<std::string> keys;
  for (auto& [key, value] : stored[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "address", "port", "username", "auth", "keyPath",
                                            "fingerprint", "root"}));
}

// The second argument has three meanings: a text replaces the secret, nullopt leaves the stored
// one alone, and an empty text removes it. The host itself stays one entry through all three
// saves.
TEST_F(SshHostStoreTest, SecretAbsentKeepsEmptyRemoves) {
  ASSERT_TRUE(save_ssh_host(host("h1"), "one"));
  ASSERT_TRUE(save_ssh_host(host("h1"), std::nullopt));
  EXPECT_EQ(load_ssh_secrets()->at("h1"), "one");
  ASSERT_TRUE(save_ssh_host(host("h1"), ""));
  EXPECT_FALSE(load_ssh_secrets()->contains("h1"));
  EXPECT_FALSE(list_ssh_hosts()->front().hasSecret);
  EXPECT_EQ(load_ssh_hosts()->size(), 1u);
}

TEST_F(SshHostStoreTest, ChecksAddressUserAndFingerprint) {
  SshHost blank = host("h1");
  blank.address = "   ";
  blank.fingerprint = "";
  // Both the address and the fingerprint are missing here, so this also fixes the order of the
  // checks: the address is reported first. Blanks alone count as empty.
  EXPECT_EQ(save_ssh_host(blank, std::nullopt).error(), "주소와 사용자 이름을 입력해주세요.");
  SshHost unconfirmed = host("h1");
  unconfirmed.fingerprint = "  ";
  EXPECT_EQ(save_ssh_host(unconfirmed, std::nullopt).error(), "먼저 호스트 키 지문을 확인해주세요.");
  EXPECT_FALSE(fs::exists(app_dir() / "ssh-hosts.json"));
}

TEST_F(SshHostStoreTest, AnOlderPlainValueIsSealedOnFirstRead) {
  ASSERT_TRUE(save_ssh_host(host("h1"), std::nullopt));
  test::write_file(app_dir() / "ssh-secrets.json", R"({"h1": "old-plain-pw"})");
  EXPECT_EQ(load_ssh_secrets()->at("h1"), "old-plain-pw");
  // Read only after the load above, because it is that load which rewrites the file. The load
  // after it then opens the sealed form.
  std::string now = file("ssh-secrets.json");
  EXPECT_EQ(now.find("old-plain-pw"), std::string::npos);
  EXPECT_NE(now.find("\"v1:"), std::string::npos);
  EXPECT_EQ(load_ssh_secrets()->at("h1"), "old-plain-pw");
}

TEST_F(SshHostStoreTest, AValueThatCannotBeOpenedIsNoSecret) {
  ASSERT_TRUE(save_ssh_host(host("h1"), std::nullopt));
  ASSERT_TRUE(save_ssh_host(host("h2"), "two"));
  platform::SecretKey other{};
  other.fill(7);
  std::string foreign = *SecretBox(other).seal("pw-of-another-key");
  // The value of h2 is carried over as the app sealed it, so only h1 is unreadable. One foreign
  // value must not cost the other hosts their secrets.
  test::write_file(app_dir() / "ssh-secrets.json",
                   nlohmann::json{{"h1", foreign}, {"h2", nlohmann::json::parse(file("ssh-secrets.json"))["h2"]}}.dump());
  auto secrets = load_ssh_secrets().value();
  EXPECT_FALSE(secrets.contains("h1"));
  EXPECT_EQ(secrets.at("h2"), "two");
  // The front entry is h1, the host saved first.
  EXPECT_FALSE(list_ssh_hosts()->front().hasSecret);
  // changing another host's secret keeps the foreign value as stored
  ASSERT_TRUE(save_ssh_host(host("h2"), "three"));
  EXPECT_EQ(nlohmann::json::parse(file("ssh-secrets.json"))["h1"], foreign);
}

TEST_F(SshHostStoreTest, ASecretThatCannotBeSealedIsNotSaved) {
  // the key file cannot be read or made
  fs::create_directories(app_dir() / "secrets.key");
  auto saved = save_ssh_host(host("h1"), "pw-XYZ-7781");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("비밀을 안전하게 저장하지 못했어요: ")) << saved.error();
  test::expect_no_file_holds(data_home(), "pw-XYZ-7781");
  // Sealing fails before anything is written, so not even an empty secrets file appears.
  EXPECT_FALSE(fs::exists(app_dir() / "ssh-secrets.json"));
}

TEST_F(SshHostStoreTest, DefaultsAndUnreadableFiles) {
  test::write_file(app_dir() / "ssh-hosts.json",
                   R"([{"id": "h1", "name": "n", "address": "a", "username": "u"}])");
  auto hosts = load_ssh_hosts();
  ASSERT_TRUE(hosts) << hosts.error();
  EXPECT_EQ(hosts->front().port, 22);
  EXPECT_EQ(hosts->front().fingerprint, "");
  // Without a username the entry is invalid, and that makes the whole file unreadable, whereas a
  // missing port just becomes 22.
  test::write_file(app_dir() / "ssh-hosts.json", R"([{"id": "h1", "name": "n", "address": "a"}])");
  auto broken = list_ssh_hosts();
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("ssh-hosts.json을 읽을 수 없어요: ")) << broken.error();
  // Saving must refuse here: a list built without the unreadable entries would overwrite them. The
  // next check compares the file's text unchanged.
  EXPECT_FALSE(save_ssh_host(host("h2"), std::nullopt));
  EXPECT_EQ(file("ssh-hosts.json"), R"([{"id": "h1", "name": "n", "address": "a"}])");
  EXPECT_EQ(get_ssh_host("h1").error(), broken.error());
  test::write_file(app_dir() / "ssh-hosts.json", "[]");
  EXPECT_EQ(get_ssh_host("h1").error(), "등록된 SSH 서버를 찾을 수 없어요.");
}

TEST_F(SshHostStoreTest, DeletingAHostTakesItsServersOffTheList) {
  App app;
  ASSERT_TRUE(save_ssh_host(host("h1"), "pw"));
  ASSERT_TRUE(save_ssh_host(host("h2"), std::nullopt));
  auto servers = change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    // s1 and s4 are on h1, s2 is on h2 and s3 on no host. Deleting h1 thus reports 2 and leaves s2
    // and s3 in their old order.
    for (auto [id, remote] : {std::pair{"s1", "h1"}, {"s2", "h2"}, {"s3", ""}, {"s4", "h1"}}) {
      ServerInstance s;
      s.id = id;
      s.name = id;
      s.path = "/srv/" + std::string(id);
      s.remoteHost = remote;
      list.push_back(s);
    }
    return {};
  });
  ASSERT_TRUE(servers) << servers.error();
  auto removed = delete_ssh_host(app, "h1");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 2u);
  std::vector<std::string> left;
  auto after = load_instances();
  ASSERT_TRUE(after);
  for (const auto& s : *after) left.push_back(s.id);
  EXPECT_EQ(left, (std::vector<std::string>{"s2", "s3"}));
  EXPECT_EQ(load_ssh_hosts()->size(), 1u);
  EXPECT_FALSE(load_ssh_secrets()->contains("h1"));
  // An unknown id is no error; it takes 0 servers off the list.
  EXPECT_EQ(*delete_ssh_host(app, "nobody"), 0u);
}

}  // namespace
}  // namespace ov
