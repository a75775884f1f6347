// Hosts that are not a plain Debian box: a login that prints a greeting on
// standard output, a login that runs nothing (ForceCommand true), and a host
// whose tools lack an option or are missing. What the login prints never
// reaches a command's output, a command that did not run is no success, and
// the host test names what is missing.
#include <gtest/gtest.h>

#include <thread>

#include "base/text.hpp"

#include "power/local_servers.hpp"
#include "servers/three_places.hpp"
#include "ssh/archives.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "support/tiny_zip.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Where = files::Place;
using test::read_file;
using test::write_file;

constexpr const char* kGreeting = "Welcome-to-the-talking-host";

class TalkingHost : public test::ThreePlacesTest {
 protected:
  // The login's start-up files greet on standard output: ~/.bashrc (which
  // bash reads for every command sshd runs), and ~/.profile, which a login
  // shell reads and which reads ~/.bashrc, as Debian's does; one greeting
  // ends without a line feed, one names words the app once marked its output
  // with, one goes to standard error, and ~/.bash_logout says goodbye.
  void greet() {
    write_file(sshd.home() / ".bashrc", std::string("echo '") + kGreeting + " (bashrc)'\necho '" + kGreeting +
                                            " (stderr)' >&2\nprintf '" + kGreeting + " no line feed'\n");
    write_file(sshd.home() / ".profile", std::string("echo '") + kGreeting + " (profile) ovk-login-ready'\n. \"$HOME/.bashrc\"\n");
    write_file(sshd.home() / ".bash_logout", std::string("echo '") + kGreeting + " (logout)'\n");
  }

  void restart_with(const std::string& first_lines, const std::string& login_path = "") {
    sshd.first_lines = first_lines;
    sshd.login_path = login_path;
    sshd.start('A');
    forget_ssh_connection("h1");
  }

  nlohmann::json box() {
    auto tested = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
    EXPECT_TRUE(tested) << tested.error();
    return tested ? nlohmann::json::parse(*tested) : nlohmann::json();
  }
};

