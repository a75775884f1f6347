// What is looked at and chosen on an SSH host before a server there starts,
// on a real sshd: the host's Java runtimes, the check ahead of a start, start
// files with their fingerprint, launch settings, the ping, leaving the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/text.hpp"
#include "console/rcon_and_ping.hpp"
#include "power/power_actions.hpp"
#include "servers/launch_settings.hpp"
#include "servers/precheck.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/start_scripts.hpp"
#include "servers/trash.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"
#include "ssh/start_checks.hpp"
#include "ssh/state.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/server_fixture.hpp"
#include "ssh/sshd_fixture.hpp"
#include "state/app.hpp"
#include "support/program.hpp"
#include "tools/tiny_server.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

// Fixture for the start tests. The helpers below build a fake JDK and an unsaved server record; a
// test adjusts the record and then passes it to add(), so whatever the record should hold has to
// be set before that call.
class RemoteStartTest : public test::RemoteServerTest {
 protected:
  // fake-java as a runtime of the host, answering -version with `version`.
  fs::path java_at(const fs::path& home_folder, const std::string& version) {
    // home_folder plays the JDK's home, so the program lands in its bin folder with the version
    // text beside it. Existing folders and an existing copy are accepted, because remote_server()
    // builds the same jdk folder again each time a test calls it.
    fs::create_directories(home_folder / "bin");
    fs::path java = home_folder / "bin" / "java";
    fs::copy_file(test::fake_java_path(), java, fs::copy_options::overwrite_existing);
    test::write_file(home_folder / "bin" / "fake-java-version.txt", version + "\n");
    return java;
  }
  // Returns a record that is not yet in the app's list, though its Java is already written to
  // disk. The Java sits under sshd.dir() rather than the login's home, so tests can tell it apart
  // from a runtime placed in .sdkman.
  ServerInstance remote_server() {
    ServerInstance s;
    s.id = id, s.name = "Remote", s.path = srv.string(), s.remoteHost = "h1";
    s.core = "Paper", s.version = "1.21.1", s.maxMemoryMib = 512;
    s.javaPath = java_at(sshd.dir() / "jdk", "21.0.2").string();
    return s;
  }
  // A program at `folder`/bin/java that says `first` on its standard error and
  // then is fake-java answering `version`.
  fs::path talking_java_at(const fs::path& folder, const std::string& first, const std::string& version) {
    // The copy of fake-java and its version text go under folder/real, while folder/bin/java is a
    // shell script in front of it. exec hands over the process, and "$@" passes each argument on
    // unsplit, so the caller sees one program with one extra line on standard error.
    fs::path real = java_at(folder / "real", version);
    fs::path java = folder / "bin" / "java";
    fs::create_directories(java.parent_path());
    test::write_file(java, "#!/bin/sh\necho " + shell_quote(first) + " >&2\nexec " + shell_quote(real.string()) + " \"$@\"\n");
    fs::permissions(java, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return java;
  }
  // The assertion inside this helper ends the helper alone: if the save fails, the test is marked
  // failed but its next lines still run.
  void add(const ServerInstance& s) { ASSERT_TRUE(test::add_instances({s})); }
  // The "=" asks tmux for an exact session name. Without it tmux also accepts a prefix, so a
  // session named after id + "-0" could pass for the one of id.
  bool session_runs() { return test::run_program({"tmux", "has-session", "-t", "=" + session_name(id)}).status.success(); }
  std::string sha256_of(const fs::path& file) {
    // sha256sum prints 64 hex digits, then the file name; the cut keeps the digits. For a file
    // that can't be read the output is empty, and so is the result, which then fails the
    // comparison.
    return test::run_program({"sha256sum", file.string()}).out.substr(0, 64);
  }
};

TEST_F(RemoteStartTest, ListsTheHostsJavaRuntimesForItsServersOnly) {
  // The version folder's name, 21.0.2-tem, is what the listing is expected to report as the
  // runtime's source, while the major number 21 comes out of 21.0.2.
  fs::path java = java_at(sshd.home() / ".sdkman" / "candidates" / "java" / "21.0.2-tem", "21.0.2");
  add(remote_server());
  ServerInstance local;
  local.id = "here", local.name = "here", local.path = folder.string();
  add(local);

  auto runtimes = list_remote_javas(app, id);
  ASSERT_TRUE(runtimes) << runtimes.error();
  auto it = std::find_if(runtimes->begin(), runtimes->end(), [&](const JavaRuntime& r) { return r.path == java; });
  ASSERT_NE(it, runtimes->end());
  EXPECT_EQ(it->major, 21u);
  EXPECT_EQ(it->source, "21.0.2-tem");
  EXPECT_FALSE(it->managed);
  // the Java of the login's PATH comes first, named so
  std::string on_path = trim(test::run_program({"bash", "-lc", "command -v java"}).out);
  // A machine with no Java on its login PATH gives an empty string here, and then there is no
  // first place to check; the rest of the test still counts.
  if (!on_path.empty()) {
    EXPECT_EQ(runtimes->front().path, on_path);
    EXPECT_EQ(runtimes->front().source, "PATH 기본");
  }

  // The two refusals differ: "here" is in the list but has no SSH host, while "nobody" is not in
  // the list at all.
  EXPECT_EQ(list_remote_javas(app, "here").error(), "SSH 서버가 아니에요.");
  EXPECT_EQ(list_remote_javas(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

// The overview judges a server's Java by the version the program says over
// the same login, not by a file beside it nor by the PATH's Java: its own
// Java (not in any folder the listing looks in, with no release file) is
// listed with its version, and one whose version cannot be read with 0.
TEST_F(RemoteStartTest, ListsTheServersOwnJavaWithTheVersionItSays) {
  struct Case {
    std::string name;
    // A function rather than a path, so a case's files are written when its turn comes in the loop
    // and not while the table is built.
    std::function<std::string()> java;
    uint32_t major;
  };
  const std::vector<Case> cases = {
      {"fake-java answering 21.0.2", [&] { return java_at(sshd.dir() / "jdk", "21.0.2").string(); }, 21},
      {"a JAVA_TOOL_OPTIONS line first",
       [&] { return talking_java_at(sshd.dir() / "told", "Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=\"UTF-8\"", "17.0.9").string(); },
       17},
      {"no version at all",
       [&] { return talking_java_at(sshd.dir() / "mute", "Error: could not find libjvm.so", "no version").string(); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerInstance s = remote_server();
    // The case's position in the vector, from pointer subtraction, gives the ids id-0, id-1 and
    // id-2. This depends on c being a reference; a copy would have an address outside the vector.
    s.id = id + "-" + std::to_string(&c - cases.data());
    s.javaPath = c.java();
    // Two parents up from bin/java is the JDK's home. With no release file there, the expected
    // version can't have been read from one.
    ASSERT_FALSE(fs::exists(fs::path(s.javaPath).parent_path().parent_path() / "release"));
    add(s);
    auto runtimes = list_remote_javas(app, s.id);
    ASSERT_TRUE(runtimes) << runtimes.error();
    auto own = std::find_if(runtimes->begin(), runtimes->end(), [&](const JavaRuntime& r) { return r.path == s.javaPath; });
    ASSERT_NE(own, runtimes->end());
    EXPECT_EQ(*own, (JavaRuntime{s.javaPath, c.major, "직접 선택", false}));
    // Finding the entry once is not enough: a server's own Java must not be listed a second time
    // by another route.
    EXPECT_EQ(std::count_if(runtimes->begin(), runtimes->end(), [&](const JavaRuntime& r) { return r.path == s.javaPath; }), 1);
  }
  // a Java path of another server of the host is not this one's
  auto others = list_remote_javas(app, id + "-0");
  // By now all three servers are saved on the same host. id-0 uses the jdk folder and the /told/
  // path belongs to id-1, so finding it here would mean that settings leak between servers.
  ASSERT_TRUE(others);
  EXPECT_FALSE(std::any_of(others->begin(), others->end(), [&](const JavaRuntime& r) { return r.path.find("/told/") != std::string::npos; }));
}

TEST_F(RemoteStartTest, ChecksAheadOfAStartOnTheHost) {
  const std::string no_java_fix = "고른 Java 경로에 Java가 없어요. 개요의 Java 칸에서 다시 골라주세요.";
  struct Case {
    std::string name;
    // Runs after the folder is rebuilt and before the record is saved, so a case can change the
    // files on the host, the record, or both.
    std::function<void(ServerInstance&)> setup;
    std::vector<std::string> titles;
  };
  std::vector<Case> cases = {
      {"ready", [&](ServerInstance&) { test::write_file(srv / "eula.txt", "EULA=TRUE\n"); }, {}},
      {"eula refused and an old java",
       [&](ServerInstance& s) {
         test::write_file(srv / "eula.txt", "#x\neula=false\n");
         s.javaPath = java_at(sshd.dir() / "jdk17", "17.0.9").string();
       },
       {"Minecraft EULA에 동의하지 않았어요", "SSH 서버의 Java 17로는 이 서버를 켤 수 없어요"}},
      {"stored jar missing, no java there",
       [&](ServerInstance& s) {
         // This case has no eula.txt either, yet expects just the jar and Java titles: a missing
         // file is not reported as a refused EULA, unlike the eula=false of the case before.
         fs::remove(srv / "server.jar");
         s.serverJar = "paper.jar";
         s.javaPath = (sshd.dir() / "nothing" / "bin" / "java").string();
       },
       {"서버 파일이 없어요", "SSH 서버에서 Java를 찾을 수 없어요"}},
      {"a Java that says another line before its version",
       [&](ServerInstance& s) {
         test::write_file(srv / "eula.txt", "eula=true\n");
         s.javaPath = talking_java_at(sshd.dir() / "told", "Picked up JAVA_TOOL_OPTIONS: -Dx=1", "21.0.2").string();
       },
       {}},
      {"a start file looks for no jar",
       [&](ServerInstance& s) {
         fs::remove(srv / "server.jar");
         s.startScript = "start.sh";
       },
       {}},
      {"folder gone, custom command", [&](ServerInstance& s) {
         // With a custom command, a missing folder comes back as a finding. The server "gone"
         // further down has the same path without a custom command, and there the whole check
         // returns an error instead.
         s.path = (sshd.dir() / "gone").string();
         s.customCommand = "java -jar x.jar";
       },
       {"서버 폴더를 찾을 수 없어요"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a folder holding nothing but server.jar. An eula.txt left by an
    // earlier case would otherwise decide the result of the next.
    fs::remove_all(srv);
    fs::create_directories(srv);
    test::write_file(srv / "server.jar", "jar");
    ServerInstance s = remote_server();
    s.id = id + "-" + std::to_string(&c - cases.data());
    c.setup(s);
    add(s);
    auto findings = precheck_instance(app, s.id);
    ASSERT_TRUE(findings) << findings.error();
    std::vector<std::string> titles;
    for (const Finding& f : *findings) {
      titles.push_back(f.title);
      EXPECT_EQ(f.level, "막힘");
    }
    // Compares the order as well as the titles. The Java finding comes last in both cases that
    // have one, which is why the fix texts below are read from back().
    EXPECT_EQ(titles, c.titles);
    if (c.name == "stored jar missing, no java there") { EXPECT_EQ(findings->back().fix, no_java_fix); }
    if (c.name == "eula refused and an old java") {
      EXPECT_EQ(findings->back().fix, "이 마인크래프트 버전은 Java 21 이상이 필요해요. 우분투에 새 Java를 설치해주세요.");
    }
  }

  // These two make the check itself fail, so there is no list of findings to read. The second
  // keeps the existing srv folder, which leaves the relative Java path as the cause of its error.
  ServerInstance gone = remote_server();
  gone.id = "gone", gone.path = (sshd.dir() / "gone").string();
  ServerInstance relative = remote_server();
  relative.id = "relative", relative.javaPath = "jdk/bin/java";
  ASSERT_TRUE(test::add_instances({gone, relative}));
  EXPECT_EQ(precheck_instance(app, "gone").error(),
            "SSH 서버에 서버 폴더(" + gone.path + ")가 없어요. 폴더를 옮겼거나 이름을 바꿨는지 확인해주세요.");
  EXPECT_EQ(precheck_instance(app, "relative").error(), "SSH 서버의 Java는 /로 시작하는 전체 경로여야 해요.");
}

TEST_F(RemoteStartTest, AStartFileRunsOnlyWithTheContentLastTrustedAtThisComputer) {
  ServerInstance s = remote_server();
  // Set so that the choice of a start file has something to clear; the stored command is expected
  // to be empty afterwards.
  s.customCommand = "java -jar other.jar";
  add(s);
  test::write_file(srv / "fake-scenario.txt", "lifetime 60\nboot\ndone\n");
  // The space in the name makes every command that carries it to the host depend on correct
  // quoting.
  fs::path start = srv / "start it.sh";
  test::write_file(start, "exec " + shell_quote(s.javaPath) + " -jar server.jar nogui\n");
  // Two entries the listing must leave out: a file with another ending, and a folder whose name
  // ends in .sh.
  test::write_file(srv / "run.bat", "x");
  fs::create_directories(srv / "folder.sh");

  auto names = list_start_scripts(app, id);
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names, std::vector<std::string>{"start it.sh"});
  EXPECT_EQ(set_start_script(app, id, "run.bat").error(), "SSH 서버는 .sh 파일로 시작할 수 있어요.");
  EXPECT_EQ(set_start_script(app, id, "gone.sh").error(), "시작 파일 gone.sh을(를) SSH 서버의 서버 폴더에서 찾을 수 없어요.");
  ASSERT_TRUE(set_start_script(app, id, " start it.sh "));
  ServerInstance stored = *find_instance(id);
  EXPECT_EQ(stored.startScript, "start it.sh");
  // The fingerprint is taken when the file is chosen, so the first browser start already has
  // something to compare with and needs no earlier start from the window.
  EXPECT_EQ(stored.startScriptHash, sha256_of(start));
  EXPECT_EQ(stored.customCommand, "");

  // unchanged: a browser's start runs it
  auto started = start_instance(app, Road::Executor, id);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(session_runs());
  // Ends the first run, so that the session check after the refused start can't be answered by a
  // session that was still there.
  ASSERT_TRUE(force_stop_instance(app, id));

  // changed since: refused from a browser, before anything runs
  test::write_file(start, "exec " + shell_quote(s.javaPath) + " -jar server.jar nogui # changed\n");
  EXPECT_EQ(start_instance(app, Road::Executor, id).error(),
            "시작 파일 start it.sh의 내용이 앱에서 마지막으로 켠 뒤 바뀌었어요. 안전을 위해 이 컴퓨터의 앱에서 한 번 켜 주세요.");
  EXPECT_FALSE(session_runs());
  // the window trusts the new content and records it
  ASSERT_TRUE(start_instance(app, Road::Window, id));
  EXPECT_EQ(find_instance(id)->startScriptHash, sha256_of(start));
  EXPECT_TRUE(session_runs());
  std::vector<std::string> actions;
  auto audit = json::parse_json<std::vector<AuditEntry>>(test::read_file(*audit_log_path()));
  ASSERT_TRUE(audit);
  for (const AuditEntry& e : *audit)
    if (e.serverId == id) actions.push_back(e.action);
  // One entry over everything so far: choosing the file, the unchanged browser start and the
  // refused one add none beside that of the window's start.
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "시작 파일 확인"), 1);

  // a browser's restart with a changed file is refused before the stop
  test::write_file(start, "exec " + shell_quote(s.javaPath) + " -jar server.jar nogui # again\n");
  EXPECT_EQ(restart_instance(app, Road::Executor, id).error(),
            "시작 파일 start it.sh의 내용이 앱에서 마지막으로 켠 뒤 바뀌었어요. 안전을 위해 이 컴퓨터의 앱에서 한 번 켜 주세요.");
  // Both the tmux session and the app's own table still hold the server. Were the stop to come
  // before the comparison, a refused restart would leave the server down.
  EXPECT_TRUE(session_runs());
  EXPECT_TRUE(app.remote().running.with([&](auto& table) { return table.contains(id); }));
}

TEST_F(RemoteStartTest, TheHostChecksTheStartFileAgainRightBeforeItRuns) {
  test::TempDir dir;
  test::write_file(dir.path() / "s.sh", "echo ran > out.txt\n");
  std::string good = sha256_of(dir.path() / "s.sh");
  std::string bad(64, '0');
  // Runs the generated command in a local bash with no app around it, which shows that the command
  // does the comparison by itself. The cd comes first because s.sh and out.txt are relative names.
  auto refused = test::run_program({"bash", "-c", "cd " + shell_quote(dir.path().string()) + " && " +
                                                      remote_start_file_command("s.sh", bad)});
  EXPECT_FALSE(refused.status.success());
  EXPECT_NE(refused.err.find("시작 파일의 내용이 확인한 뒤에 바뀌어서 켜지 않았어요."), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "out.txt"));
  auto ran = test::run_program({"bash", "-c", "cd " + shell_quote(dir.path().string()) + " && " +
                                                  remote_start_file_command("s.sh", good)});
  EXPECT_TRUE(ran.status.success()) << ran.err;
  EXPECT_EQ(test::read_file(dir.path() / "out.txt"), "ran\n");
}

TEST_F(RemoteStartTest, LaunchSettingsTakeAJavaPathOfTheHostAndRewriteItsArgumentFile) {
  ServerInstance s = remote_server();
  s.launchMode = "script";
  // The same argument stands in the stored settings and in the host's file, so the rewritten file
  // shows whether the old one is replaced or left beside the new.
  s.jvmArgs = "-Dold=1";
  add(s);
  test::write_file(srv / "user_jvm_args.txt", "# keep me\n-Xmx1G\n-Dold=1\n");
  fs::path sdk = java_at(sshd.home() / ".sdkman" / "candidates" / "java" / "21.0.2-tem", "21.0.2");

  LaunchSettingsInput input{id, 2048, 1024, "-Dnew=2", "bin/java"};
  EXPECT_EQ(update_launch_settings(app, Road::Window, input).error(), "SSH 서버의 Java는 /로 시작하는 전체 경로여야 해요.");
  // The relative path is refused before the file is touched; a refusal must not leave new memory
  // values next to the old Java.
  EXPECT_EQ(test::read_file(srv / "user_jvm_args.txt"), "# keep me\n-Xmx1G\n-Dold=1\n");

  // from a browser: only a runtime the host's listing finds, never a file in a server folder
  test::write_file(srv / "bin" / "java", "#!/bin/sh\n");
  input.javaPath = (srv / "bin" / "java").string();
  EXPECT_EQ(update_launch_settings(app, Road::Executor, input).error(), "웹에서는 SSH 서버에서 찾은 Java만 고를 수 있어요.");
  input.javaPath = sdk.string();
  auto view = update_launch_settings(app, Road::Executor, input);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(find_instance(id)->javaPath, sdk.string());
  // The comment line stays, -Xmx1G and -Dold=1 go, and the input's 1024 and 2048 become -Xms1024M
  // and -Xmx2048M, followed by the new argument.
  EXPECT_EQ(test::read_file(srv / "user_jvm_args.txt"), "# keep me\n-Xms1024M\n-Xmx2048M\n-Dnew=2\n");
  EXPECT_EQ(test::last_audit(app, id)->action, "실행 설정 저장");
}

// What the host's Java would read passes the local start's checks: the
// stored jvmArgs, the host's user_jvm_args.txt and the installer's file.
TEST_F(RemoteStartTest, AnAgentInTheHostsArgumentFileIsNeverLoadedFromTheWeb) {
  auto java = test::on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  fs::remove(srv / "server.jar");
  auto built = test::build_tiny_server_jar(folder / "tiny-build", srv / "server.jar");
  if (!built) GTEST_SKIP() << built.error();
  ServerInstance s = remote_server();
  s.core = "Forge";
  s.javaPath = fs::canonical(*java).string();
  s.minMemoryMib = 256;
  add(s);
  const std::string args = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt";
  fs::path mark = folder / "agent-mark";
  // The text after "=" is handed to the agent as its option. It names the mark file, whose
  // existence is how the test sees that a JVM loaded the agent.
  const std::string agent = "-agentpath:" OV_BINARY_DIR "/libmarker-agent.so=" + mark.string();
  test::write_file(srv / args, agent + "\n-cp server.jar\nTinyServer\n");

  EXPECT_EQ(start_instance(app, Road::Executor, id).error(),
            "인자 파일 " + args + "의 JVM 인자 " + agent +
                "은(는) 보안상 웹이나 자동 시작으로는 켤 수 없어요. 이 컴퓨터의 앱에서 한 번 켜 주세요.");
  EXPECT_FALSE(session_runs());
  EXPECT_FALSE(fs::exists(mark)) << "Java never ran on the host";

  // stored arguments and the host's user_jvm_args.txt are refused on every road
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    // Writes to the stored list directly instead of going through update_launch_settings, so the
    // refusal seen below is that of the start itself.
    find_in(list, id)->jvmArgs = "-Xloggc:/tmp/gc.log";
    return {};
  }));
  for (Road road : {Road::Executor, Road::Window})
    EXPECT_EQ(start_instance(app, road, id).error(), "보안상 넣을 수 없는 JVM 인자예요: -Xloggc:/tmp/gc.log");
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    // Cleared again so that the next refusal can come from nowhere but user_jvm_args.txt.
    find_in(list, id)->jvmArgs = "";
    return {};
  }));
  test::write_file(srv / "user_jvm_args.txt", "-Xmx512M\n-javaagent:/tmp/evil.jar\n");
  for (Road road : {Road::Executor, Road::Window})
    EXPECT_EQ(start_instance(app, road, id).error(),
              "인자 파일 user_jvm_args.txt에 보안상 넣을 수 없는 JVM 인자가 있어요: -javaagent:/tmp/evil.jar");
  EXPECT_FALSE(session_runs());
  // With this file gone, the agent in the installer's file is the one flagged argument left, and
  // that one is refused by road: the browser's start was turned down, the window's goes through.
  fs::remove(srv / "user_jvm_args.txt");

  // at this computer the owner may start it, and the host's Java loads the agent
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(session_runs());
  bool marked = false;
  // The session exists before Java has got as far as loading the agent, so the mark is polled for
  // up to 200 × 50 ms, about 10 seconds, and the loop ends as soon as it appears.
  for (int i = 0; i < 200 && !(marked = fs::exists(mark)); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(marked) << "the mark would show a load";
  EXPECT_EQ(test::last_audit(app, id)->action, "SSH로 시작");
}

