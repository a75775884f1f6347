// Finding and registering server folders on a real sshd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "json/json.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/connection.hpp"
#include "ssh/discovery.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Drives the scan, import and browse commands against one saved host, h1, whose root is a folder
// the test can also reach directly, so it is laid out with plain file calls and then looked at
// over SSH. Three folders tell the rules apart: "srv one" has server.properties and a jar,
// "only-eula" lacks the properties file, and ".hidden" has one under a dotted name.
class DiscoveryTest : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  fs::path root;

  void SetUp() override {
    ServerFolderTest::SetUp();
    root = sshd.dir() / "servers";
    SshHost host = sshd.host("h1");
    // The saved root ends in a slash on purpose: the paths expected later have a single one, as in
    // root/srv one.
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

  // Saving under the same id replaces the root, so the next scan has to look at the new place.
  SshHost moved = sshd.host("h1");
  moved.root = (root / "gone").string();
  ASSERT_TRUE(save_ssh_host(moved, std::nullopt));
  EXPECT_EQ(scan_remote_servers(app, "h1").error(),
            (root / "gone").string() + " 폴더를 열 수 없어요. 서버 폴더 위치를 확인해주세요.");
}

TEST_F(DiscoveryTest, AFolderIsRegisteredOnce) {
  // Spaces around the path and a slash at its end are dropped before it is stored, or the
  // duplicate check below would miss the folder.
  auto view = import_remote_instance(app, "h1", " " + root.string() + "/srv one/ ");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.remoteHost, "h1");
  EXPECT_EQ(view->instance.name, "srv one");
  EXPECT_EQ(view->instance.path, root.string() + "/srv one");
  EXPECT_EQ(view->instance.port, 25601);
  EXPECT_EQ(view->status, "stopped");
  EXPECT_TRUE(view->instance.linked);  // as the list then says of it
  EXPECT_TRUE(test::stored_instances().front().linked);
  // the same folder written another way is the same folder
  EXPECT_EQ(import_remote_instance(app, "h1", root.string() + "//srv one").error(), "이 폴더는 이미 등록되어 있어요.");
  EXPECT_EQ(import_remote_instance(app, "h1", (root / "nope").string()).error(),
            (root / "nope").string() + " 폴더를 열 수 없어요.");
  // Trimmed, this leaves no folder name, so it counts as nothing chosen and not as the file
  // system's root.
  EXPECT_EQ(import_remote_instance(app, "h1", " / ").error(), "서버 폴더를 골라주세요.");
  EXPECT_EQ(test::stored_instances().size(), 1u);
}

TEST_F(DiscoveryTest, ThePickerShowsFoldersAndWhichLookLikeServers) {
  auto rows = browse_remote_dir(app, "h1", root.string() + "///");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  // The last flag is the server mark: eula.txt alone does not earn it, server.properties with a
  // jar does.
  EXPECT_EQ((*rows)[0], (RemoteEntry{"only-eula", root.string() + "/only-eula", true, false}));
  EXPECT_EQ((*rows)[1], (RemoteEntry{"srv one", root.string() + "/srv one", true, true}));
  auto top = browse_remote_dir(app, "h1", "/");
  ASSERT_TRUE(top) << top.error();
  // The top folder already ends in a slash, so joining it like other folders would give "//etc".
  for (const RemoteEntry& e : *top) EXPECT_EQ(e.path, "/" + e.name);
}

// The port comes from the file or not at all: a server.properties that is
// there but cannot be read fails the look, naming it, never reads as 25565.
TEST_F(DiscoveryTest, AServerPropertiesThatCannotBeReadGivesNoPort) {
  const fs::path srv = root / "srv one", file = srv / "server.properties";
  // a sed of the host that is refused the file, as one of another account is
  fs::path bin = sshd.dir() / "bin";
  // The loop leaves the last argument in $last. The refusal needs that to be exactly
  // server.properties, with no folder before it; other calls go on to the real sed.
  test::write_file(bin / "sed", "#!/bin/sh\nfor a; do last=$a; done\ncase $last in server.properties)\n"
                                "echo \"sed: can't read $last: Permission denied\" >&2; exit 2;; esac\nexec /usr/bin/sed \"$@\"\n");
  fs::permissions(bin / "sed", fs::perms::owner_all);
  struct Row {
    const char* what;
    std::function<void()> make;
    std::string why;
    std::string path = "";
  };
  const Row rows[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "파일이 아니에요."},
      {"a folder", [&] { fs::create_directories(file); }, "파일이 아니에요."},
      {"a link to nothing", [&] { fs::create_symlink(srv / "gone", file); }, "파일이 아니에요."},
      {"a file the host may not read", [&] { test::write_file(file, "server-port=25601\n"); },
       "sed: can't read server.properties: Permission denied", bin.string() + ":/usr/bin:/bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears what the row before put here. A link goes as a link, so its target does not matter.
    fs::remove_all(file);
    row.make();
    // Rows without a path set this back to empty, so the fake sed serves just its own row.
    sshd.login_path = row.path;
    sshd.start('A');
    // A kept connection would still belong to the daemon from before the restart.
    forget_ssh_connection("h1");
    const std::string refused = file.string() + "을(를) 읽을 수 없어요: " + row.why;
    EXPECT_EQ(import_remote_instance(app, "h1", srv.string()).error(), refused);
    // One unreadable folder fails the whole scan with the same sentence, instead of dropping out
    // of the list.
    EXPECT_EQ(scan_remote_servers(app, "h1").error(), refused);
  }
  EXPECT_EQ(test::stored_instances().size(), 0u);
}

}  // namespace
}  // namespace ov
