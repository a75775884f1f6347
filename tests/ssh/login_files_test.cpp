// A server on an SSH host runs in its own folder whatever the login's
// start-up files do before its command: a ~/.bashrc that goes to the one
// other server someone keeps, a ~/.profile that goes to /tmp with umask 077,
// a ~/.bash_profile that goes above the home. Start, a console line and Stop
// all reach the Java in the server's folder, seen on the host, and the other
// folder's server never starts. A login that takes the folder away is told
// in one sentence, and a host without tmux or screen is named as the one
// that lacks them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/text.hpp"
#include "console/console_input.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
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

using test::read_file;
using test::write_file;

struct LoginFiles {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // relative to the home, and what each holds
};

void PrintTo(const LoginFiles& files, std::ostream* out) { *out << files.name; }

// The lines a Debian or Ubuntu ~/.profile has, by which a bash login reads ~/.bashrc.
constexpr const char* kDebianProfile = "if [ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n";

// A bash account of its own on a real sshd with servers/survival and
// servers/creative in its home, each with a server.jar; only creative is
// the app's. The account's tmux server is its own (TMUX_TMPDIR), so that a
// session starts with this login's environment and home.
class StartupFilesTest : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  std::string account = "ovstart", id;
  fs::path home, survival, creative, tmux_dir;

  void SetUp() override {
    ServerFolderTest::SetUp();
    tmux_dir = sshd.dir() / "tmux";
    fs::create_directories(tmux_dir);
    sshd.accounts = {{account, "/bin/bash", "", "TMUX_TMPDIR=" + tmux_dir.string()}};
    sshd.start('A');
    home = sshd.home_of(account);
    survival = home / "servers" / "survival";
    creative = home / "servers" / "creative";
    for (const fs::path& folder : {survival, creative}) {
      fs::create_directories(folder);
      write_file(folder / "server.jar", "jar");
      write_file(folder / "fake-scenario.txt", "lifetime 60\nboot\ndone\n");
    }
    fs::create_directories(sshd.dir() / "jdk" / "bin");
    fs::copy_file(test::fake_java_path(), sshd.dir() / "jdk" / "bin" / "java");
    SshHost host = sshd.host("h1");
    host.username = account;
    host.root = (home / "servers").string();
    ASSERT_TRUE(save_ssh_host(host, std::nullopt));
    // unique across test processes
    id = "lf" + std::to_string(::getpid());
    ServerInstance s;
    s.id = id, s.name = "Creative", s.path = creative.string(), s.remoteHost = "h1";
    s.core = "Paper", s.version = "1.21.1", s.maxMemoryMib = 256;
    s.javaPath = (sshd.dir() / "jdk" / "bin" / "java").string();
    ASSERT_TRUE(test::add_instances({s}));
    app.remote().timings = {300ms, 1500ms, 2500ms, 1500ms};
  }
  void TearDown() override {
    app.remote().stop_and_join();
    test::run_program({"tmux", "kill-server"}, 10s, {{"TMUX_TMPDIR", tmux_dir.string()}});
    ServerFolderTest::TearDown();
  }

  std::string status() { return test::listed_status(app, id); }
  bool eventually(const std::function<bool()>& holds) { return test::eventually(holds, 20s); }
};

class EveryLoginFile : public StartupFilesTest, public testing::WithParamInterface<LoginFiles> {
 protected:
  void SetUp() override {
    StartupFilesTest::SetUp();
    for (const auto& [file, text] : GetParam().files) write_file(home / file, text);
  }
};

