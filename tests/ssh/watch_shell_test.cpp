// The host watcher's shell on a real sshd: listings on one channel, the
// same answer while no Java came or went (a process that becomes Java in
// place included), and a shell that dies or stops answering replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ssh/connection.hpp"
#include "ssh/sshd_fixture.hpp"
#include "ssh/state.hpp"
#include "ssh/watch_shell.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The shells the sshd runs for our channels (not its own processes).
std::set<pid_t> shells_below(pid_t root) {
  std::set<pid_t> shells;
  for (pid_t pid : test::processes_below(root)) {
    std::ifstream comm(fs::path("/proc") / std::to_string(pid) / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "sshd") shells.insert(pid);
  }
  return shells;
}

class WatchShellTest : public test::TempHomeTest {
 protected:
  test::Sshd sshd;
  RemoteState state;
  fs::path java, folder;

  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(test::connect_as(sshd.host("h1")));
    java = sshd.dir() / "jdk" / "bin" / "java";  // a JVM's name, as the listing looks for
    fs::create_directories(java.parent_path());
    fs::copy_file("/bin/sleep", java, fs::copy_options::overwrite_existing);
    folder = sshd.dir() / "root" / "srv";
    fs::create_directories(folder / "logs");
    test::write_file(folder / "logs" / "latest.log", "line\n");
  }
  void TearDown() override {
    state.stop_and_join();
    forget_ssh_connection("h1");
    TempHomeTest::TearDown();
  }
  // The pid the listing found running in the folder, 0 for none.
  uint32_t found(WatchShell& shell) {
    auto listing = shell.list({{"s1", folder.string()}}, false, {}, 30s);
    EXPECT_TRUE(listing) << listing.error();
    if (!listing) return 0;
    auto servers = parse_found_servers(listing->text, {{"s1", folder.string()}});
    return servers.contains("s1") ? servers.at("s1").pid : 0;
  }
  // Lists until the server is seen as `wanted` says, at most 30 s.
  bool seen(WatchShell& shell, const std::function<bool(uint32_t)>& wanted) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (wanted(found(shell))) return true;
    return false;
  }
};

TEST_F(WatchShellTest, ListsOnOneChannelAndSeesEveryJavaThatStartsEndsOrBecomesOne) {
  WatchShell shell(state, "h1");
  EXPECT_EQ(found(shell), 0u);
  size_t sessions = sshd.sessions_started();
  {
    test::ServerRun run(folder, {java.string(), "600"});
    ASSERT_EQ(run.spawn_error(), "");
    ASSERT_TRUE(seen(shell, [&](uint32_t pid) { return pid == static_cast<uint32_t>(run.pid()); }));
    // a new listing tells where the logs asked for are now
    auto listing = shell.list({{"s1", folder.string()}}, true, {"/no/such/folder", folder.string()}, 30s);
    ASSERT_TRUE(listing) << listing.error();
    struct stat at {};
    ASSERT_EQ(::stat((folder / "logs" / "latest.log").c_str(), &at), 0);
    EXPECT_EQ(listing->places, (std::map<size_t, LogPlace>{{1, LogPlace{std::to_string(at.st_ino), 5}}}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(found(shell), static_cast<uint32_t>(run.pid()));
  }
  EXPECT_TRUE(seen(shell, [](uint32_t pid) { return pid == 0; })) << "a Java that ended is seen gone";
  {
    // a process that turns into Java in place (a start script's last exec) keeps its pid
    test::ServerRun run(folder, {"/bin/sh", "-c", "sleep 1; exec '" + java.string() + "' 600"});
    ASSERT_EQ(run.spawn_error(), "");
    EXPECT_TRUE(seen(shell, [&](uint32_t pid) { return pid == static_cast<uint32_t>(run.pid()); }));
  }
  EXPECT_EQ(sshd.sessions_started(), sessions) << "every listing on the one channel";
}

TEST_F(WatchShellTest, AShellThatEndsOrStopsAnsweringIsReplaced) {
  WatchShell shell(state, "h1");
  EXPECT_EQ(found(shell), 0u);
  auto first = shells_below(sshd.pid());
  ASSERT_FALSE(first.empty());
  size_t sessions = sshd.sessions_started();
  for (pid_t pid : first) ::kill(pid, SIGKILL);
  test::ServerRun run(folder, {java.string(), "600"});
  ASSERT_EQ(run.spawn_error(), "");
  EXPECT_TRUE(seen(shell, [&](uint32_t pid) { return pid == static_cast<uint32_t>(run.pid()); }));
  EXPECT_EQ(sshd.sessions_started(), sessions + 1) << "a new shell on a new channel";

  // one that stops answering fails its request within the limit, and the next one gets a new shell
  auto second = shells_below(sshd.pid());
  for (pid_t pid : second) ::kill(pid, SIGSTOP);
  auto hung = shell.list({{"s1", folder.string()}}, true, {}, 2s);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), "SSH 서버가 2초 안에 답하지 않았어요.");
  for (pid_t pid : second) ::kill(pid, SIGKILL);
  EXPECT_EQ(found(shell), static_cast<uint32_t>(run.pid()));
  // a script's output, on the same shell
  auto ran = shell.run("echo one\nexit 3\necho never", 30s);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, "one\n");
  EXPECT_EQ(found(shell), static_cast<uint32_t>(run.pid()));
}

}  // namespace
}  // namespace ov
