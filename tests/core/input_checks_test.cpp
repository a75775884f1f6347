/*
 * Checks what a user or an installer may hand to the server's launch: console commands, JVM
 * arguments, argument files, start commands and the path of a Java program. Each table pairs an
 * input with the accepted value or the exact refusal, so the wording is part of what is tested.
 * The text checks only split and compare words, while the Java path check runs the program and is
 * therefore tested with small shell scripts written into a temporary folder.
 */
#include "core/input_checks.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>

#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using Words = std::vector<std::string>;

constexpr std::string_view kLineBreak = "콘솔 명령에는 줄바꿈을 넣을 수 없어요.";
constexpr std::string_view kJvmQuote = "JVM 인자의 따옴표가 안 닫혔어요.";
// Ends in a colon and a space because the refused word follows it, as it does for kJvmDenied.
constexpr std::string_view kJvmPrefix = "JVM 인자는 -X·-XX:·-D로 시작하는 것만 넣을 수 있어요: ";
constexpr std::string_view kJvmDenied = "보안상 넣을 수 없는 JVM 인자예요: ";
constexpr std::string_view kJvmBreak = "JVM 인자에 줄바꿈은 넣을 수 없어요.";
constexpr std::string_view kStartQuote = "시작 명령의 따옴표가 안 닫혔어요.";
constexpr std::string_view kStartEmpty = "시작 명령이 비어 있어요. 자동으로 돌리려면 '직접 쓰기'를 끄세요.";
constexpr std::string_view kStartBreak = "시작 명령에 줄바꿈을 넣을 수 없어요.";
constexpr std::string_view kJavaName = "Java 실행 파일은 java여야 해요.";
constexpr std::string_view kJavaMissing = "그 자리에 java가 없어요.";
constexpr std::string_view kNotJava = "그 파일은 Java가 아니에요(-version에 답하지 않아요).";

// Joins two views, which have no + of their own, into the expected message.
std::string cat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

// Trimming comes first and takes in Unicode spaces, so a line break at the end is harmless and one
// inside is refused. A NUL byte inside gets the same refusal.
TEST(ConsoleCommandCheck, TrimsAndRefusesLineBreaksInside) {
  // The NUL case passes the length 7 because a string built from the bare literal would end at the
  // NUL and lose the b.
  struct Case {
    std::string in;
    std::string out;  // empty: refused
  } cases[] = {
      {"say hi", "say hi"},
      {"  say hi\r\n", "say hi"},
      {"\u3000list\u00a0", "list"},
      {"say a\nsay b", ""},
      {"say a\rsay b", ""},
      {std::string("say a\0b", 7), ""},
      {"say \x01 tab\tok", "say \x01 tab\tok"},  // other control characters pass
  };
  for (const auto& c : cases) {
    auto checked = check_console_command(c.in);
    if (c.out.empty()) EXPECT_EQ(checked, std::unexpected(std::string(kLineBreak))) << c.in;
    else EXPECT_EQ(checked, c.out) << c.in;
  }
}

// The text is split as a shell would: an unquoted backslash vanishes, so C:\mc\x becomes C:mcx,
// and single quotes keep it. A # starts a comment only at the beginning of a word, so -Da#b stays
// whole. The words are then judged in order. The opening -X or -D must match in case, which is why
// -xx:onerror fails for its form and -XX:ONOUTOFMEMORYERRORX for being denied.
TEST(JvmArgsCheck, AcceptsOnlyHarmlessOptions) {
  struct Case {
    std::string in;
    Result<Words> out;
  } cases[] = {
      {"", Words{}},
      {"  \n ", Words{}},
      {"-Xmx1G -Dfile.encoding=UTF-8", Words{"-Xmx1G", "-Dfile.encoding=UTF-8"}},
      {"-Xmx1G\n-XX:+UseG1GC\n", Words{"-Xmx1G", "-XX:+UseG1GC"}},
      {"-Xmx1G\r\n-XX:+UseG1GC", fail(std::string(kJvmBreak))},  // the CR stays in the word
      {"-X", Words{"-X"}},
      {"-Xlog:gc", Words{"-Xlog:gc"}},
      {"-XLOG:gc*:FILE=gc.log", fail(cat(kJvmDenied, "-XLOG:gc*:FILE=gc.log"))},
      {"-XX:OnOutOfMemoryError=calc", fail(cat(kJvmDenied, "-XX:OnOutOfMemoryError=calc"))},
      {"-XX:ONOUTOFMEMORYERRORX", fail(cat(kJvmDenied, "-XX:ONOUTOFMEMORYERRORX"))},
      {"-xx:onerror=calc", fail(cat(kJvmPrefix, "-xx:onerror=calc"))},
      {"-jar evil.jar", fail(cat(kJvmPrefix, "-jar"))},
      {"-", fail(cat(kJvmPrefix, "-"))},
      {"-Dok=1 plain -XX:OnError=x", fail(cat(kJvmPrefix, "plain"))},  // the first failure decides
      {R"(-Dpath=C:\mc\x)", Words{"-Dpath=C:mcx"}},
      {R"(-Dpath='C:\mc\x')", Words{R"(-Dpath=C:\mc\x)"}},
      {R"(-Dname="a b")", Words{"-Dname=a b"}},
      {"-Xmx1G # -XX:OnError=x\n-Da#b", Words{"-Xmx1G", "-Da#b"}},
      {"-Dx='open", fail(std::string(kJvmQuote))},
      {"-Dx=\"a\nb\"", fail(std::string(kJvmBreak))},
  };
  for (const auto& c : cases) EXPECT_EQ(check_jvm_args(c.in), c.out) << c.in;
}

