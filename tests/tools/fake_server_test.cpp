// The fake server that stands in for `java`, and the tiny real server jar.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/program.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"
#include "tools/tiny_server.hpp"

namespace ov::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the fake `java` as a real child process, and at the end a small real server jar, and checks
// what a launcher would see: output lines, exit codes, signals and files left in the folder. A
// fixture test puts its scenario file, if it has one, into the temporary folder first, then builds
// a ServerRun, whose constructor starts the process there. From then on the test talks through the
// child's standard input and reads lines that ServerRun's two reader threads collect. Waiting for
// a known line is what makes it sound to send a signal or read a recorded file next. Exact
// comparisons of output come after the exit and the closing of both streams.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, nl;
  while ((nl = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  // A last line without a newline counts, but a closing newline adds no empty line: "a\nb" and
  // "a\nb\n" both give {"a", "b"}. ServerRun's readers split the same way, so the two can be
  // compared.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Signal 0 delivers nothing and only asks whether the process can be signalled. One that ended but
// was not yet reaped still counts as alive.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class FakeServerTest : public ::testing::Test {
 protected:
  // The launches name server.jar, and a jar that is not there ends a launch with code 1, so a
  // two-byte placeholder has to exist first.
  void SetUp() override { write_file(dir_.path() / "server.jar", "PK"); }
  // Call this before building the ServerRun, which starts the process at once, and only once per
  // test: copy_file throws when the target already exists.
  void scenario(const std::string& name) {
    fs::copy_file(fake_fixture(name), dir_.path() / "fake-scenario.txt");
  }
  void scenario_text(std::string_view text) { write_file(dir_.path() / "fake-scenario.txt", text); }
  fs::path folder() const { return dir_.path(); }

  // The fixture outlives the test body, so a ServerRun local to a test has killed its process
  // group before this folder object is destroyed.
  TempDir dir_;
};

TEST_F(FakeServerTest, AnswersVersionOnStandardErrorLikeAJdk) {
  struct Case {
    std::string env;       // FAKE_JAVA_VERSION, empty for none
    std::string sidecar;   // fake-java-version.txt beside the program
    std::string expected;  // the quoted version
  };
  // The cases fix the precedence: the variable wins over the sidecar, and the sidecar over the
  // default. With "25" and "16.0.2" both given, "25" is expected.
  for (const Case& c : {Case{"", "", "21.0.2"}, Case{"17.0.1", "", "17.0.1"},
                        Case{"1.8.0_421", "", "1.8.0_421"}, Case{"", "16.0.2", "16.0.2"},
                        Case{"25", "16.0.2", "25"}}) {
    SCOPED_TRACE(c.env + "/" + c.sidecar);
    // Copied under the name "java", as a server's Java path names it.
    TempDir bin;
    // A fresh folder for each case keeps one case's sidecar from reaching the next. The sidecar
    // lies beside this link, not beside the program it points to.
    fs::create_symlink(fake_java_path(), bin.path() / "java");
    if (!c.sidecar.empty()) write_file(bin.path() / "fake-java-version.txt", c.sidecar + "\n");
    // Handed over even when empty; the first and fourth cases expect an empty value to count as
    // none.
    std::vector<std::pair<std::string, std::string>> env = {{"FAKE_JAVA_VERSION", c.env}};
    auto done = run_program({(bin.path() / "java").string(), "-version"}, 10s, env);
    ASSERT_TRUE(done.status.success()) << done.err;
    EXPECT_EQ(done.out, "");
    auto lines = split_lines(done.err);
    ASSERT_EQ(lines.size(), 3u) << done.err;
    EXPECT_EQ(lines[0], "openjdk version \"" + c.expected + "\" 2024-01-16");
    EXPECT_TRUE(lines[1].starts_with("OpenJDK Runtime Environment (build " + c.expected));
    EXPECT_TRUE(lines[2].starts_with("OpenJDK 64-Bit Server VM"));
  }
}

TEST_F(FakeServerTest, RecordsArgumentsStartsAnswersAndStops) {
  std::vector<std::string> argv = {fake_java_path().string(),
                                   "-Xms1024M",
                                   "-Xmx4096M",
                                   "-Dstdout.encoding=UTF-8",
                                   "-Duser.language=en",
                                   "-XX:+UseG1GC",
                                   "-jar",
                                   "server.jar",
                                   "nogui"};
  ServerRun run(folder(), argv);
  ASSERT_EQ(run.spawn_error(), "");
  // No scenario file is written here, so this is the fake's default run. Reaching this line also
  // means the files read below have been written.
  ASSERT_TRUE(run.wait_for_line("Done (1.234s)! For help, type \"help\""));

  auto out = run.out_lines();
  EXPECT_EQ(out.front(), "[12:00:00] [Server thread/INFO]: Starting minecraft server version 1.21.1");
  std::vector<std::string> recorded = split_lines(read_file(folder() / "fake-java-argv.txt"));
  // The program's own path is not recorded, so the comparison starts at the second element.
  EXPECT_EQ(recorded, std::vector<std::string>(argv.begin() + 1, argv.end()));
  auto pids = read_file(folder() / "fake-java-pid.txt");
  // Process id, then group id: a child with pid 4321 that leads its group writes "4321 4321".
  EXPECT_EQ(pids, std::to_string(run.pid()) + " " + std::to_string(run.pid()) + "\n")
      << "the fake leads its own process group";

  // The padding shows that the command is recognised despite the spaces, while fake-stdin.txt,
  // checked below, keeps the bytes as sent.
  ASSERT_TRUE(run.send("  list  \n"));
  EXPECT_TRUE(run.wait_for_line("]: There are 0 of a max of 20 players online: "));
  ASSERT_TRUE(run.send("tps\n"));
  EXPECT_TRUE(run.wait_for_line("]: TPS from last 1m, 5m, 15m: 20.0, 20.0, 20.0"));
  ASSERT_TRUE(run.send("stop\n"));
  auto status = run.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // wait_exit gives the readers just one second and ignores whether they finished, so completeness
  // is asserted here before the lines are copied again.
  ASSERT_TRUE(run.wait_output_closed());
  out = run.out_lines();
  EXPECT_NE(std::find(out.begin(), out.end(), "[12:00:00] [Server thread/INFO]: Stopping the server"),
            out.end());
  EXPECT_EQ(read_file(folder() / "fake-stdin.txt"), "  list  \ntps\nstop\n");
  // The log file holds the same log lines as standard output.
  EXPECT_EQ(split_lines(read_file(folder() / "logs" / "latest.log")), out);
}

TEST_F(FakeServerTest, RefusesWhatTheRealLauncherRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Case& c :
       {Case{{"-jar", "missing.jar", "nogui"}, "Error: Unable to access jarfile missing.jar"},
        Case{{"@user_jvm_args.txt", "nogui"}, "Error: could not open `user_jvm_args.txt'"}}) {
    std::vector<std::string> argv = {fake_java_path().string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ServerRun run(folder(), argv);
    auto status = run.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 1);
    ASSERT_TRUE(run.wait_output_closed());
    EXPECT_EQ(run.err_lines(), std::vector<std::string>{c.error});
    EXPECT_TRUE(run.out_lines().empty());
  }
}

