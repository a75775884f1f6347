// A server on an SSH host runs in its own folder whatever the login's
// start-up files do before its command: a ~/.bashrc that goes to the one
// other server someone keeps, a ~/.profile that goes to /tmp with umask 077,
// a ~/.bash_profile that goes above the home. Start, a console line and Stop
// all reach the Java in the server's folder, seen on the host, and the other
// folder's server never starts. A login that takes the folder away is told
// in one sentence, and a host without tmux or screen is named as the one
// that lacks them. A login that never comes to the server's command
// (another shell, a question asked of the terminal) fails the start in one
// sentence and leaves no session; a session of the app's that holds no Java
// takes no console line, blocks no start, and goes with a Stop. What runs
// the server is judged by its real folder and program (a Pumpkin, a folder
// through a link, a Java an upgrade replaced), a Java that comes late must
// live through its survival wait, a start that ends at once says why in its
// own words, and a Start right after a Stop runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>
#include <thread>

#include "base/text.hpp"
#include "console/console_input.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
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
    test::run_program({"sh", "-c", session_kill_command(Multiplexer::Screen, session_name(id)) + " 2>/dev/null"});
    ServerFolderTest::TearDown();
  }

  // The account's PATH: the system's programs but `lacking`, and the daemon
  // started again with it.
  void use_path_without(const std::set<std::string>& lacking) {
    fs::path bin = sshd.dir() / "bin-without";
    fs::create_directories(bin);
    for (const char* dir : {"/usr/bin", "/bin"})
      for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        if (lacking.contains(name) || fs::exists(fs::symlink_status(bin / name))) continue;
        fs::create_symlink(entry.path(), bin / name);
      }
    sshd.accounts[0].path = bin.string();
    sshd.start('A');
    forget_ssh_connection("h1");
  }

  std::string status() { return test::listed_status(app, id); }
  bool eventually(const std::function<bool()>& holds) { return test::eventually(holds, 20s); }
  // On the account's own tmux server.
  test::Finished tmux(std::vector<std::string> args) {
    args.insert(args.begin(), "tmux");
    return test::run_program(args, 10s, {{"TMUX_TMPDIR", tmux_dir.string()}});
  }
  // The server's session on the account's tmux, or on screen.
  bool session_runs(Multiplexer mux = Multiplexer::Tmux) {
    return test::run_program({"sh", "-c", session_exists_command(mux, session_name(id))}, 10s,
                             {{"TMUX_TMPDIR", tmux_dir.string()}})
        .status.success();
  }
  std::string said(const Result<>& done) { return done ? "ok" : done.error(); }
};

constexpr const char* kLoginRanNoServer =
    "SSH 서버에 로그인할 때 실행되는 스크립트(.bash_profile 같은)가 서버 명령 대신 다른 셸을 열거나 입력을 기다려서 "
    "서버가 켜지지 않았어요.";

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
  use_path_without({"tmux", "screen"});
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

// A ~/.bash_profile that keeps the login from the server's command: another
// shell, or a question asked of the terminal itself. Start fails within its
// limit in one sentence saying so, leaves no session and no Java, a console
// line and Stop find nothing to reach; with the file mended the same Start
// runs the server. A question asked of the input reads an empty answer, as
// for every other command of the app, and the server runs at once.
struct KeptLogin {
  const char* name;
  const char* bash_profile;
  bool runs;  // the server runs with this file as it is
};

void PrintTo(const KeptLogin& login, std::ostream* out) { *out << login.name; }

class LoginsThatKeepTheSession : public StartupFilesTest,
                                 public testing::WithParamInterface<std::tuple<KeptLogin, Multiplexer>> {};

