// The readers of what the probe scripts print on a host.
#include <gtest/gtest.h>

#include "ssh/folder_probe.hpp"
#include "ssh/host_look.hpp"
#include "ssh/java_listing.hpp"
#include "ssh/launch_probe.hpp"

namespace ov {
namespace {

// Feeds each parser a fixed text in the shape a probe prints and compares what comes back, so no
// host is contacted. The launch and folder readers take text split by marker lines such as @args,
// @user and @port, the Java listing takes tab-separated lines, and the process and Java summaries
// take plain command output. The tests share no state and run in any order. In the two table tests
// a new case is one more row, whose name is printed on failure.
TEST(LaunchProbe, PicksTheArgumentFolderOrTheJar) {
  struct Case {
    const char* name;
    std::string output;
    // The jar recorded for the server. Blanks around it are trimmed, and it counts only when the
    // listing has it or nothing else is found: "missing.jar" gives way to the listed server.jar.
    const char* jar_name;
    // Decides whether argument files count at all: NeoForge and Forge take them, while Paper keeps
    // its jar even with a unix_args.txt listed.
    const char* core;
    LaunchPlan want;
  } cases[] = {
      {"newest NeoForge folder",
       "@args\nlibraries/net/neoforged/neoforge/21.1.77/unix_args.txt\n"
       "libraries/net/neoforged/neoforge/21.1.80/unix_args.txt\n@user\nyes\n",
       "", "NeoForge", {.argsFile = "libraries/net/neoforged/neoforge/21.1.80/unix_args.txt", .userJvmArgs = true}},
      {"run.sh names the older one",
       "@args\n@libraries/net/neoforged/neoforge/21.1.77/unix_args.txt\n"
       "libraries/net/neoforged/neoforge/21.1.77/unix_args.txt\n"
       "libraries/net/neoforged/neoforge/21.1.80/unix_args.txt\n@user\n",
       "", "NeoForge", {.argsFile = "libraries/net/neoforged/neoforge/21.1.77/unix_args.txt"}},
      {"installer jars never count",
       "forge-1.20.1-47.2.0-installer.jar\nserver.jar\n@args\n@user\n", "missing.jar", "Vanilla",
       {.jar = "server.jar"}},
      {"only the Windows argument file",
       "@args\nlibraries/net/minecraftforge/forge/1.20.1-47.2.0/win_args.txt\n@user\n", "", "Forge",
       {.argsFile = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt",
        .winArgsFile = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/win_args.txt"}},
      {"a Paper server with argument files keeps its jar",
       "paper-1.21.4.jar\n@args\nlibraries/x/1/unix_args.txt\n@user\n", "paper-1.21.4.jar", "Paper",
       {.jar = "paper-1.21.4.jar"}},
      {"nothing found: the recorded jar", "@args\n@user\n", " server.jar ", "Paper", {.jar = "server.jar"}},
      {"server.jar in any case first", "paper-1.21.4.jar\nServer.JAR\n@args\n@user\n", "", "Paper",
       {.jar = "Server.JAR"}},
      {"a core's jar before others", "aaa.jar\npurpur-1.21.jar\n@args\n@user\n", "", "Purpur",
       {.jar = "purpur-1.21.jar"}},
  };
  // The whole plan is compared, so a field a row leaves out must come back at its default. A row
  // that names only argsFile therefore also fails if a jar is filled in.
  for (const Case& c : cases) EXPECT_EQ(parse_launch_probe(c.output, c.jar_name, c.core), c.want) << c.name;
}

TEST(FolderProbe, TellsCoreVersionPortAndJar) {
  struct Case {
    const char* name;
    std::string output;
    // In order: core, version, port, jar. The core is "직접 등록" when none can be told, also when
    // plugins and mods are both there.
    Detected want;
  } cases[] = {
      {"jar names decide first", "@jars\npurpur-1.21.4-2400.jar\n@plugins\nyes\n@port\nserver-port=25570\n",
       {"Purpur", "1.21.4", 25570, "purpur-1.21.4-2400.jar"}},
      {"NeoForge libraries", "@jars\n@neoforge\n21.1.77\n@port\n", {"NeoForge", "1.21.1", 25565, ""}},
      {"Forge libraries", "@jars\n@forge\n1.20.1-47.2.0\n", {"Forge", "1.20.1", 25565, ""}},
      {"plugins and mods", "@plugins\nyes\n@mods\nyes\n", {"직접 등록", "", 25565, ""}},
      {"history", "@jars\nserver.jar\n@history\n{\"currentVersion\": \"git-Paper-1 (MC: 1.20.4)\"}\n",
       {"직접 등록", "1.20.4", 25565, "server.jar"}},
      {"blank MC version", "@history\n(MC:   )\n", {"직접 등록", "", 25565, ""}},
      {"Pumpkin log", "@pumpkin\nyes\n@log\n[INFO] Starting Pumpkin 0.1.0-dev (build 42)\n",
       {"Pumpkin", "0.1.0-dev", 25565, ""}},
      {"port with nothing", "@port\nserver-port=\n", {"직접 등록", "", 25565, ""}},
      {"port too large", "@port\nserver-port=70000\n", {"직접 등록", "", 25565, ""}},
      {"port with plus", "@port\nserver-port=+25566\n", {"직접 등록", "", 25566, ""}},
      {"port zero", "@port\nserver-port=0\n", {"직접 등록", "", 0, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_remote_core(c.output), c.want) << c.name;
}

TEST(JavaListing, ReadsRuntimes) {
  auto javas = parse_remote_javas(
      "J\t/usr/bin/java\tpath\topenjdk version \"21.0.4\" 2024-07-16\n"
      "  J\t/usr/lib/jvm/java-17-openjdk-amd64/bin/java\tfolder\topenjdk version \"17.0.9\"\n"
      "J\t/bin/java\tfolder\tjava version \"1.8.0_421\"\n"
      "J\t/opt/x/bin/java\talternatives\tno version here\n"
      "J\t/usr/lib/jvm/j/bin/java\talternatives\topenjdk version \"11.0.2\"\n"
      "J\t/home/u/jdk/bin/java\tchosen\topenjdk version \"21.0.2\" 2024-01-16\n"
      "J\t/home/u/broken/bin/java\tchosen\tError: could not find libjvm.so\n"
      "J\t/usr/local/bin/java\tpath\t\n");
  // Eight lines go in and seven come out: the alternatives entry without a version is dropped,
  // while chosen and path entries without one stay. From index 3 on, a result is therefore one
  // line behind its input.
  ASSERT_EQ(javas.size(), 7u);
  EXPECT_EQ(javas[0], (JavaRuntime{"/usr/bin/java", 21, "PATH 기본", false}));
  // For an entry found in a folder, the source is the name of the folder above bin. Blanks ahead
  // of the J do no harm.
  EXPECT_EQ(javas[1], (JavaRuntime{"/usr/lib/jvm/java-17-openjdk-amd64/bin/java", 17, "java-17-openjdk-amd64", false}));
  // The old numbering puts the major version second, so "1.8.0_421" reads as 8. Nothing stands
  // above /bin, so the source stays empty.
  EXPECT_EQ(javas[2], (JavaRuntime{"/bin/java", 8, "", false}));
  EXPECT_EQ(javas[3].source, "update-alternatives");
  // the Java a server runs on stays, its version unread as 0
  EXPECT_EQ(javas[4], (JavaRuntime{"/home/u/jdk/bin/java", 21, "직접 선택", false}));
  EXPECT_EQ(javas[5], (JavaRuntime{"/home/u/broken/bin/java", 0, "직접 선택", false}));
  EXPECT_EQ(javas[6], (JavaRuntime{"/usr/local/bin/java", 0, "PATH 기본", false}));
}

TEST(HostLook, ProcessLinesAndTheJavaLine) {
  EXPECT_EQ(parse_process_line(" 4321 mc java -jar server.jar nogui"),
            (ProcessLine{4321, "mc", "java -jar server.jar nogui"}));
  // Two blanks after the process id mean an empty user; skipping both would take "java" for the
  // user's name.
  EXPECT_EQ(parse_process_line("4321  java -jar x"), (ProcessLine{4321, "", "java -jar x"}));
  EXPECT_FALSE(parse_process_line("abc mc java"));
  EXPECT_FALSE(parse_process_line("4321 mc"));
  EXPECT_EQ(java_summary("openjdk version \"21\"\n/usr/bin/java\n"), "openjdk version \"21\" · /usr/bin/java");
  EXPECT_EQ(java_summary("bash: line 1: java: command not found\n"), "");
  EXPECT_EQ(java_summary("openjdk version \"21\"\n"), "openjdk version \"21\"");
  // A second line is joined on only when it is a path; other text is left out.
  EXPECT_EQ(java_summary("openjdk version \"21\"\nsomething\n"), "openjdk version \"21\"");
  EXPECT_EQ(process_folder_command(42), "readlink /proc/42/cwd 2>/dev/null");
}

}  // namespace
}  // namespace ov