TEST_F(FakeServerTest, FloodsExactlyTheLinesAskedFor) {
  scenario("flood.txt");
  ServerRun run(folder(), ServerRun::java_argv());
  // The reader appends in order, so once the last flood line is there, all earlier ones are in the
  // copy taken next.
  ASSERT_TRUE(run.wait_for_line("Flood line 1200 of 1200"));
  auto out = run.out_lines();
  std::vector<std::string> flood;
  for (const auto& l : out)
    if (l.find("Flood line") != std::string::npos) flood.push_back(l);
  ASSERT_EQ(flood.size(), 1200u);
  for (size_t i = 0; i < flood.size(); ++i)
    ASSERT_TRUE(flood[i].ends_with("Flood line " + std::to_string(i + 1) + " of 1200")) << flood[i];
}

TEST_F(FakeServerTest, PrintsColoursAndInvalidBytesAsTheyStand) {
  // The doubled backslashes put the escapes into the file as text, and the fake turns them into
  // bytes: \xff\x41 becomes the byte 0xff followed by "A".
  scenario_text("print \\e[32mhello\\e[0m\nprint caf\\xe9 \\xff\\x41\neprint oops \\t!\nexit 0\n");
  ServerRun run(folder(), ServerRun::java_argv());
  ASSERT_TRUE(run.wait_exit());
  ASSERT_TRUE(run.wait_output_closed());
  // The literal is split before "A" because A is a hex digit and would otherwise be read as part
  // of the \xff escape. The scenario has no boot step, so these two lines are the whole output.
  EXPECT_EQ(run.out_lines(), (std::vector<std::string>{"\x1b[32mhello\x1b[0m", "caf\xe9 \xff" "A"}));
  EXPECT_EQ(run.err_lines(), std::vector<std::string>{"oops \t!"});
}