TEST_P(LoginsThatKeepTheSession, StartSaysSoAndLeavesNothing) {
  const auto& [login, mux] = GetParam();
  if (mux == Multiplexer::Screen) use_path_without({"tmux"});
  const auto limit = 5s;
  app.remote().timings.start_limit = limit;
  write_file(home / ".bash_profile", login.bash_profile);
  start_ssh_watcher(app);
  auto began = std::chrono::steady_clock::now();
  auto started = start_instance(app, Road::Window, id);
  if (!login.runs) {
    EXPECT_EQ(said(started), kLoginRanNoServer);
    // the look that found no Java, the log's last lines and the session's end come after the limit
    EXPECT_LT(std::chrono::steady_clock::now() - began, limit + 5s);
    EXPECT_FALSE(session_runs(mux)) << "the session it made is left";
    EXPECT_FALSE(fs::exists(creative / "fake-java-pid.txt"));
    EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();
    EXPECT_EQ(said(console::send_console_command(app, id, "say never")), "이 서버는 실행 중이 아니에요.");
    EXPECT_EQ(said(stop_instance(app, id)), "이 서버는 실행 중이 아니에요.");
    fs::remove(home / ".bash_profile");
    started = start_instance(app, Road::Window, id);
  }
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(session_runs(mux));
  pid_t java = test::fake_java_pid(creative);
  ASSERT_GT(java, 0) << "creative's Java never started";
  EXPECT_TRUE(eventually([&] { return status() == "running"; })) << status();
  ASSERT_TRUE(console::send_console_command(app, id, "say hi"));
  EXPECT_EQ(test::wait_for_file_line(creative / "fake-stdin.txt", 15s).value_or(""), "say hi");
  ASSERT_TRUE(stop_instance(app, id));
  EXPECT_TRUE(eventually([&] { return ::kill(java, 0) != 0; })) << "the stop reached the Java";
  EXPECT_TRUE(eventually([&] { return !session_runs(mux); })) << "the stop leaves its session";
  EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();
}

INSTANTIATE_TEST_SUITE_P(
    , LoginsThatKeepTheSession,
    testing::Combine(testing::Values(KeptLogin{"exec_zsh", "exec zsh\n", false},
                                     KeptLogin{"exec_zsh_login", "exec zsh -l\n", false},
                                     KeptLogin{"read_from_the_terminal", "echo press enter; read -r x </dev/tty\n", false},
                                     KeptLogin{"read", "echo press enter; read -r x\n", true}),
                     testing::Values(Multiplexer::Tmux, Multiplexer::Screen)),
    [](const testing::TestParamInfo<std::tuple<KeptLogin, Multiplexer>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Multiplexer::Screen ? "_on_screen" : "_on_tmux");
    });

// A session of the app's name that holds a shell and no Java of the server
// (an older start its login kept): a console line is never typed into that
// shell, the list says stopped, Stop ends the session, and it never blocks
// a Start, which ends it and runs the server.
TEST_F(StartupFilesTest, ASessionWithoutItsJavaTakesNoLineAndBlocksNoStart) {
  auto shell_session = [&] {
    ASSERT_TRUE(tmux({"new-session", "-d", "-s", session_name(id), "-c", creative.string(), "sh"}).status.success());
  };
  shell_session();
  start_ssh_watcher(app);
  EXPECT_EQ(said(console::send_console_command(app, id, "touch typed-into-a-shell")), "이 서버는 실행 중이 아니에요.");
  EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();
  EXPECT_EQ(said(stop_instance(app, id)), "ok");
  EXPECT_FALSE(session_runs());
  EXPECT_EQ(test::last_audit(app, id)->detail, "서버 없이 남아 있던 세션을 닫았어요.");

  shell_session();
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  EXPECT_GT(test::fake_java_pid(creative), 0);
  EXPECT_FALSE(fs::exists(creative / "typed-into-a-shell")) << "a line ran as a command of the host";
}

// A start command that stays on once its Java has ended (a question after
// it): Stop ends the Java, then the session it made.
TEST_F(StartupFilesTest, StopEndsTheSessionAStartCommandKeeps) {
  app.remote().timings.restart_poll = 300ms;
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* s = find_in(list, id);
    s->customCommand = shell_quote(s->javaPath) + " -jar server.jar nogui; echo press enter; read -r x";
    return {};
  }));
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  pid_t java = test::fake_java_pid(creative);
  ASSERT_GT(java, 0);
  EXPECT_TRUE(eventually([&] { return status() == "running"; })) << status();
  ASSERT_TRUE(stop_instance(app, id));
  EXPECT_TRUE(eventually([&] { return ::kill(java, 0) != 0; }));
  EXPECT_TRUE(eventually([&] { return !session_runs(); })) << "the question kept the session";
  EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();
}