TEST(JvmArgsCheck, EveryDeniedOptionIsRefusedInAnyLetterCase) {
  // Each entry is a whole word with a value, since the refusal must quote it exactly as it was
  // typed.
  const char* denied[] = {
      "-Xbootclasspath/a:x.jar", "-XRUNhprof", "-XX:OnError=calc", "-XX:OnOutOfMemoryError=calc",
      "-XX:ErrorFile=/tmp/e", "-XX:HeapDumpPath=/tmp/h", "-XX:DumpLoadedClassList=/tmp/c",
      "-XX:SharedArchiveFile=/tmp/a.jsa", "-XX:Flags=/tmp/f", "-XX:VMOptionsFile=/tmp/o",
      "-XX:LogFile=/tmp/l", "-Xlog:all=debug:file=/tmp/x",
      // recordings, archives and compiler files written or read where the user says
      "-XX:StartFlightRecording=filename=/tmp/r.jfr", "-XX:FlightRecorderOptions=repository=/tmp",
      "-XX:ArchiveClassesAtExit=/tmp/a.jsa", "-XX:CompileCommandFile=/tmp/c", "-XX:CRaCCheckpointTo=/tmp/cr",
      "-XX:+StartAttachListener",
      // classes and native code loaded from where the user says
      "-Dlog4j2.configurationFile=http://x/l.xml", "-Dlog4j.configurationFile=/tmp/l.xml",
      "-Djava.system.class.loader=Evil", "-Djava.library.path=/tmp", "-Djava.ext.dirs=/tmp",
      "-Dloader.path=/tmp/x.jar", "-Dfabric.addMods=/tmp/x.jar",
      // every option that names a file to write
      "-Xlog:gc:/tmp/gc.log", "-Xlog:gc*:file=/tmp/gc.log", "-Xlog:safepoint:#0",
      "-Xloggc:/tmp/gc.log", "-Xlogx", "-XX:PerfDataSaveFile=/tmp/p", "-XX:+PerfDataSaveToFile",
      "-XX:ReplayDataFile=/tmp/r", "-XX:AOTCache=/tmp/a.aot", "-XX:AOTConfiguration=/tmp/a.conf",
      "-XX:JVMCILibDumpJNIConfig=/tmp/j", "-Xverbosegclog:/tmp/gc", "-Xdump:tool:events=throw,exec=calc",
      "-Xtrace:maximal=all,output=/tmp/t", "-Xjit:verbose,vlog=/tmp/v", "-Xshareclasses:cacheDir=/tmp/c",
  };
  for (std::string word : denied) {
    // The harmless option in front shows that the check goes on past a good word and names the bad
    // one.
    EXPECT_EQ(check_jvm_args("-Xms1G " + word), fail(cat(kJvmDenied, word))) << word;
    // the same option in other letter cases (the leading -X or -D kept, as the shape check wants)
    std::string upper = word, lower = word;
    // Starting at 2 turns -XX:OnError=calc into -Xx:onerror=calc, which still passes the check of
    // its form and so reaches the list of denied options.
    for (size_t i = 2; i < word.size(); ++i) {
      // The cast to unsigned char is needed because toupper is undefined for negative values.
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    }
    EXPECT_EQ(check_jvm_args(upper), fail(cat(kJvmDenied, upper))) << upper;
    EXPECT_EQ(check_jvm_args(lower), fail(cat(kJvmDenied, lower))) << lower;
  }
}