TEST_F(FakeServerTest, CrashesWithACrashLikeLastLineAndItsExitCode) {
  scenario_text("boot\ndone\ncrash 3\n");
  ServerRun run(folder(), ServerRun::java_argv());
  auto status = run.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 3);
  ASSERT_TRUE(run.wait_output_closed());
  auto out = run.out_lines();
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) {
    return l.ends_with("[Server thread/ERROR]: Encountered an unexpected exception");
  }));
  // Only the last line will do here, which is why the output had to be closed first.
  EXPECT_NE(out.back().find("This crash report has been saved to: "), std::string::npos);
  auto reports = folder() / "crash-reports";
  ASSERT_TRUE(fs::is_directory(reports));
  auto first = fs::directory_iterator(reports)->path();
  EXPECT_TRUE(read_file(first).starts_with("---- Minecraft Crash Report ----"));
}

TEST_F(FakeServerTest, StopsOnTermLikeTheJvm) {
  scenario("vanilla.txt");
  ServerRun run(folder(), ServerRun::java_argv());
  ASSERT_TRUE(run.wait_for_line("Done ("));
  ::kill(run.pid(), SIGTERM);
  auto status = run.wait_exit();
  ASSERT_TRUE(status);
  // 128 + 15, the number of SIGTERM, which is how a JVM reports ending on that signal.
  EXPECT_EQ(status->code, 143);
}

