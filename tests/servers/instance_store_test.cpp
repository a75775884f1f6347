// The server list store: loading, linked, saving, lookups and the lock.
#include <gtest/gtest.h>

#include <thread>

#include "core/paths.hpp"
#include "servers/instance_store.hpp"
#include "servers/server_fixtures.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class InstanceStore : public test::TempHomeTest {
 protected:
  fs::path file() { return app_dir() / "instances.json"; }
  void store(const std::string& text) {
    fs::create_directories(app_dir());
    test::write_file(file(), text);
  }
  static std::string record(const std::string& id, const std::string& path, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","name":"n","path":")" + path +
           R"(","core":"Paper","version":"1.21","javaPath":"java","maxMemoryMib":4096,"jvmArgs":"","port":25565,"createdAt":1)" +
           extra + "}";
  }
};

TEST_F(InstanceStore, MissingFileIsAnEmptyListAndNoServerIsFound) {
  auto list = load_instances();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(find_instance("instance-1").error(), "서버를 찾을 수 없어요.");
}

TEST_F(InstanceStore, WhiteSpaceMayFollowTheArrayButNothingElse) {
  store("[]\n \t");
  EXPECT_TRUE(load_instances());
  store("[]x");
  auto list = load_instances();
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().starts_with("서버 목록 형식이 형식이 맞지 않아요: ")) << list.error();
}

TEST_F(InstanceStore, LinkedIsSettledFromTheServersRootsOnEveryLoad) {
  auto root = servers_root();
  ASSERT_TRUE(root);
  std::string r = root->string();
  struct Case {
    std::string path;
    bool linked;
  } cases[] = {
      {r + "/alpha", false},     {r + "//alpha/", false},  {r, true},
      {r + "-old/alpha", true},  {"/elsewhere/alpha", true}, {"panel:abc", true},
  };
  std::string text = "[";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += (i ? "," : "") + record("s" + std::to_string(i), cases[i].path, R"(,"linked":)" + std::string(cases[i].linked ? "false" : "true"));
  store(text + "]");
  auto list = load_instances();
  ASSERT_TRUE(list) << list.error();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ((*list)[i].linked, cases[i].linked) << cases[i].path;

  // Letter case counts on Linux.
  store("[" + record("upper", fs::path(r).parent_path().string() + "/SERVERS/alpha") + "]");
  EXPECT_TRUE(load_instances()->front().linked);
}

TEST_F(InstanceStore, AnSshServerIsLinkedWhereverItsPathPoints) {
  auto root = servers_root();
  store("[" + record("ssh", root->string() + "/inside", R"(,"remoteHost":"host-1")") + "]");
  EXPECT_TRUE(load_instances()->front().linked);
}

TEST_F(InstanceStore, SavingWritesPrettyTextAndKeepsAnUnreadableFileAside) {
  ASSERT_TRUE(save_instances({}));
  EXPECT_EQ(test::read_file(file()), "[]");
  store("{broken");
  ServerInstance s;
  s.id = "instance-7";
  ASSERT_TRUE(save_instances({s}));
  int kept = 0;
  for (auto& entry : fs::directory_iterator(app_dir()))
    if (entry.path().filename().string().starts_with("instances.json.bad-")) {
      ++kept;
      EXPECT_EQ(test::read_file(entry.path()), "{broken");
    }
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(find_instance("instance-7")->id, "instance-7");
}

TEST_F(InstanceStore, RequireLocalNamesTheFeatureForPanelAndSshServers) {
  store("[" + record("p", "panel:abc", R"(,"panelHost":"panel-1")") + "," +
        record("s", "/srv/x", R"(,"remoteHost":"host-1")") + "," + record("l", "/srv/y") + "]");
  EXPECT_EQ(require_local_instance("p", "서버 복제").error(), "서버 복제은(는) 아직 패널 서버에서 할 수 없어요.");
  EXPECT_EQ(require_local_instance("s", "서버 복제").error(), "서버 복제은(는) 아직 SSH 서버에서 할 수 없어요.");
  EXPECT_TRUE(require_local_instance("l", "서버 복제"));
  EXPECT_TRUE(require_local_instance("nobody", "서버 복제"));
  EXPECT_TRUE(find_remote_instance("s")->has_value());
  EXPECT_FALSE(find_remote_instance("l")->has_value());
  EXPECT_TRUE(find_panel_instance("p")->has_value());
}

TEST_F(InstanceStore, SameFolderComparesWholeComponents) {
  EXPECT_TRUE(same_folder("/srv/a//b/./", "/srv/a/b"));
  EXPECT_FALSE(same_folder("/srv/a/B", "/srv/a/b"));
  EXPECT_FALSE(same_folder("/srv/a/b2", "/srv/a/b"));
  EXPECT_FALSE(same_folder("srv/a/b", "/srv/a/b"));
  EXPECT_TRUE(is_within("/data/x", "/data"));
  EXPECT_TRUE(is_within("/data", "/data/"));
  EXPECT_FALSE(is_within("/data_secret/x", "/data"));
  EXPECT_FALSE(is_within("/", "/data"));
}

TEST_F(InstanceStore, ConcurrentAddsAllLand) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([i] {
      ASSERT_TRUE(change_instances([i](std::vector<ServerInstance>& list) -> Result<> {
        ServerInstance s;
        s.id = "instance-" + std::to_string(i);
        list.push_back(s);
        return {};
      }));
    });
  threads.clear();
  EXPECT_EQ(test::stored_instances().size(), 20u);
}

}  // namespace
}  // namespace ov
