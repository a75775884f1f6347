// Finding and registering server folders on a real sshd.
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/discovery.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class DiscoveryTest : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  fs::path root;

  void SetUp() override {
    ServerFolderTest::SetUp();
    root = sshd.dir() / "servers";
    SshHost host = sshd.host("h1");
    host.root = root.string() + "/";
    ASSERT_TRUE(save_ssh_host(host, std::nullopt));
    fs::create_directories(root / "srv one");
    test::write_file(root / "srv one" / "server.properties", "motd=x\nserver-port=25601\n");
    test::write_file(root / "srv one" / "paper-1.21.1-100.jar", "jar");
    fs::create_directories(root / "only-eula");
    test::write_file(root / "only-eula" / "eula.txt", "eula=true");
    fs::create_directories(root / ".hidden");
    test::write_file(root / ".hidden" / "server.properties", "");
  }
};

TEST_F(DiscoveryTest, TheScanListsServerFoldersOnly) {
  auto found = scan_remote_servers(app, "h1");
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);
  // the keys in this order, the detection flattened into the row
  std::string text = json::to_compact((*found)[0]);
  size_t last = 0;
  for (std::string key : {"\"name\":", "\"path\":", "\"core\":", "\"version\":", "\"port\":25601", "\"jar\":"}) {
    size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key << " in " << text;
    EXPECT_GE(at, last) << text;
    last = at;
  }
  EXPECT_EQ((*found)[0].name, "srv one");
  EXPECT_EQ((*found)[0].path, root.string() + "/srv one");
  EXPECT_EQ((*found)[0].found.port, 25601);

  SshHost moved = sshd.host("h1");
  moved.root = (root / "gone").string();
  ASSERT_TRUE(save_ssh_host(moved, std::nullopt));
  EXPECT_EQ(scan_remote_servers(app, "h1").error(),
            (root / "gone").string() + " 폴더를 열 수 없어요. 서버 폴더 위치를 확인해주세요.");
}

TEST_F(DiscoveryTest, AFolderIsRegisteredOnce) {
  auto view = import_remote_instance(app, "h1", " " + root.string() + "/srv one/ ");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.remoteHost, "h1");
  EXPECT_EQ(view->instance.name, "srv one");
  EXPECT_EQ(view->instance.path, root.string() + "/srv one");
  EXPECT_EQ(view->instance.port, 25601);
  EXPECT_EQ(view->status, "stopped");
  // the same folder written another way is the same folder
  EXPECT_EQ(import_remote_instance(app, "h1", root.string() + "//srv one").error(), "이 폴더는 이미 등록되어 있어요.");
  EXPECT_EQ(import_remote_instance(app, "h1", (root / "nope").string()).error(),
            (root / "nope").string() + " 폴더를 열 수 없어요.");
  EXPECT_EQ(import_remote_instance(app, "h1", " / ").error(), "서버 폴더를 골라주세요.");
  EXPECT_EQ(test::stored_instances().size(), 1u);
}

TEST_F(DiscoveryTest, ThePickerShowsFoldersAndWhichLookLikeServers) {
  auto rows = browse_remote_dir(app, "h1", root.string() + "///");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (RemoteEntry{"only-eula", root.string() + "/only-eula", true, false}));
  EXPECT_EQ((*rows)[1], (RemoteEntry{"srv one", root.string() + "/srv one", true, true}));
  auto top = browse_remote_dir(app, "h1", "/");
  ASSERT_TRUE(top) << top.error();
  for (const RemoteEntry& e : *top) EXPECT_EQ(e.path, "/" + e.name);
}

}  // namespace
}  // namespace ov