TEST_F(FakeServerTest, HangingServerIgnoresStopAndItsGrandchildSharesTheGroup) {
  scenario("hang.txt");
  ServerRun run(folder(), ServerRun::java_argv());
  ASSERT_TRUE(run.wait_for_line("Done ("));
  // The grandchild's pid comes through a file, which may appear later than the "Done" line, hence
  // a wait of its own.
  auto grandchild_text = wait_for_file_line(folder() / "fake-grandchild-pid.txt", 15s);
  ASSERT_TRUE(grandchild_text);
  pid_t grandchild = std::stoi(*grandchild_text);
  EXPECT_EQ(::getpgid(grandchild), run.pid());

  ASSERT_TRUE(run.send("stop\n"));
  ::kill(run.pid(), SIGTERM);
  // Running out of time reaps nothing, so the same run can be waited for again after the kill
  // below.
  EXPECT_FALSE(run.wait_exit(700ms)) << "a hanging server ignores stop and SIGTERM";
  EXPECT_TRUE(alive(grandchild));

  platform::kill_process_group(run.pid(), SIGKILL);
  ASSERT_TRUE(run.wait_exit());
  // The grandchild is not this process's child, so wait_exit cannot reap it. The loop allows 300 ×
  // 10 ms, about 3 seconds, for the group to disappear.
  for (int i = 0; i < 300 && platform::process_group_alive(run.pid()); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(platform::process_group_alive(run.pid())) << "the grandchild went with the group";
}

TEST_F(FakeServerTest, KeepsRunningAfterAStopWhenItsGrandchildOutlivesIt) {
  scenario_text("grandchild 30\ndone\n");
  ServerRun run(folder(), ServerRun::java_argv());
  ASSERT_TRUE(run.wait_for_line("Done ("));
  auto grandchild_text = wait_for_file_line(folder() / "fake-grandchild-pid.txt", 15s);
  ASSERT_TRUE(grandchild_text);
  pid_t grandchild = std::stoi(*grandchild_text);
  ASSERT_TRUE(run.send("stop\n"));
  // The grandchild may hold the output pipes open, so this test relies on the exit status alone
  // and never requires the streams to close.
  auto status = run.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(alive(grandchild)) << "the grandchild keeps running";
  // A process group lasts as long as any member does, so its id stays valid after its leader has
  // ended.
  EXPECT_TRUE(platform::process_group_alive(run.pid()));
  // ServerRun's end kills the group, grandchild included.
}

TEST_F(FakeServerTest, CommandsWaitForTheEndOfTheStart) {
  scenario_text("boot\nsleep 300\ndone\n");
  ServerRun run(folder(), ServerRun::java_argv());
  // Sent without waiting for "Done", so the command sits in the pipe while the scenario is still
  // in its boot and sleep steps.
  ASSERT_TRUE(run.send("stop\n"));
  auto status = run.wait_exit();
  ASSERT_TRUE(status);
  auto out = run.out_lines();
  auto done = std::find_if(out.begin(), out.end(),
                           [](const std::string& l) { return l.find("Done (") != std::string::npos; });
  auto stopping = std::find_if(out.begin(), out.end(), [](const std::string& l) {
    return l.find("Stopping the server") != std::string::npos;
  });
  ASSERT_NE(done, out.end());
  // Both iterators point into the same vector, so the smaller one is the line printed earlier.
  EXPECT_LT(done, stopping);
}

// ---- the tiny real server jar under the machine's JDK ----

TEST(TinyServer, RunsUnderTheRealJdkAndObeysStop) {
  TempDir dir;
  auto built = build_tiny_server_jar(dir.path() / "build", dir.path() / "server" / "server.jar");
  // Without a jar there is nothing to run, so a machine that cannot build one skips the test with
  // the builder's message.
  if (!built) GTEST_SKIP() << built.error();
  fs::path folder = dir.path() / "server";
  ServerRun run(folder, {on_path("java")->string(), "-Xms64M", "-Xmx256M", "-Dstdout.encoding=UTF-8", "-jar",
                         "server.jar", "nogui"});
  ASSERT_TRUE(run.wait_for_line("[Server thread/INFO]: Starting minecraft server version 1.21.1", 30s));
  // The match starts after the number because a real start takes a different time on each run.
  ASSERT_TRUE(run.wait_for_line("s)! For help, type \"help\"", 30s));
  auto launch = split_lines(read_file(folder / "tiny-server-launch.txt"));
  auto has = [&](const std::string& line) {
    return std::find(launch.begin(), launch.end(), line) != launch.end();
  };
  EXPECT_TRUE(has("jvm -Xmx256M"));
  EXPECT_TRUE(has("jvm -Xms64M"));
  EXPECT_TRUE(has("arg nogui"));
  // The canonical path is compared because a process sees its working directory with symbolic
  // links resolved.
  EXPECT_TRUE(has("dir " + fs::canonical(folder).string()));

  ASSERT_TRUE(run.send("list\n"));
  EXPECT_TRUE(run.wait_for_line("There are 0 of a max of 20 players online: "));
  ASSERT_TRUE(run.send("stop\n"));
  auto status = run.wait_exit(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // Read only after the exit, when the server can add nothing more to its log.
  EXPECT_NE(read_file(folder / "logs" / "latest.log").find("Stopping the server"), std::string::npos);
}

}  // namespace
}  // namespace ov::test