// What the host runs for the server is judged by the folder it really works
// in and by what it runs: a Pumpkin program (no Java), a folder reached
// through a link, a Java whose program an upgrade replaced on the host.
// Start answers ok and leaves it running, the list keeps saying so after the
// start's own memory is gone, a console line reaches it and Stop ends it,
// where the start gave up on it and ended its session.
TEST_F(StartupFilesTest, WhatRunsTheServerIsJudgedByItsRealFolderAndProgram) {
  app.remote().timings.start_limit = 8s;
  fs::path java = sshd.dir() / "jdk" / "bin" / "java";
  struct Row {
    const char* what;
    std::function<void()> before;  // before the start
    std::function<void()> after;   // once it runs
  } rows[] = {
      {"a Pumpkin program",
       [&] {
         fs::copy_file(test::fake_java_path(), creative / "pumpkin");
         ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
           find_in(list, id)->customCommand = "./pumpkin";
           return {};
         }));
       },
       [] {}},
      {"a folder reached through a link",
       [&] {
         fs::path real = home / "disk" / "creative";
         fs::create_directories(real.parent_path());
         fs::rename(creative, real);
         fs::create_directory_symlink(real, creative);
       },
       [] {}},
      {"a Java whose program was replaced on the host",
       [] {},
       [&] {
         // as a package upgrade does: the running program's file is gone, a new one in its place
         fs::remove(java);
         fs::copy_file(test::fake_java_path(), java);
       }},
  };
  start_ssh_watcher(app);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.before();
    auto started = start_instance(app, Road::Window, id);
    ASSERT_TRUE(started) << started.error();
    pid_t server = test::fake_java_pid(creative);
    ASSERT_GT(server, 0);
    row.after();
    EXPECT_TRUE(session_runs());
    EXPECT_TRUE(eventually([&] { return ::kill(server, 0) == 0 && status() == "running"; })) << status();
    // once the start is no longer remembered, the host's listing alone says it runs
    app.remote().starting.with([&](auto& table) { table.erase(id); });
    app.remote().wake();
    EXPECT_FALSE(test::eventually([&] { return status() != "running"; }, 2s)) << status();
    ASSERT_TRUE(console::send_console_command(app, id, "say hi"));
    EXPECT_EQ(test::wait_for_file_line(creative / "fake-stdin.txt", 15s).value_or(""), "say hi");
    ASSERT_TRUE(stop_instance(app, id));
    EXPECT_TRUE(eventually([&] { return ::kill(server, 0) != 0; })) << "the stop reached it";
    EXPECT_TRUE(eventually([&] { return !session_runs(); }));
    EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();
    fs::remove(creative / "fake-java-pid.txt");
    fs::remove(creative / "fake-stdin.txt");
  }
}

// A Java that comes late (a start command that waits first) is watched for
// the whole survival wait after it came: one that ends within it fails the
// start in its own words and leaves no session; one that lives is started.
TEST_F(StartupFilesTest, AJavaThatComesLateMustLiveThroughItsSurvivalWait) {
  struct Row {
    const char* what;
    const char* scenario;
    const char* said;
  } rows[] = {
      {"ends soon after it came", "boot\nsleep 500\neprint the world could not be loaded\nexit 1\n",
       "서버가 켜지자마자 꺼졌어요: the world could not be loaded"},
      {"lives on", "lifetime 60\nboot\ndone\n", "ok"},
  };
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* s = find_in(list, id);
    s->customCommand = "sleep 2; exec " + shell_quote(s->javaPath) + " -jar server.jar nogui";
    return {};
  }));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(creative / "fake-scenario.txt", row.scenario);
    EXPECT_EQ(said(start_instance(app, Road::Window, id)), row.said);
    EXPECT_EQ(session_runs(), std::string(row.said) == "ok");
  }
}