TEST_F(TalkingHost, AGreetingOnStandardOutputNeverReachesACommandsOutput) {
  greet();
  seed({{"world/level.dat", "v1"}, {"server.properties", "motd=a\n"}});
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  // the greeting is really there for a plain login
  auto raw = ssh_exec(**conn, "echo hi", kSshRunSecs);
  ASSERT_TRUE(raw) << raw.error();
  ASSERT_NE(raw->out.find(kGreeting), std::string::npos) << raw->out;

  struct Row {
    const char* command;
    std::string out;
    int status;
  };
  const Row rows[] = {
      {"echo hi", "hi\n", 0},
      {"printf 'no line feed'", "no line feed", 0},
      {"printf 'out'; exit 4", "out", 4},
      {"", "", 0},
      // a command's output that names a mark of ours ends nothing early
      {"echo ovk-in; echo ovk-out 0", "ovk-in\novk-out 0\n", 0},
  };
  for (const Row& row : rows) {
    auto out = ssh_run(**conn, row.command);
    ASSERT_TRUE(out) << row.command << ": " << out.error();
    EXPECT_EQ(out->out, row.out) << row.command;
    EXPECT_EQ(out->status, row.status) << row.command;
    EXPECT_EQ(out->err, "") << row.command;
  }
  std::string streamed;
  auto ended = ssh_stream(**conn, "echo streamed", 100ms, [&](std::string_view bytes) {
    streamed += bytes;
    return true;
  });
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(streamed, "streamed\n");

  // Debian's own sshd runs its SFTP server through the login's shell, which greets it too
  sshd.sftp_command = "/usr/lib/openssh/sftp-server";
  restart_with("");
  EXPECT_EQ(call(Where::Ssh, "read_editable_file", {{"path", "server.properties"}}), "\"motd=a\\n\"");
  EXPECT_EQ(call(Where::Ssh, "save_editable_file", {{"path", "server.properties"}, {"content", "motd=b\n"}}), "null");
  EXPECT_EQ(read_file(srv / "server.properties"), "motd=b\n");

  // a backup names a real archive, which restores
  auto made = call(Where::Ssh, "create_backup", {{"note", "greeted"}});
  ASSERT_FALSE(made.starts_with("error: ")) << made;
  std::string name = nlohmann::json::parse(made)["fileName"];
  EXPECT_TRUE(name.ends_with("-manual.tar.gz")) << name;
  EXPECT_GT(nlohmann::json::parse(made)["createdAt"].get<uint64_t>(), 0u) << "the host listed it: " << made;
  EXPECT_EQ(name.find(kGreeting), std::string::npos) << name;
  fs::path archive = fs::path(remote_backup_folder(srv.string())) / name;
  auto listing = test::run_program({"tar", "-tzf", archive.string()});
  EXPECT_TRUE(listing.status.success()) << archive << ": " << listing.err;
  EXPECT_NE(listing.out.find("./world/level.dat"), std::string::npos) << listing.out;
  write_file(srv / "world" / "level.dat", "v2");
  auto restored = call(Where::Ssh, "restore_backup", {{"fileName", name}});
  EXPECT_FALSE(restored.starts_with("error: ")) << restored;
  EXPECT_EQ(read_file(srv / "world" / "level.dat"), "v1");

  // an archive in the folder unpacks under its own name
  test::write_zip(srv / "w.zip", {{test::ZipItem::File, "a.txt", "A"}, {test::ZipItem::File, "data/b.txt", "B"}});
  EXPECT_EQ(call(Where::Ssh, "unzip_server_path", {{"path", "w.zip"}}), "\"w\"");
  EXPECT_EQ(read_file(srv / "w" / "data" / "b.txt"), "B");

  // the host test's fields hold what the host is, a server's folder among them
  fs::path lobby = home() / "lobby";
  fs::create_directories(lobby);
  write_file(lobby / "server.jar", "not really a jar");
  write_file(lobby / "fake-scenario.txt", "lifetime 120\nboot\ndone\n");
  test::ServerRun server(lobby, {test::fake_java_link(home()).string(), "-Xmx1G", "-jar", "server.jar", "nogui"});
  ASSERT_GT(server.pid(), 0) << server.spawn_error();
  ASSERT_TRUE(server.wait_for_line("Done"));
  nlohmann::json tested = box();
  EXPECT_EQ(tested.dump().find(kGreeting), std::string::npos) << tested.dump();
  EXPECT_FALSE(tested["os"].get<std::string>().empty());
  EXPECT_EQ(tested["missingTools"], nlohmann::json::array());
  bool found = false;
  for (const auto& s : tested["servers"])
    if (s["pid"] == server.pid()) found = s["folder"] == lobby.string();
  EXPECT_TRUE(found) << tested.dump();
  // the Java of a login shell, which reads ~/.profile
  auto java = test::run_program({"/bin/bash", "-lc", "command -v java"});
  if (!trim(java.out).empty()) {
    EXPECT_TRUE(tested["java"].get<std::string>().ends_with(" · " + trim(java.out))) << tested["java"];
  }
}

