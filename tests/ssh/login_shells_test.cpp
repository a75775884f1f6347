// The SSH place on accounts whose login shells differ, one row a shell:
// bash, dash, zsh, fish, tcsh, csh, and BusyBox's ash with its applets ahead
// of the system's tools in the login's PATH. Every command tells the same
// truth on each; and a login whose start-up file waits for input answers
// within seconds, saying so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "console/console_log.hpp"
#include "records/console.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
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

struct Shell {
  const char* name;
  const char* program;   // empty: BusyBox's ash, among its applets
  const char* rc;        // a start-up file the shell reads for every command, relative to the home
  std::vector<std::string> missing;  // what the host test names as lacking
};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

class LoginShells : public test::ServerFolderTest, public testing::WithParamInterface<Shell> {
 protected:
  test::Sshd sshd;
  std::string account, id;
  fs::path root, srv;

  void SetUp() override {
    ServerFolderTest::SetUp();
    const Shell& shell = GetParam();
    account = std::string("ov") + shell.name;
    std::string program = shell.program, path;
    if (program.empty()) {
      fs::path applets = sshd.dir() / "busybox";
      fs::create_directories(applets);
      ASSERT_TRUE(test::run_program({"busybox", "--install", "-s", applets.string()}).status.success());
      program = (applets / "ash").string();
      path = applets.string() + ":/usr/local/bin:/usr/bin:/bin";
    }
    sshd.accounts = {{account, program, path}};
    sshd.start('A');
    fs::path home = sshd.home_of(account);
    // a login that greets: none of it reaches an answer
    if (*shell.rc) {
      fs::create_directories((home / shell.rc).parent_path());
      write_file(home / shell.rc, "echo hello from the login of " + account + "\n");
    }
    root = home / "servers";
    srv = root / "srv one";
    fs::create_directories(srv / "plugins");
    write_file(srv / "paper-1.21.4-232.jar", "jar");
    write_file(srv / "server.properties", "motd=shells\nserver-port=25659\n");
    write_file(srv / "fake-scenario.txt", "lifetime 60\nboot\ndone\n");
    fs::create_directories(sshd.dir() / "jdk" / "bin");
    fs::copy_file(test::fake_java_path(), sshd.dir() / "jdk" / "bin" / "java");
    SshHost host = sshd.host("h1");
    host.username = account;
    host.root = root.string();
    ASSERT_TRUE(save_ssh_host(host, std::nullopt));
    app.remote().timings = {300ms, 1500ms, 2500ms, 1500ms};
  }
  void TearDown() override {
    if (!id.empty()) test::run_program({"tmux", "kill-session", "-t", "=" + session_name(id)});
    app.remote().stop_and_join();
    ServerFolderTest::TearDown();
  }

  nlohmann::json call(std::string_view command, nlohmann::json args) {
    auto reply = window_invoke(app, command, args);
    EXPECT_TRUE(reply) << command << ": " << reply.error();
    return reply ? nlohmann::json::parse(*reply) : nlohmann::json();
  }
  std::string refusal(std::string_view command, nlohmann::json args) {
    auto reply = window_invoke(app, command, args);
    EXPECT_FALSE(reply) << command << " answered " << *reply;
    return reply ? std::string() : reply.error();
  }
  std::string status() { return test::listed_status(app, id); }
  bool eventually(const std::function<bool()>& holds) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (holds()) return true;
    return false;
  }
  // No working name of a write is left in the server folder.
  void expect_no_working_files() {
    for (const auto& entry : fs::recursive_directory_iterator(srv))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".uploading")) << entry.path();
  }
};

