// Where a start on an SSH host copies its server's standard error: a file
// in the account's own home, which no other account can make or write
// first. Another account's file at the old shared place in /tmp changes
// nothing; another account's folder, or a link, where the log goes is named
// as such and never read as the server's words; a host whose /tmp cannot be
// written starts its server, or tmux's own need of /tmp is said in one
// sentence.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "console/console_input.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/host_store.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/sshd_fixture.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

// The account that is not the test's: "nobody".
constexpr uid_t kOther = 65534;

// A file of the other account's, holding its words.
void plant(const fs::path& file) {
  test::write_file(file, "mine\n");
  ASSERT_EQ(::chown(file.c_str(), kOther, kOther), 0) << file;
}

// Bash accounts of their own on a real sshd, each with a server folder
// holding a server.jar and the fake Java. `ovlog`'s tmux keeps its socket in
// the test's folder; `ovplain`'s where tmux keeps it by default, in /tmp.
class StartLogTest : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  fs::path tmux_dir;
  std::string id;

  void SetUp() override {
    ServerFolderTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "another account's files need root to be made";
    tmux_dir = sshd.dir() / "tmux";
    fs::create_directories(tmux_dir);
    sshd.accounts = {{"ovlog", "/bin/bash", "", "TMUX_TMPDIR=" + tmux_dir.string()}, {"ovplain", "/bin/bash", ""}};
    fs::create_directories(sshd.dir() / "jdk" / "bin");
    fs::copy_file(test::fake_java_path(), sshd.dir() / "jdk" / "bin" / "java");
    // unique across test processes
    id = "sl" + std::to_string(::getpid());
    app.remote().timings = {300ms, 1500ms, 2500ms, 1500ms};
  }
  void TearDown() override {
    app.remote().stop_and_join();
    test::run_program({"tmux", "kill-server"}, 10s, {{"TMUX_TMPDIR", tmux_dir.string()}});
    std::error_code ignored;
    fs::remove(old_shared_log(), ignored);
    ServerFolderTest::TearDown();
  }

  // The account's server, registered on its own host record; in its home
  // unless `srv` is given.
  fs::path add_server(const std::string& account, fs::path srv = {}) {
    if (srv.empty()) srv = sshd.home_of(account) / "srv";
    fs::create_directories(srv);
    test::write_file(srv / "server.jar", "jar");
    test::write_file(srv / "fake-scenario.txt", "lifetime 60\nboot\ndone\n");
    SshHost host = sshd.host(account);
    host.username = account;
    EXPECT_TRUE(save_ssh_host(host, std::nullopt));
    ServerInstance s;
    s.id = id, s.name = "Logged", s.path = srv.string(), s.remoteHost = account;
    s.core = "Paper", s.version = "1.21.1", s.maxMemoryMib = 256;
    s.javaPath = (sshd.dir() / "jdk" / "bin" / "java").string();
    EXPECT_TRUE(test::add_instances({s}));
    return srv;
  }
  fs::path old_shared_log() const { return fs::path("/tmp") / ("ostrivelkane-" + session_name(id) + ".log"); }
  bool session_runs() {
    return test::run_program({"tmux", "has-session", "-t", "=" + session_name(id)}, 10s, {{"TMUX_TMPDIR", tmux_dir.string()}})
        .status.success();
  }
  std::string said(const Result<>& done) { return done ? "ok" : done.error(); }
  bool eventually(const std::function<bool()>& holds) { return test::eventually(holds, 20s); }
};