// The part after the second colon of -Xlog names the output. Left out or empty, as in
// -Xlog:gc::uptime, it means the console; stdout and stderr are allowed by name. The other words
// are close neighbours of denied ones, such as the minus form that turns PerfDataSaveToFile off,
// and guard against a rule that matches too much.
TEST(JvmArgsCheck, UnifiedLoggingMayWriteOnlyToTheConsole) {
  for (std::string word : {"-Xlog", "-Xlog:gc", "-Xlog:gc*", "-Xlog:gc:stdout", "-Xlog:gc*=debug:stderr:time,level",
                           "-Xlog:gc::uptime", "-Xlog:disable", "-XLOG:gc:stdout", "-XX:-PerfDataSaveToFile",
                           "-Xshareclasses:name=x", "-Xjit:count=10"})
    EXPECT_EQ(check_jvm_args(word), Words{word}) << word;
}

// Words here need not begin with -X or -D, as the file also holds the main class and its
// arguments; only denied words, agents and further @ files are refused. A carriage return divides
// words instead of being an error. Quoted and unquoted pieces join, so "-agent"path:x is judged as
// -agentpath:x, and a backslash at a line's end inside quotes joins the next line without its
// leading spaces.
TEST(JvmArgsCheck, AnInstallersArgumentFileIsReadAsJavaReadsIt) {
  struct Case {
    std::string text;
    std::optional<std::string> refused;  // the word, when the file is refused
  } cases[] = {
      {"-p libraries/a.jar:libraries/b.jar\n--add-modules ALL-MODULE-PATH\n-DlibraryDirectory=libraries\n"
       "net.minecraftforge.bootstrap.ForgeBootstrap --launchTarget forgeserver\n",
       std::nullopt},
      {"# -XX:OnError=calc is only a comment\n-Dx=1\n", std::nullopt},
      {"-Dx=1 \"-XX:OnError=calc\"\n", "-XX:OnError=calc"},
      {"--add-opens x=y\r\n-djava.library.path=/tmp\r\n", "-djava.library.path=/tmp"},
      {"'-XX:StartFlightRecording=filename=/tmp/my rec.jfr'", "-XX:StartFlightRecording=filename=/tmp/my rec.jfr"},
      {"", std::nullopt},
      // agents and further files, in any letter case
      {"-cp x.jar\n-agentpath:/tmp/libevil.so\nMain\n", "-agentpath:/tmp/libevil.so"},
      {"-AgentLib:jdwp=transport=dt_socket", "-AgentLib:jdwp=transport=dt_socket"},
      {"-javaagent:/tmp/evil.jar", "-javaagent:/tmp/evil.jar"},
      {"-p x.jar @more_args.txt", "@more_args.txt"},
      {"-Xlog:gc:/tmp/gc.log", "-Xlog:gc:/tmp/gc.log"},
      // words as the launcher puts them together
      {"-Xmx1G\f-agentpath:/tmp/libevil.so", "-agentpath:/tmp/libevil.so"},
      {"-Xmx1G\r-agentpath:/tmp/libevil.so", "-agentpath:/tmp/libevil.so"},
      {"\"-agent\"path:/tmp/libevil.so", "-agentpath:/tmp/libevil.so"},
      {"\"-\\agentpath:/tmp/libevil.so\"", "-agentpath:/tmp/libevil.so"},
      {"\"-agent\\\n     path:/tmp/libevil.so\"", "-agentpath:/tmp/libevil.so"},
      {"-Dname=\"a \\\"quoted\\\" b\"", std::nullopt},
      // what launchers of different versions read differently is refused
      {"\"-Dx=1\n-agentpath:/tmp/libevil.so\"", "-Dx=1"},
      {"\"-agent\"#\npath:/tmp/libevil.so", "-agent#"},
  };
  for (const Case& c : cases) {
    // The first function returns the offending word after quotes and escapes are resolved; the
    // second puts it into a message with the file's path. Both run on each text, so they cannot
    // drift apart.
    EXPECT_EQ(refused_arg_file_word(c.text), c.refused) << c.text;
    auto checked = check_java_arg_file("libraries/x/unix_args.txt", c.text);
    if (c.refused) {
      EXPECT_EQ(checked.error(), "인자 파일 libraries/x/unix_args.txt에 보안상 넣을 수 없는 JVM 인자가 있어요: " + *c.refused);
    } else {
      EXPECT_TRUE(checked) << c.text;
    }
  }
}