TEST_P(LoginShells, EveryCommandTellsTheSameTruth) {
  // the host test's facts are the host's
  nlohmann::json box = call("test_ssh_host", {{"id", "h1"}});
  auto os = test::run_program({"sh", "-c", ". /etc/os-release && printf %s \"$PRETTY_NAME\""});
  EXPECT_EQ(box["os"], os.out);
  auto java = test::run_program({"bash", "-lc", "command -v java"});
  if (!trim(java.out).empty()) {
    EXPECT_TRUE(box["java"].get<std::string>().ends_with(" · " + trim(java.out))) << box["java"];
  }
  EXPECT_EQ(box["tmux"], true);
  EXPECT_EQ(box["screen"], true);
  EXPECT_EQ(box["missingTools"], nlohmann::json(GetParam().missing));
  EXPECT_EQ(box["sftpError"], "");

  // the folder's own port and jar, found and imported
  nlohmann::json found = call("scan_remote_servers", {{"hostId", "h1"}});
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_EQ(found[0]["path"], (root / "srv one").string());
  EXPECT_EQ(found[0]["port"], 25659);
  EXPECT_EQ(found[0]["jar"], "paper-1.21.4-232.jar");
  EXPECT_EQ(found[0]["core"], "Paper");
  EXPECT_EQ(found[0]["version"], "1.21.4");
  nlohmann::json view = call("import_remote_instance", {{"hostId", "h1"}, {"folder", srv.string()}});
  id = view["id"];
  EXPECT_EQ(view["port"], 25659);
  EXPECT_EQ(view["serverJar"], "paper-1.21.4-232.jar");
  // the host's tmux server is every test process's: an id of this one's own,
  // where two imports in one millisecond would name one session
  const std::string own_id = "ls" + std::to_string(::getpid());
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    for (ServerInstance& s : list)
      if (s.id == id) s.id = own_id, s.javaPath = (sshd.dir() / "jdk" / "bin" / "java").string(), s.maxMemoryMib = 256;
    return {};
  }));
  id = own_id;

  // a file read and saved; a save that fails leaves no working file
  EXPECT_EQ(call("read_editable_file", {{"id", id}, {"path", "server.properties"}}),
            "motd=shells\nserver-port=25659\n");
  call("save_editable_file", {{"id", id}, {"path", "server.properties"}, {"content", "motd=saved\nserver-port=25659\n"}});
  EXPECT_EQ(read_file(srv / "server.properties"), "motd=saved\nserver-port=25659\n");
  EXPECT_EQ(refusal("save_editable_file", {{"id", id}, {"path", "plugins"}, {"content", "x"}}),
            (srv / "plugins").string() + "에 이미 무언가 있어요. 다른 이름을 골라주세요.");
  expect_no_working_files();
  call("create_server_folder", {{"id", id}, {"path", ""}, {"name", "maps"}});
  EXPECT_TRUE(fs::is_directory(srv / "maps"));

  // a backup made on the host, and restored; a tar that cannot leave the
  // trash and the worlds' locks out makes none, and so restores none either
  // (a restore backs up what is there first)
  const std::vector<std::string>& missing = GetParam().missing;
  if (std::find(missing.begin(), missing.end(), "tar --exclude") == missing.end()) {
    nlohmann::json made = call("create_backup", {{"id", id}, {"note", "shells"}});
    std::string name = made.value("fileName", "");
    EXPECT_TRUE(name.ends_with("-manual.tar.gz")) << made.dump();
    write_file(srv / "server.properties", "motd=changed\n");
    call("restore_backup", {{"id", id}, {"fileName", name}});
    EXPECT_EQ(read_file(srv / "server.properties"), "motd=saved\nserver-port=25659\n");
  } else {
    const std::string cannot = "SSH 서버의 tar가 --exclude를 몰라서 백업을 만들 수 없어요. GNU tar를 설치해주세요.";
    EXPECT_EQ(refusal("create_backup", {{"id", id}, {"note", "shells"}}), cannot);
    fs::path backups = root / ".ostrivelkane-backups" / "srv one";
    fs::create_directories(backups);
    ASSERT_TRUE(test::run_program({"tar", "-czf", (backups / "1-manual.tar.gz").string(), "-C", srv.string(), "."})
                    .status.success());
    EXPECT_EQ(refusal("restore_backup", {{"id", id}, {"fileName", "1-manual.tar.gz"}}), cannot);
    EXPECT_EQ(test::names_in(backups), std::vector<std::string>{"1-manual.tar.gz"}) << "no part of an archive is left";
  }

  // started in its session, typed into and stopped
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(eventually([&] { return status() == "running"; })) << status();
  // the console's follower runs in the same sh
  EXPECT_TRUE(eventually([&] {
    for (const ServerLogEvent& e : console::get_console_logs(app, id))
      if (e.line.find("Done (") != std::string::npos) return true;
    return false;
  }));
  call("send_console_command", {{"id", id}, {"command", "say hi from " + account}});
  auto typed = test::wait_for_file_line(srv / "fake-stdin.txt", 15s);
  EXPECT_EQ(typed.value_or(""), "say hi from " + account);
  auto stopped = stop_instance(app, id);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(eventually([&] { return status() == "stopped"; })) << status();
}

INSTANTIATE_TEST_SUITE_P(, LoginShells,
                         testing::Values(Shell{"bash", "/bin/bash", ".bashrc", {}},
                                         Shell{"dash", "/bin/dash", "", {}},
                                         Shell{"zsh", "/usr/bin/zsh", ".zshenv", {}},
                                         Shell{"fish", "/usr/bin/fish", ".config/fish/config.fish", {}},
                                         Shell{"tcsh", "/usr/bin/tcsh", ".tcshrc", {}},
                                         Shell{"csh", "/usr/bin/bsd-csh", ".cshrc", {}},
                                         Shell{"busybox", "", "", {"tar --exclude"}}),
                         [](const testing::TestParamInfo<Shell>& info) { return std::string(info.param.name); });

