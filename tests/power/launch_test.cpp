// The command line a server record asks for.
#include <gtest/gtest.h>

#include "core/event_hub.hpp"
#include "power/launch.hpp"
#include "power/local_servers.hpp"
#include "servers/start_scripts.hpp"

namespace ov {
namespace {

using Argv = std::vector<std::string>;

// Tests edit fields of their own copy of the record and build the command again. The record is
// never registered here, so launch_command sees just what is passed to it and what lies in the
// server's folder.
class LaunchCommand : public test::TempHomeTest {
 protected:
  EventHub events;
  ServerInstance server() {
    // The record comes with core Paper, a maximum of 1024 MiB and an existing server.jar. The 1024
    // in the expectations below is that maximum.
    ServerInstance s = test::local_server(home(), "s1", "boot\ndone\n");
    return s;
  }
  // A refusal is recorded as a failure and gives an empty Argv, so the test goes on to its
  // comparison instead of reading a value that isn't there.
  Argv command(const ServerInstance& s, std::optional<VerifiedStartFile> file = {}) {
    auto argv = launch_command(events, s, file);
    EXPECT_TRUE(argv) << argv.error();
    return argv ? *argv : Argv{};
  }
  std::string error(const ServerInstance& s) {
    auto argv = launch_command(events, s, std::nullopt);
    EXPECT_FALSE(argv);
    return argv ? "" : argv.error();
  }
};

TEST_F(LaunchCommand, JarLaunchesCarryMemoryFlagsTheJarAndNogui) {
  ServerInstance s = server();
  std::string java = s.javaPath;
  const std::string encodings[] = {"-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8", "-Dterminal.ansi=true",
                                   "-Duser.language=en", "-Duser.country=US"};
  // Builds the argv in the exact order required, since the vectors are compared word by word:
  // memory, encodings, JVM arguments, then the jar and nogui.
  auto expected = [&](std::string xms, std::string xmx, Argv jvm, std::string jar, bool nogui) {
    Argv argv{java, "-Xms" + xms + "M", "-Xmx" + xmx + "M"};
    argv.insert(argv.end(), std::begin(encodings), std::end(encodings));
    argv.insert(argv.end(), jvm.begin(), jvm.end());
    argv.push_back("-jar");
    argv.push_back(jar);
    if (nogui) argv.push_back("nogui");
    return argv;
  };
  EXPECT_EQ(command(s), expected("1024", "1024", {"-XX:+UseG1GC"}, *s.serverJar, true));

  // The minimum is kept between 256 and the maximum: 100 becomes 256, 2048 drops to 1024, 512
  // stays, and 0 takes the maximum. Arguments of the server's own replace the default
  // -XX:+UseG1GC, and quotes keep "a b" in one word. The two proxy cores get no nogui.
  struct Case {
    uint32_t min;
    std::string jvm_args, core, xms;
    Argv jvm;
    bool nogui;
  } cases[] = {
      {100, "", "Paper", "256", {"-XX:+UseG1GC"}, true},
      {2048, "", "Paper", "1024", {"-XX:+UseG1GC"}, true},
      {512, "-XX:+UseZGC -Dfoo=\"a b\"", "Paper", "512", {"-XX:+UseZGC", "-Dfoo=a b"}, true},
      {0, "", "Velocity", "1024", {"-XX:+UseG1GC"}, false},
      {0, "", "BungeeCord", "1024", {"-XX:+UseG1GC"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jvm_args + " " + c.core);
    ServerInstance changed = s;
    changed.minMemoryMib = c.min;
    changed.jvmArgs = c.jvm_args;
    changed.core = c.core;
    EXPECT_EQ(command(changed), expected(c.xms, "1024", c.jvm, *s.serverJar, c.nogui));
  }
}

TEST_F(LaunchCommand, WithoutARegisteredJarTheFolderIsSearched) {
  ServerInstance s = server();
  s.serverJar.reset();
  // nogui comes last, so the jar is the word before it.
  EXPECT_EQ(command(s).at(command(s).size() - 2), (std::filesystem::path(s.path) / "server.jar").string());
  std::filesystem::remove(std::filesystem::path(s.path) / "server.jar");
  EXPECT_EQ(error(s), "실행할 .jar 파일을 찾을 수 없어요. 서버 폴더에 jar 파일을 넣은 뒤 다시 시도해주세요.");
  s.serverJar = s.path + "/gone.jar";
  EXPECT_EQ(error(s), "등록된 서버 jar 파일을 찾을 수 없어요.");
  s.serverJar = s.path + "/server.jar";
  // With the jar back in place, the refusal that follows can come only from the JVM arguments.
  test::write_file(*s.serverJar, "x");
  s.jvmArgs = "-javaagent:evil.jar";
  EXPECT_EQ(error(s), "JVM 인자는 -X·-XX:·-D로 시작하는 것만 넣을 수 있어요: -javaagent:evil.jar");
}

TEST_F(LaunchCommand, CustomCommandsGetTheEncodingUnlessTheyChoseTheirOwn) {
  ServerInstance s = server();
  // Outer spaces are dropped, and the added flags go directly after java, ahead of the command's
  // own words. After the jar they would be arguments to the server program, not to Java.
  s.customCommand = "  java -Xmx2G -jar server.jar nogui  ";
  EXPECT_EQ(command(s), (Argv{"java", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8", "-Dterminal.ansi=true",
                              "-Duser.language=en", "-Duser.country=US", "-Xmx2G", "-jar", "server.jar", "nogui"}));
  // One encoding flag in the command leaves out both added encoding flags, stderr's too; the other
  // three stay.
  s.customCommand = s.javaPath + " -Dstdout.encoding=latin1 -jar server.jar";
  EXPECT_EQ(command(s), (Argv{s.javaPath, "-Dterminal.ansi=true", "-Duser.language=en", "-Duser.country=US",
                              "-Dstdout.encoding=latin1", "-jar", "server.jar"}));
  s.customCommand = "/bin/sh -c 'rm -rf ~'";
  EXPECT_EQ(error(s), "Java 실행 파일은 java여야 해요.");
  s.customCommand = "java 'unclosed";
  EXPECT_EQ(error(s), "시작 명령의 따옴표가 안 닫혔어요.");
}

TEST_F(LaunchCommand, PumpkinRunsItsExecutableAndIgnoresACustomCommand) {
  ServerInstance s = server();
  s.core = "Pumpkin";
  s.customCommand = "java -jar x.jar";
  s.serverJar = s.path + "/missing";
  EXPECT_EQ(error(s), "Pumpkin 실행 파일을 찾을 수 없어요. 서버를 다시 생성하거나 파일을 서버 폴더에 넣어주세요.");
  // serverJar still points to a missing file, so the executable is found by its name in the
  // folder. Its path is the whole command, with no memory flags and no nogui.
  test::write_file(std::filesystem::path(s.path) / "pumpkin", "#!/bin/sh\n");
  EXPECT_EQ(command(s), (Argv{s.path + "/pumpkin"}));
}

TEST_F(LaunchCommand, ArgumentFileServersRewriteTheirJvmArgsAndEndInNogui) {
  ServerInstance s = server();
  s.core = "Forge";
  s.jvmArgs = "-XX:+UseZGC";
  std::string args = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt";
  test::write_file(std::filesystem::path(s.path) / args, "-cp x\n");
  // No -Xms or -Xmx shows up here: memory flags travel in user_jvm_args.txt, which Java reads
  // through the @ word.
  EXPECT_EQ(command(s), (Argv{s.javaPath, "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
                              "-Dterminal.ansi=true", "-Duser.language=en", "-Duser.country=US",
                              "@user_jvm_args.txt", "@" + args, "nogui"}));
  // Building the command also writes this file, from maxMemoryMib and jvmArgs.
  std::string written = test::read_file(std::filesystem::path(s.path) / "user_jvm_args.txt");
  EXPECT_NE(written.find("-Xmx1024M"), std::string::npos);
  EXPECT_NE(written.find("-XX:+UseZGC"), std::string::npos);
  s.launchMode = "script";
  std::filesystem::remove(std::filesystem::path(s.path) / args);
  EXPECT_EQ(error(s), "이 설치형 서버의 인자 파일(libraries/…/win_args.txt)을 찾을 수 없어요. 서버 폴더가 이동됐거나 설치가 덜 끝난 것 같아요.");
}

TEST_F(LaunchCommand, AnArgumentFileWithADeniedOptionIsNeverHandedToJava) {
  ServerInstance s = server();
  s.core = "NeoForge";
  const std::string name = "libraries/net/neoforged/neoforge/21.1.1/unix_args.txt";
  std::filesystem::path args = std::filesystem::path(s.path) / name;
  const std::string refused = "인자 파일 " + name + "에 보안상 넣을 수 없는 JVM 인자가 있어요: ";
  test::write_file(args, "-p libraries/x.jar\n-XX:OnError=calc\nnet.neoforged.Main\n");
  EXPECT_EQ(error(s), refused + "-XX:OnError=calc");
  s.launchMode = "script";
  // The indentation isn't part of the reported word, and the upper-case spelling is refused as
  // well.
  test::write_file(args, "-p libraries/x.jar\n  -DLOG4J2.configurationFile=http://x/l.xml\n");
  EXPECT_EQ(error(s), refused + "-DLOG4J2.configurationFile=http://x/l.xml");
  test::write_file(args, "-agentpath:/tmp/libx.so\n-p libraries/x.jar\nnet.neoforged.Main\n");
  EXPECT_EQ(error(s), refused + "-agentpath:/tmp/libx.so");

  // a gate may let it through (a start from the window does, once)
  std::vector<std::string> asked;
  // The gate gets the path relative to the server folder and the file's full text. Its success
  // lets the same file through that was refused just above, and one entry in asked means it was
  // called once.
  auto argv = launch_command(events, s, std::nullopt, [&](std::string_view file, std::string_view text) -> Result<> {
    asked.push_back(std::string(file) + "|" + std::string(text));
    return {};
  });
  ASSERT_TRUE(argv) << argv.error();
  EXPECT_EQ(asked, std::vector<std::string>{name + "|-agentpath:/tmp/libx.so\n-p libraries/x.jar\nnet.neoforged.Main\n"});
  EXPECT_EQ(argv->back(), "nogui");
}

TEST_F(LaunchCommand, UserJvmArgsThatJavaWouldRunAreRefusedByName) {
  ServerInstance s = server();
  s.core = "Forge";
  std::filesystem::path folder = s.path;
  test::write_file(folder / "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt", "-cp x\n");
  const std::string refused = "인자 파일 user_jvm_args.txt에 보안상 넣을 수 없는 JVM 인자가 있어요: ";
  struct Case {
    std::string text, word;
  } cases[] = {
      {"-Xmx2G\n-agentpath:/tmp/libx.so\n", "-agentpath:/tmp/libx.so"},
      {"-Xmx2G\f-javaagent:/tmp/x.jar\n", "-javaagent:/tmp/x.jar"},  // a form feed parts words for Java
      {"@/tmp/more.txt\n", "@/tmp/more.txt"},
      {"-Xloggc:/tmp/gc.log\n", "-Xloggc:/tmp/gc.log"},
      {"-XX:+PerfDataSaveToFile\n", "-XX:+PerfDataSaveToFile"},
  };
  for (const Case& c : cases) {
    // A build that succeeds rewrites this file, so finding the text unchanged shows that the
    // refusal comes before any write.
    test::write_file(folder / "user_jvm_args.txt", c.text);
    EXPECT_EQ(error(s), refused + c.word) << c.text;
    EXPECT_EQ(test::read_file(folder / "user_jvm_args.txt"), c.text) << "left as it was";
  }
  // a link in its place is neither read nor written through
  std::filesystem::remove(folder / "user_jvm_args.txt");
  // The target holds a denied option: were the link followed for reading, command() would report a
  // refusal.
  test::write_file(folder / "outside.txt", "-agentpath:/tmp/libx.so\n");
  std::filesystem::create_symlink(folder / "outside.txt", folder / "user_jvm_args.txt");
  command(s);
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "user_jvm_args.txt"));
  EXPECT_EQ(test::read_file(folder / "outside.txt"), "-agentpath:/tmp/libx.so\n");
}

TEST_F(LaunchCommand, AStartFileRunsTheCheckedBytesWithBashAndWinsOverACustomCommand) {
  ServerInstance s = server();
  s.customCommand = "java -jar server.jar";
  s.startScript = " start.sh ";
  test::write_file(std::filesystem::path(s.path) / "start.sh", "echo on disk\n");
  // Disk and checked text differ on purpose. The command must carry the checked bytes, so an edit
  // to the file after the check doesn't change what runs. With bash -c the last word becomes $0.
  VerifiedStartFile checked{"start.sh", "echo checked\n", sha256_hex("echo checked\n")};
  EXPECT_EQ(command(s, checked), (Argv{"bash", "-c", "echo checked\n", "./start.sh"}));
  // The file must still exist, even though its text comes from the checked copy.
  std::filesystem::remove(std::filesystem::path(s.path) / "start.sh");
  EXPECT_EQ(launch_command(events, s, checked).error(), "시작 파일 start.sh을(를) 서버 폴더에서 찾을 수 없어요.");
  // The expected text is taken from check_start_script itself, so both must refuse the name with
  // the same message.
  s.startScript = "start.bat";
  EXPECT_EQ(launch_command(events, s, checked).error(), check_start_script("start.bat", false).error());
}

}  // namespace
}  // namespace ov