// A start command that ends at once is told in its own words, also one that
// ends the wrapper with `exit`; a start file that changed on the host after
// the app checked it (here by the login itself) is said alone.
TEST_F(StartupFilesTest, AStartThatEndsAtOnceSaysWhyInItsOwnWords) {
  write_file(creative / "start.sh", "exec " + shell_quote((sshd.dir() / "jdk" / "bin" / "java").string()) +
                                        " -jar server.jar nogui\n");
  struct Row {
    const char* what;
    std::string custom, start_file, bash_profile, said;
  } rows[] = {
      {"an error, then exit", "echo no such world >&2; exit 3", "", "", "서버가 켜지자마자 꺼졌어요: no such world"},
      {"an error, then false", "echo no such world >&2; false", "", "", "서버가 켜지자마자 꺼졌어요: no such world"},
      {"a start file changed after the check", "", "start.sh",
       "[ -z \"$TMUX\" ] || echo '# changed' >> ~/servers/creative/start.sh\n",
       "시작 파일의 내용이 확인한 뒤에 바뀌어서 켜지 않았어요. 다시 시작해주세요."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(home / ".bash_profile", row.bash_profile);
    ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
      ServerInstance* s = find_in(list, id);
      s->customCommand = row.custom;
      s->startScript = row.start_file;
      return {};
    }));
    EXPECT_EQ(said(start_instance(app, Road::Window, id)), row.said);
    EXPECT_FALSE(session_runs());
    EXPECT_FALSE(fs::exists(creative / "fake-java-pid.txt"));
  }
}

// Stop, and Start again as soon as the Java has ended: the list says stopped
// and the new start runs, where the memory of the last start still held it
// for running.
TEST_F(StartupFilesTest, AStartRightAfterAStopRuns) {
  start_ssh_watcher(app);
  ASSERT_TRUE(start_instance(app, Road::Window, id));
  pid_t first = test::fake_java_pid(creative);
  ASSERT_GT(first, 0);
  fs::remove(creative / "fake-java-pid.txt");
  ASSERT_TRUE(stop_instance(app, id));
  ASSERT_TRUE(eventually([&] { return ::kill(first, 0) != 0; }));
  EXPECT_TRUE(test::eventually([&] { return status() == "stopped"; }, 5s)) << status();
  EXPECT_EQ(said(start_instance(app, Road::Window, id)), "ok");
  pid_t second = test::fake_java_pid(creative);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_TRUE(eventually([&] { return status() == "running"; })) << status();
}

// A start command that starts its Java again when it ends (a restart loop),
// stopped and started again at once: the stop's watch, which ends its
// session once the stopped Java has ended, leaves the next run alone, and
// the loop brings that run's Java back after a crash.
TEST_F(StartupFilesTest, AStopsWatchLeavesTheNextRunAlone) {
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* s = find_in(list, id);
    s->customCommand = "while :; do " + shell_quote(s->javaPath) + " -jar server.jar nogui; sleep 3; done";
    return {};
  }));
  auto next_java = [&](pid_t before) {
    pid_t pid = 0;
    test::eventually([&] {
      pid = test::fake_java_pid(creative);
      return pid > 0 && pid != before && ::kill(pid, 0) == 0;
    }, 20s);
    return pid;
  };
  ASSERT_TRUE(start_instance(app, Road::Window, id));
  pid_t first = next_java(0);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(stop_instance(app, id));
  ASSERT_TRUE(eventually([&] { return ::kill(first, 0) != 0; }));
  ASSERT_EQ(said(start_instance(app, Road::Window, id)), "ok");
  pid_t second = next_java(first);
  ASSERT_GT(second, 0);
  ASSERT_EQ(::kill(second, SIGKILL), 0);
  EXPECT_GT(next_java(second), 0) << "the loop was ended with the session";
  EXPECT_TRUE(session_runs());
}

// A host without bash: Start says so, not that a login file kept the session.
TEST_F(StartupFilesTest, AHostWithoutBashIsNamed) {
  use_path_without({"bash"});
  EXPECT_EQ(said(start_instance(app, Road::Window, id)), "SSH 서버에 bash가 없어요. SSH 서버에 bash를 설치해주세요.");
  EXPECT_FALSE(session_runs());
}
}  // namespace
}  // namespace ov
