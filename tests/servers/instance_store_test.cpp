// The server list store: loading, linked, saving, lookups, the lock and the kept list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "core/file_stamp.hpp"
#include "core/paths.hpp"
#include "servers/instance_store.hpp"
#include "servers/server_fixtures.hpp"
#include "support/odd_files.hpp"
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

// The default root reached through a link: a server counts as inside by
// either path, and a listing makes no folder of a root not made yet.
TEST_F(InstanceStore, ARootThroughALinkHoldsTheServersUnderItsRealPath) {
  test::TempDir elsewhere;
  const fs::path real = fs::canonical(elsewhere.path());
  fs::create_directories(data_home());
  fs::create_directory_symlink(real, data_home() / "Ostrivelkane");
  const std::string by_link = (data_home() / "Ostrivelkane" / "servers").string();
  struct Case {
    std::string path;
    bool linked;
  } cases[] = {
      {by_link + "/alpha", false},
      {real.string() + "/servers/alpha", false},
      {real.string() + "/alpha", true},
  };
  std::string text = "[";
  for (size_t i = 0; i < std::size(cases); ++i) text += (i ? "," : "") + record("s" + std::to_string(i), cases[i].path);
  store(text + "]");
  ASSERT_TRUE(load_instances());
  EXPECT_FALSE(fs::exists(real / "servers"));
  fs::create_directory(real / "servers");
  auto list = load_instances();
  ASSERT_TRUE(list) << list.error();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ((*list)[i].linked, cases[i].linked) << cases[i].path;
}

TEST_F(InstanceStore, AListThatIsNoFileIsReadAsNoneAndNeverWaitedOn) {
  store("[" + record("a1", "/elsewhere/a1") + "]");
  ASSERT_TRUE(load_instances());
  fs::remove(file());
  test::make_fifo(file());
  auto list = load_instances();
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().starts_with("서버 목록을 읽을 수 없어요: ")) << list.error();
}

TEST_F(InstanceStore, AnSshServerIsLinkedWhereverItsPathPoints) {
  auto root = servers_root();
  store("[" + record("ssh", root->string() + "/inside", R"(,"remoteHost":"host-1")") + "]");
  EXPECT_TRUE(load_instances()->front().linked);
}

TEST(FileStamp, IsSettledOnlyWellAfterTheLastChange) {
  using namespace std::chrono;
  const auto read_at = system_clock::time_point(seconds(1'700'000'000));
  const int64_t read_ns = duration_cast<nanoseconds>(read_at.time_since_epoch()).count();
  struct Case {
    int64_t changed_before_read_ns;
    bool settled;
  } cases[] = {
      {0, false},               // changed as the read began
      {-5'000'000'000, false},  // a change time after the read (a clock put back)
      {10'000'000, false},      // within a kernel tick
      {2'000'000'000, false},   // within FAT's two seconds
      {3'000'000'000, false},   // on the edge
      {3'000'000'001, true},
      {3600'000'000'000, true},
  };
  for (const Case& c : cases) {
    FileStamp stamp;
    stamp.changed_ns = read_ns - c.changed_before_read_ns;
    stamp.modified_ns = 0;  // the modification time is anyone's to set: it does not count
    EXPECT_EQ(stamp_settled(stamp, read_at), c.settled) << c.changed_before_read_ns;
  }
}

// A list read once is kept while the file stays the same, so each change
// below must be seen: in place at the same size with its modification time
// put back, a save, a new file from another program, and a servers root
// moved between loads (`linked` is settled anew on every load).
TEST_F(InstanceStore, AKeptListFollowsEveryChangeOfItsFile) {
  test::TempDir first, second;
  ASSERT_TRUE(set_servers_root(first.path().string()));
  const std::string inside = fs::canonical(first.path()).string() + "/alpha";
  auto ids = [] {
    auto list = load_instances();
    EXPECT_TRUE(list) << list.error();
    std::string seen;
    for (const ServerInstance& s : list.value_or(std::vector<ServerInstance>{}))
      seen += s.id + (s.linked ? "+linked " : " ");
    return seen;
  };
  store("[" + record("a1", inside) + "]");
  // Kept only once its change time is well past: a younger one could change
  // again within the file system's clock tick and keep its stamp.
  auto settled = [&] {
    struct stat st {};
    return ::stat(file().c_str(), &st) == 0 && stamp_settled(file_stamp(st), std::chrono::system_clock::now());
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!settled() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(settled());
  EXPECT_EQ(ids(), "a1 ");
  EXPECT_EQ(ids(), "a1 ") << "read again from the kept list";

  struct stat before {};
  ASSERT_EQ(::stat(file().c_str(), &before), 0);
  {
    std::fstream out(file(), std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::string(R"([{"id":")").size());
    out << "b2";
  }
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
  EXPECT_EQ(ids(), "b2 ");

  auto list = load_instances();
  ASSERT_TRUE(list);
  list->front().id = "c3";
  ASSERT_TRUE(save_instances(*list));
  EXPECT_EQ(ids(), "c3 ");

  test::write_file(app_dir() / "other.json", "[" + record("d4", inside) + "]");
  fs::rename(app_dir() / "other.json", file());
  EXPECT_EQ(ids(), "d4 ");

  ASSERT_TRUE(set_servers_root(second.path().string()));
  EXPECT_EQ(ids(), "d4+linked ");
}

// The opens of the files in one folder, as the system reports them.
class Opens {
 public:
  explicit Opens(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
  }
  ~Opens() { ::close(fd_); }
  // The opens of each name since the last call.
  std::map<std::string, int> since() {
    std::map<std::string, int> out;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        if (e->len) ++out[e->name];
        at += sizeof(inotify_event) + e->len;
      }
    return out;
  }

 private:
  int fd_;
};

// Each poll of the window lists the servers: with neither the list nor the
// servers root changed, that reads neither file again, and a changed root
// is seen at the next listing.
TEST_F(InstanceStore, ListingAgainReadsNeitherStoreUntilOneChanges) {
  test::TempDir first, second;
  ASSERT_TRUE(set_servers_root(first.path().string()));
  store("[" + record("a1", fs::canonical(first.path()).string() + "/alpha") + "]");
  auto settled = [&](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && stamp_settled(file_stamp(st), std::chrono::system_clock::now());
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!(settled(file()) && settled(app_dir() / "servers-root.txt")) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto linked = [] {
    auto list = load_instances();
    EXPECT_TRUE(list) << list.error();
    return list && list->size() == 1 && list->front().linked;
  };
  Opens opens(app_dir());
  EXPECT_FALSE(linked());
  EXPECT_EQ(opens.since(), (std::map<std::string, int>{{"instances.json", 1}, {"servers-root.txt", 1}}));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(linked());
  EXPECT_EQ(opens.since(), (std::map<std::string, int>{})) << "five listings, no store opened";

  ASSERT_TRUE(set_servers_root(second.path().string()));
  opens.since();
  EXPECT_TRUE(linked()) << "the server lies outside the new root";
  EXPECT_EQ(opens.since()["servers-root.txt"], 1);
  ASSERT_TRUE(reset_servers_root());
  opens.since();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(linked());
  EXPECT_EQ(opens.since(), (std::map<std::string, int>{})) << "no servers root file: nothing to open";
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