// The text is trimmed, split like a shell line and divided into first word and rest. A bare
// newline only separates words, so stop becomes an argument. A carriage return sticks to its word
// and is refused there, as is a newline inside quotes. A line holding nothing but a comment counts
// as empty.
TEST(StartCommandCheck, SplitsProgramAndArguments) {
  struct Case {
    std::string in;
    Result<StartCommand> out;
  } cases[] = {
      {" java -Xmx2G -jar 'my server.jar' nogui ",
       StartCommand{"java", {"-Xmx2G", "-jar", "my server.jar", "nogui"}}},
      {"./run.sh", StartCommand{"./run.sh", {}}},
      {"ja\rva -jar x", StartCommand{"ja\rva", {"-jar", "x"}}},  // the program word is not tested
      {"", fail(std::string(kStartEmpty))},
      {"  \n", fail(std::string(kStartEmpty))},
      {"# just a comment", fail(std::string(kStartEmpty))},
      {"java -jar \"x.jar", fail(std::string(kStartQuote))},
      {"java -jar x.jar\r\n", StartCommand{"java", {"-jar", "x.jar"}}},  // trimmed away
      {"java -jar x.jar\r\nstop", fail(std::string(kStartBreak))},      // the CR stays in "x.jar\r"
      {"java \"a\nstop\"", fail(std::string(kStartBreak))},
      {"java -jar x.jar\nstop", StartCommand{"java", {"-jar", "x.jar", "stop"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(check_start_command(c.in), c.out) << c.in;
}

class JavaPathCheck : public ::testing::Test {
 protected:
  // Writes a shell script that stands in for a Java program. The 0755 mode is needed for it to be
  // started at all.
  fs::path script(const std::string& folder, const std::string& name, const std::string& body) {
    fs::path file = dir_.path() / folder / name;
    test::write_file(file, "#!/bin/sh\n" + body);
    ::chmod(file.c_str(), 0755);
    return file;
  }
  test::TempDir dir_;
};

// The file name is judged before the disk is looked at: java8 is refused for its name although it
// does not exist either. Letter case does not matter, so JAVA.EXE gets as far as the missing file.
// A path ending in a separator has an empty file name and fails on the name.
TEST_F(JavaPathCheck, NamesBeforeAnythingRuns) {
  fs::path base = dir_.path();
  fs::create_directories(base / "folder" / "java");
  struct Case {
    fs::path path;
    std::string_view error;
  } cases[] = {
      {base / "java8", kJavaName},
      {base / "java-21" / "bin" / "javac", kJavaName},
      {base / "bin" / "", kJavaName},
      {base / "jav\xff", kJavaName},
      {base / "JAVA.EXE", kJavaMissing},  // right name, nothing there
      {base / "javaw.exe", kJavaMissing},
      {base / "missing" / "java", kJavaMissing},
      {base / "folder" / "java", kJavaMissing},  // a folder is not a file
  };
  for (const auto& c : cases) EXPECT_EQ(check_java_path(c.path), fail(std::string(c.error))) << c.path;
}

// Java prints its version to stderr, but the answer is accepted from stdout as well, and from
// programs named javaw or JAVA.EXE.
TEST_F(JavaPathCheck, AcceptsAProgramThatAnswersAsJava) {
  auto java = script("jdk/bin", "java", "echo 'openjdk version \"21.0.5\" 2024-10-15' >&2\n");
  auto upper = script("old/bin", "JAVA.EXE", "echo 'java version \"1.8.0_392\"' >&2\n");
  auto on_stdout = script("w/bin", "javaw", "echo 'openjdk version \"17.0.2\"'\n");
  for (const auto& path : {java, upper, on_stdout}) EXPECT_TRUE(check_java_path(path)) << path;
}

TEST_F(JavaPathCheck, RefusesFilesThatAreNotJava) {
  // One script exits well but says nothing of Java, the other says the right thing but exits with
  // 1. Both the text and the exit status have to be right.
  auto chatty = script("a", "java", "echo hello\n");
  auto failing = script("b", "java", "echo 'openjdk version 21' >&2; exit 1\n");
  fs::path plain = dir_.path() / "c" / "java";
  test::write_file(plain, "not a program");  // not executable
  for (const auto& path : {chatty, failing, plain})
    EXPECT_EQ(check_java_path(path), fail(std::string(kNotJava))) << path;
}

TEST_F(JavaPathCheck, AProgramThatHangsIsEndedAtTheLimit) {
  // The script notes its own process number before it sleeps, so the test can look for that
  // process afterwards. Sixty seconds is far beyond the limit.
  auto hanging = script("h", "java", "echo \"$$\" > \"$(dirname \"$0\")/pid\"\nsleep 60\n");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check_java_path(hanging), fail(std::string(kNotJava)));
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that a slow program gets its full ten seconds, the upper one that the
  // check did not sit out the sleep.
  EXPECT_GE(took, std::chrono::seconds(10));
  EXPECT_LT(took, std::chrono::seconds(20));
  pid_t pid = std::stoi(test::read_file(hanging.parent_path() / "pid"));
  // Signal 0 sends nothing and only asks whether the process exists. A killed process that nobody
  // has waited for still exists in this sense, so the check must have collected it too.
  EXPECT_NE(::kill(pid, 0), 0) << "the probe ended the program";
}

}  // namespace
}  // namespace ov