TEST_F(TalkingHost, ALoginThatRunsNothingFailsASaveWithOurSentence) {
  // a login that lets SFTP through and runs nothing else, as a restricted shell does
  fs::path only_sftp = sshd.dir() / "only-sftp";
  write_file(only_sftp, "#!/bin/sh\ncase \"$SSH_ORIGINAL_COMMAND\" in */sftp-server*) exec /usr/lib/openssh/sftp-server;; esac\n"
                        "exit 0\n");
  fs::permissions(only_sftp, fs::perms::owner_all);
  // a login that prints more than any greeting before it runs what was asked
  fs::path chatty = sshd.dir() / "chatty";
  write_file(chatty, "#!/bin/sh\nhead -c 70000 /dev/zero | tr '\\0' x\nexec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n");
  fs::permissions(chatty, fs::perms::owner_all);
  const std::string target = (srv / "server.properties").string();
  const std::string closed = target + "에 쓸 수 없어요: SFTP를 시작할 수 없어요: SSH 서버가 SFTP 세션을 닫았어요.";
  struct Row {
    const char* what;
    std::string force_command, sftp_command;
    std::string error;
    bool runs_commands = false;
  };
  const Row rows[] = {
      {"ForceCommand true", "true", "", closed},
      {"ForceCommand that greets and ends", "echo hello there; exit 0", "/usr/lib/openssh/sftp-server", closed},
      {"SFTP and nothing else", only_sftp.string(), "/usr/lib/openssh/sftp-server",
       target + "에 쓸 수 없어요: " + std::string(kHostRunsNothing)},
      {"a login that prints on and on", chatty.string(), "/usr/lib/openssh/sftp-server",
       target + "에 쓸 수 없어요: SFTP를 시작할 수 없어요: SSH 서버가 SFTP 대신 다른 글을 보냈어요. 로그인할 때 글을 출력하는 "
                "셸 설정(.bashrc 등)이나 ForceCommand가 걸려 있는지 확인해주세요.",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sshd.sftp_command = row.sftp_command;
    restart_with("ForceCommand " + row.force_command + "\n");
    write_file(srv / "server.properties", "motd=a\n");
    std::string saved = call(Where::Ssh, "save_editable_file", {{"path", "server.properties"}, {"content", "motd=b\n"}});
    EXPECT_EQ(saved, "error: " + row.error);
    EXPECT_EQ(read_file(srv / "server.properties"), "motd=a\n");
    // a working file made over SFTP goes over SFTP, where no command runs
    EXPECT_EQ(test::names_in(srv), std::vector<std::string>{"server.properties"});
    auto conn = ssh_connect("h1");
    ASSERT_TRUE(conn) << conn.error();
    if (row.runs_commands) continue;
    EXPECT_EQ(ssh_run(**conn, "mkdir made-here").error(), kHostRunsNothing);
    auto streamed = ssh_stream(**conn, "echo streamed", 100ms, [](std::string_view) { return true; });
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error(), kHostRunsNothing);
  }
}

TEST_F(TalkingHost, TheHostTestNamesEachToolTheHostLacks) {
  // BusyBox's kind of tail (no --pid) and stat (no -c) ahead of the system's:
  // the console follows its log without --pid, so only the stat is named
  fs::path odd = sshd.dir() / "odd-bin";
  auto refusing = [&](const std::string& tool, const std::string& option) {
    write_file(odd / tool, "#!/bin/sh\nfor a; do case \"$a\" in " + option + "*) echo \"" + tool +
                               ": unrecognized option '$a'\" >&2; exit 1;; esac; done\nexec /usr/bin/" + tool + " \"$@\"\n");
    fs::permissions(odd / tool, fs::perms::owner_all);
  };
  refusing("tail", "--pid");
  refusing("stat", "-c");
  // every program of the system but two
  fs::path sparse = sshd.dir() / "sparse-bin";
  fs::create_directories(sparse);
  for (const auto& entry : fs::directory_iterator("/usr/bin")) {
    std::string program = entry.path().filename();
    if (program != "od" && program != "sha512sum") fs::create_symlink(entry.path(), sparse / program);
  }
  struct Row {
    const char* what;
    std::string path;
    std::vector<std::string> missing;
  };
  const Row rows[] = {
      {"a plain host", "", {}},
      {"BusyBox's tail and stat", odd.string() + ":/usr/bin:/bin", {"stat -c"}},
      {"no od or sha512sum", sparse.string(), {"od", "sha512sum"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    restart_with("", row.path);
    nlohmann::json tested = box();
    EXPECT_EQ(tested["missingTools"], nlohmann::json(row.missing));
    EXPECT_TRUE(tested["tmux"]) << "the rest of the test goes on";
  }
}

}  // namespace
}  // namespace ov