TEST_P(EveryLoginFile, StartConsoleAndStopActInTheServersOwnFolder) {
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  pid_t java = test::fake_java_pid(creative);
  ASSERT_GT(java, 0) << "creative's Java never started";
  // what the host says the Java's working folder is
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(java) / "cwd", ec), fs::canonical(creative));
  EXPECT_TRUE(eventually([&] { return status() == "running"; })) << status();

  ASSERT_TRUE(console::send_console_command(app, id, "say only creative"));
  EXPECT_EQ(test::wait_for_file_line(creative / "fake-stdin.txt", 15s).value_or(""), "say only creative");

  auto stopped = stop_instance(app, id);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(eventually([&] { return ::kill(java, 0) != 0; })) << "the stop reached creative's Java";
  EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();

  // survival was never started, nor typed into
  EXPECT_FALSE(fs::exists(survival / "fake-java-pid.txt"));
  EXPECT_FALSE(fs::exists(survival / "fake-stdin.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    , EveryLoginFile,
    testing::Values(LoginFiles{"bashrc_to_another_server", {{".bashrc", "cd ~/servers/survival\n"}, {".profile", kDebianProfile}}},
                    LoginFiles{"profile_to_tmp_with_umask", {{".profile", "cd /tmp; umask 077\n"}}},
                    LoginFiles{"bash_profile_above_the_home", {{".bash_profile", "cd ~; cd ..\n"}}},
                    // a function named cd, as version managers put in, and set -e
                    LoginFiles{"cd_function_and_set_e",
                               {{".bash_profile", "set -e\ncd() { builtin cd ~/servers/survival; }\n"}}},
                    LoginFiles{"all_three",
                               {{".bashrc", "cd ~/servers/survival\n"},
                                {".profile", "cd /tmp; umask 077\n"},
                                {".bash_profile", "cd ~; cd ..\n. ~/.bashrc\n"}}}),
    [](const testing::TestParamInfo<LoginFiles>& info) { return std::string(info.param.name); });

// A login whose start-up files take the server's folder away (here only in
// the server's own session) leaves the command nowhere to run: it says so in
// its own sentence, and no Java runs anywhere.
TEST_F(StartupFilesTest, AFolderTheLoginTakesAwayIsSaidInOneSentence) {
  write_file(home / ".bash_profile", "[ -z \"$TMUX\" ] || mv ~/servers/creative ~/servers/creative.gone\ncd ~/servers/survival\n");
  auto started = start_instance(app, Road::Window, id);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), cannot_enter_server_folder_text(creative.string()));
  EXPECT_FALSE(fs::exists(home / "servers" / "creative.gone" / "fake-java-pid.txt"));
  EXPECT_FALSE(fs::exists(survival / "fake-java-pid.txt"));
}

// A host with neither tmux nor screen is the one told of, and no install
// line is given that its system may not have.
TEST_F(StartupFilesTest, AHostWithoutTmuxOrScreenIsNamed) {
  fs::path bin = sshd.dir() / "bin-without-sessions";
  fs::create_directories(bin);
  for (const char* dir : {"/usr/bin", "/bin"})
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename();
      if (name == "tmux" || name == "screen" || fs::exists(fs::symlink_status(bin / name))) continue;
      fs::create_symlink(entry.path(), bin / name);
    }
  sshd.accounts[0].path = bin.string();
  sshd.start('A');
  forget_ssh_connection("h1");
  const std::string lacking = "SSH 서버에 tmux도 screen도 없어요. SSH 서버에 둘 중 하나를 설치해주세요.";
  auto started = start_instance(app, Road::Window, id);
  EXPECT_EQ(started ? "ok" : started.error(), lacking);
  // a server the watcher saw running is typed into and stopped the same way
  app.remote().running.with([&](auto& table) { table[id] = RemoteRun{session_name(id), 0, true}; });
  auto typed = console::send_console_command(app, id, "say hi");
  EXPECT_EQ(typed ? "ok" : typed.error(), lacking);
  auto stopped = stop_instance(app, id);
  EXPECT_EQ(stopped ? "ok" : stopped.error(), lacking);
  EXPECT_FALSE(fs::exists(creative / "fake-java-pid.txt"));
}

}  // namespace
}  // namespace ov