TEST_F(RemoteStartTest, PingsARunningServerAtItsHostsAddress) {
  uint16_t port = test::closed_port();
  ServerInstance s = remote_server();
  s.port = port;
  add(s);
  test::write_file(srv / "server.properties", "server-port=" + std::to_string(port) + "\n");
  test::write_file(srv / "fake-scenario.txt", "lifetime 60\nplayers 3 20\nping\nboot\ndone\n");
  EXPECT_EQ(console::get_server_ping(app, id).error(), "실행 중인 서버만 접속자 수를 확인할 수 있어요.");
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  // Starts out as a failure, so the assertion after the loop has an error to print whatever
  // happens in it.
  Result<PingSnapshot> ping = fail("none");
  // A started session does not answer pings until the server has booted. Failed pings are retried
  // every 100 ms until one succeeds or 30 seconds have passed.
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    ping = console::get_server_ping(app, id);
    if (ping) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(ping) << ping.error();
  EXPECT_EQ(ping->online, 3u);
  EXPECT_EQ(ping->max, 20u);

  // The server is still running and was just pinged, so the error that follows comes from the
  // missing host entry and not from the server's state.
  ASSERT_TRUE(remove_ssh_host("h1"));
  EXPECT_EQ(console::get_server_ping(app, id).error(), "SSH 연결을 찾을 수 없어요.");
}

TEST_F(RemoteStartTest, LeavesTheListOnlyWhenStoppedAndTouchesNothingOnTheHost) {
  add(remote_server());
  // Marks the server as running by hand, with no session behind it: the refusal to remove it
  // follows from this table. Clearing the table below is enough to let the same call succeed.
  app.remote().running.with([&](auto& table) { table[id] = RemoteRun{session_name(id), 0, true}; });
  EXPECT_EQ(trash_instance(app, id).error(), "서버를 먼저 정지해주세요.");
  EXPECT_TRUE(find_instance(id));
  app.remote().running.with([&](auto& table) { table.clear(); });

  ASSERT_TRUE(trash_instance(app, id));
  EXPECT_EQ(find_instance(id).error(), "서버를 찾을 수 없어요.");
  EXPECT_TRUE(fs::exists(srv / "server.jar"));
  auto audit = test::last_audit(app, id);
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->action, "목록에서 제거 (SSH)");
  EXPECT_EQ(audit->detail, srv.string());
  // The trash stays empty because the folder was left on the host; removal drops the list entry
  // and records the folder's path in the audit log.
  EXPECT_TRUE(list_trash_instances()->empty());
}

}  // namespace
}  // namespace ov