// A login whose start-up file waits for input: a question, or another shell
// that reads its commands from the input. Within seconds, rather than at its
// limit, the call runs (the question read an empty line, as if Enter was
// pressed) or says the login waited, and the connection goes on.
struct Waiting {
  const char* name;
  const char* bashrc;
  bool answered;  // the login goes on once its question is answered
};

void PrintTo(const Waiting& waiting, std::ostream* out) { *out << waiting.name; }

class LoginsThatWait : public test::ServerFolderTest, public testing::WithParamInterface<Waiting> {
 protected:
  test::Sshd sshd;
  void SetUp() override {
    ServerFolderTest::SetUp();
    ASSERT_TRUE(save_ssh_host(sshd.host("h1"), std::nullopt));
  }
};

TEST_P(LoginsThatWait, AnswerWithinSecondsSayingSo) {
  // a first call before the start-up file asks: the connection is pooled
  ASSERT_TRUE(window_invoke(app, "test_ssh_host", {{"id", "h1"}}));
  write_file(sshd.home() / ".bashrc", GetParam().bashrc);
  auto began = std::chrono::steady_clock::now();
  auto tested = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  if (GetParam().answered) {
    ASSERT_TRUE(tested) << tested.error();
    EXPECT_EQ(nlohmann::json::parse(*tested)["missingTools"], nlohmann::json::array()) << *tested;
  } else {
    ASSERT_FALSE(tested) << *tested;
    EXPECT_EQ(tested.error(), kLoginWaitedForInput);
  }
  // a console's follower is told the same
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  std::string seen;
  auto streamed = ssh_stream(**conn, "echo streamed", 100ms, [&](std::string_view bytes) {
    seen += bytes;
    return true;
  });
  if (GetParam().answered) {
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_EQ(seen, "streamed\n");
  } else {
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error(), kLoginWaitedForInput);
  }
  // once the file asks nothing, the same connection answers
  write_file(sshd.home() / ".bashrc", "");
  auto out = ssh_run(**conn, "echo fine");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "fine\n");
}

INSTANTIATE_TEST_SUITE_P(, LoginsThatWait,
                         testing::Values(Waiting{"read", "read -p 'Continue? [y/N] ' ans\n", true},
                                         Waiting{"exec_bash_i", "[ -n \"$OVK_INNER\" ] || OVK_INNER=1 exec bash -i\n", false},
                                         Waiting{"exec_zsh", "exec zsh\n", false}),
                         [](const testing::TestParamInfo<Waiting>& info) { return std::string(info.param.name); });

// A login that is only slow (a start-up file that takes its time, a busy
// host) is no login that waits: its commands run, whether it says it is
// ready before its input is closed or after.
TEST_F(LoginsThatWait, ASlowLoginRunsItsCommands) {
  ASSERT_TRUE(window_invoke(app, "test_ssh_host", {{"id", "h1"}}));
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  for (const char* pause : {"6"}) {
    SCOPED_TRACE(std::string("a login of ") + pause + " s");
    write_file(sshd.home() / ".bashrc", std::string("sleep ") + pause + "\n");
    auto out = ssh_run(**conn, "echo ran");
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->out, "ran\n");
    std::string seen;
    auto streamed = ssh_stream(**conn, "echo streamed", 100ms, [&](std::string_view bytes) {
      seen += bytes;
      return true;
    });
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_EQ(seen, "streamed\n");
  }
}

// A bash login that never runs what it is given (its ~/.bash_profile starts
// fish instead) says nothing of the host's Java: the host test still finds it.
using ProfileThatStartsFish = LoginsThatWait;

TEST_F(ProfileThatStartsFish, TheHostTestStillFindsTheJava) {
  auto java = test::run_program({"sh", "-c", "command -v java"});
  if (trim(java.out).empty()) GTEST_SKIP() << "no java on this machine";
  write_file(sshd.home() / ".bash_profile", "exec fish\n");
  auto tested = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
  ASSERT_TRUE(tested) << tested.error();
  EXPECT_TRUE(nlohmann::json::parse(*tested)["java"].get<std::string>().ends_with(" · " + trim(java.out))) << *tested;
}

// A login shell that runs our line but finds no sh: the host test names it.
using LoginWithoutSh = LoginsThatWait;

TEST_F(LoginWithoutSh, TheHostTestSaysShIsMissing) {
  fs::path bin = sshd.dir() / "bin";
  fs::create_directories(bin);
  for (const char* tool : {"cat", "ls", "tmux"}) fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
  sshd.login_path = bin.string();
  sshd.start('A');
  auto tested = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
  ASSERT_FALSE(tested) << *tested;
  EXPECT_EQ(tested.error(), kHostHasNoShell);
}

}  // namespace
}  // namespace ov