TEST_F(StartLogTest, AnotherAccountsFileIsNeverTakenForTheServersWords) {
  sshd.start('A');
  fs::path srv = add_server("ovlog");
  fs::path home = sshd.home_of("ovlog"), folder = home / ".ostrivelkane";
  const std::string refused =
      "SSH 서버의 " + folder.string() + "이(가) 이 계정의 폴더가 아니라서(링크이거나 다른 계정의 것) 서버를 켜지 않았어요.";
  fs::path elsewhere = sshd.dir() / "others";
  struct Case {
    const char* name;
    std::function<void()> setup;
    fs::path planted;  // what the other account wrote, "mine"
    std::string want;  // "ok", or the refusal
  };
  const std::vector<Case> cases = {
      // where every start wrote before: anyone could make it first
      {"another account wrote the shared /tmp name first", [] {}, old_shared_log(), "ok"},
      {"another account's folder where the log goes",
       [&] {
         fs::create_directories(folder);
         ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
       },
       folder / remote_log_name(id), refused},
      {"a link there to another account's folder",
       [&] {
         fs::create_directories(elsewhere);
         ASSERT_EQ(::chown(elsewhere.c_str(), kOther, kOther), 0);
         fs::create_directory_symlink(elsewhere, folder);
       },
       elsewhere / remote_log_name(id), refused},
  };
  start_ssh_watcher(app);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    fs::remove(srv / "fake-java-pid.txt");
    c.setup();
    plant(c.planted);
    auto started = start_instance(app, Road::Window, id);
    EXPECT_EQ(said(started), c.want);
    if (!started) {
      EXPECT_FALSE(session_runs());
      EXPECT_FALSE(fs::exists(srv / "fake-java-pid.txt"));
      EXPECT_EQ(test::read_file(c.planted), "mine\n") << "nothing is written through it";
      continue;
    }
    pid_t java = test::fake_java_pid(srv);
    ASSERT_GT(java, 0);
    EXPECT_EQ(test::read_file(c.planted), "mine\n") << "another account's file is left as it was";
    EXPECT_TRUE(fs::is_regular_file(folder / remote_log_name(id)));
    EXPECT_EQ(test::file_mode(folder), 0700u);
    ASSERT_TRUE(force_stop_instance(app, id));
    EXPECT_TRUE(eventually([&] { return ::kill(java, 0) != 0; }));
    EXPECT_TRUE(eventually([&] { return test::listed_status(app, id) == "stopped"; }));
  }
  // a server that ends at once is told by its own words, from the log in the home
  fs::remove_all(folder);
  test::write_file(srv / "fake-scenario.txt", "eprint no java here\nexit 3\n");
  EXPECT_EQ(said(start_instance(app, Road::Window, id)), "서버가 켜지자마자 꺼졌어요: no java here");
}

// A home that cannot hold the log (gone, as for an account made without
// one): the start copies its server's words into a folder of its own made
// where the system keeps temporary files, which no other account can name
// first, and removes it once the start has been judged.
TEST_F(StartLogTest, AHomeThatCannotHoldTheLogStillStartsTheServer) {
  fs::path temporary = sshd.dir() / "tmpdir";
  fs::create_directories(temporary);
  sshd.accounts[0].env += " TMPDIR=" + temporary.string();
  sshd.start('A');
  fs::path srv = add_server("ovlog", sshd.dir() / "elsewhere" / "srv");
  fs::remove_all(sshd.home_of("ovlog"));
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  pid_t java = test::fake_java_pid(srv);
  ASSERT_GT(java, 0);
  EXPECT_TRUE(eventually([&] { return test::listed_status(app, id) == "running"; }));
  EXPECT_TRUE(fs::is_empty(temporary)) << "the start's folder is left";
  ASSERT_TRUE(stop_instance(app, id));
  EXPECT_TRUE(eventually([&] { return ::kill(java, 0) != 0; }));
  EXPECT_TRUE(eventually([&] { return !session_runs(); }));

  // a server that ends at once is told by its own words all the same
  test::write_file(srv / "fake-scenario.txt", "eprint no world here\nexit 3\n");
  EXPECT_EQ(said(start_instance(app, Road::Window, id)), "서버가 켜지자마자 꺼졌어요: no world here");
  EXPECT_TRUE(fs::is_empty(temporary)) << "the start's folder is left";
}

// /tmp is read-only on the host: the start needs none of it for its own
// files; tmux keeps its socket there unless told otherwise, which is said.
TEST_F(StartLogTest, AReadOnlyTmpStartsTheServerOrSaysSoInOneSentence) {
  sshd.read_only_tmp = true;
  sshd.start('A');
  fs::path srv = add_server("ovlog");
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  pid_t java = test::fake_java_pid(srv);
  ASSERT_GT(java, 0);
  ASSERT_TRUE(console::send_console_command(app, id, "say ro"));
  EXPECT_EQ(test::wait_for_file_line(srv / "fake-stdin.txt", 15s).value_or(""), "say ro");
  ASSERT_TRUE(stop_instance(app, id));
  EXPECT_TRUE(eventually([&] { return ::kill(java, 0) != 0; }));
  EXPECT_TRUE(eventually([&] { return !session_runs(); }));
  EXPECT_TRUE(eventually([&] { return test::listed_status(app, id) == "stopped"; }));

  app.remote().stop_and_join();
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    list.clear();
    return {};
  }));
  fs::path plain = add_server("ovplain");
  EXPECT_EQ(said(start_instance(app, Road::Window, id)), "SSH 서버의 /tmp 폴더에 쓸 수 없어서 tmux가 세션을 만들지 못했어요.");
  EXPECT_FALSE(fs::exists(plain / "fake-java-pid.txt"));
}

}  // namespace
}  // namespace ov
