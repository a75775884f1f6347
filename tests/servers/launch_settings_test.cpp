// Launch settings: memory clamps, JVM arguments, the Java program per road,
// user_jvm_args.txt and opening the folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "commands/registry.hpp"
#include "servers/launch_settings.hpp"
#include "servers/server_fixtures.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Saves launch settings for one stored server and checks what is kept, what is refused and what
// lands in user_jvm_args.txt. Most tests go through update(), which calls update_launch_settings
// directly with a chosen road; the tests of refused options also send whole commands through
// window_invoke and web_invoke, so that both entrances are covered. Refusals are followed by a
// look at the stored record or the file, since a refused save must leave both as they were.
class LaunchSettings : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before its folder is read and a record is stored.
    ServerFolderTest::SetUp();
    ServerInstance s;
    s.id = "a";
    s.path = folder.string();
    s.javaPath = "java";
    // Tests that save a script server switch this to "script" themselves.
    s.launchMode = "jar";
    ASSERT_TRUE(test::add_instances({s}));
  }
  // The maximum comes before the minimum, here and in the input built below. Both are plain
  // uint32_t, so swapping them would compile without complaint.
  Result<InstanceView> update(uint32_t max, uint32_t min, std::string args = "", std::string java = "java",
                              Road road = Road::Window) {
    return update_launch_settings(app, road, {"a", max, min, std::move(args), std::move(java)});
  }
};

TEST_F(LaunchSettings, MemoryIsClamped) {
  // A maximum of 100 is raised to 512 and one of 70000 lowered to 65536. A minimum of 0 takes the
  // maximum, 100 is raised to 256, and 8192 is cut to the maximum of 4096. The maximum is settled
  // first: in the first row the minimum becomes 512, not 100.
  struct Case {
    uint32_t max, min, stored_max, stored_min;
  } cases[] = {{100, 0, 512, 512}, {70000, 300, 65536, 300}, {4096, 8192, 4096, 4096}, {4096, 100, 4096, 256}};
  for (const Case& c : cases) {
    auto view = update(c.max, c.min);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->instance.maxMemoryMib, c.stored_max);
    EXPECT_EQ(view->instance.minMemoryMib, c.stored_min);
  }
  // The same rule for the minimum alone, with the minimum as first argument and the maximum as
  // second: 0 means equal to the maximum, 128 rises to 256 and 9000 falls to 4096.
  EXPECT_EQ(effective_min_memory(0, 2048), 2048u);
  EXPECT_EQ(effective_min_memory(128, 2048), 256u);
  EXPECT_EQ(effective_min_memory(9000, 4096), 4096u);
}

TEST_F(LaunchSettings, ArgumentsAndJavaAreCheckedAndRecorded) {
  // Outer spaces are trimmed from the arguments while the double space inside stays, and a blank
  // Java path becomes plain "java".
  auto view = update(4096, 2048, "  -XX:+UseZGC  -Dfoo=1 ", "   ");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.jvmArgs, "-XX:+UseZGC  -Dfoo=1");
  EXPECT_EQ(view->instance.javaPath, "java");
  auto audit = test::last_audit(app, "a");
  EXPECT_EQ(audit->category, "설정");
  EXPECT_EQ(audit->action, "실행 설정 저장");
  // The count is of words, so the double space between the two arguments does not add an empty
  // third one.
  EXPECT_EQ(audit->detail, "메모리 2048~4096MB, JVM 인자 2개");

  auto refused = update(4096, 0, "-jar evil.jar");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("JVM 인자는")) << refused.error();
  // The refused save left the arguments of the earlier one in place.
  EXPECT_EQ(find_instance("a")->jvmArgs, "-XX:+UseZGC  -Dfoo=1");
}

TEST_F(LaunchSettings, EveryRoadRefusesOptionsThatReachOutOfJava) {
  const char* denied[] = {
      "-XX:StartFlightRecording=filename=/tmp/r.jfr", "-XX:FlightRecorderOptions=repository=/tmp",
      "-XX:ArchiveClassesAtExit=/tmp/a.jsa", "-XX:CompileCommandFile=/tmp/c", "-XX:CRaCCheckpointTo=/tmp/cr",
      "-XX:+StartAttachListener", "-Dlog4j2.configurationFile=/tmp/l.xml", "-Dlog4j.configurationFile=/tmp/l.xml",
      "-Djava.system.class.loader=Evil", "-Djava.library.path=/tmp", "-Djava.ext.dirs=/tmp",
      "-Dloader.path=/tmp/x.jar", "-DFABRIC.ADDMODS=/tmp/x.jar",
  };
  // Each word follows a harmless -Xms1G, so the check has to go past the first argument, and the
  // message must name the offending word alone. The last word of the list is in capitals and is
  // refused all the same.
  for (std::string word : denied) {
    nlohmann::json args = {{"input", {{"id", "a"}, {"maxMemoryMib", 2048}, {"minMemoryMib", 0},
                                      {"jvmArgs", "-Xms1G " + word}, {"javaPath", "java"}}}};
    std::string refusal = "보안상 넣을 수 없는 JVM 인자예요: " + word;
    auto by_window = window_invoke(app, "update_launch_settings", args);
    auto by_executor = web_invoke(app, "update_launch_settings", args);
    // A call that wrongly succeeds yields an empty string here, so the comparison fails cleanly
    // and error() is not read from a successful result.
    EXPECT_EQ(by_window ? "" : by_window.error(), refusal) << word;
    EXPECT_EQ(by_executor ? "" : by_executor.error(), refusal) << word;
  }
  EXPECT_EQ(find_instance("a")->jvmArgs, "");
}

TEST_F(LaunchSettings, TheExecutorRoadTakesOnlyAJavaTheAppFound) {
  // a Java-looking program a browser could have put into the server folder
  fs::path planted = test::write_fake_java(folder / "jre", "21.0.2");
  // The program looks like a working Java 21, so the refusal comes from where it lies and which
  // road asks, not from its version.
  auto refused = update(4096, 0, "", planted.string(), Road::Executor);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "웹에서는 이 컴퓨터에서 찾은 Java만 고를 수 있어요.");
  // the person at this computer may choose it
  auto chosen = update(4096, 0, "", planted.string(), Road::Window);
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->instance.javaPath, planted.string());
  // and the web may then keep the server's current one
  EXPECT_TRUE(update(2048, 0, "", planted.string(), Road::Executor));

  // a runtime in the app's own runtimes folder is one the app found
  fs::path managed = test::write_fake_java(app_dir() / "runtimes" / "temurin-21" / "jdk-21", "21.0.2");
  // The current javaPath is still the planted one, so this path is accepted for its place under
  // runtimes and not for being the one already saved.
  auto offered = update(4096, 0, "", managed.string(), Road::Executor);
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_EQ(offered->instance.javaPath, managed.string());
}

TEST_F(LaunchSettings, UserJvmArgsFileIsRewrittenAsSaid) {
  fs::path file = folder / "user_jvm_args.txt";
  test::write_file(file, "# Xmx and Xms set the memory\r\n-Xmx2G\r\n-Xms1G\r\n-XX:+UseZGC\r\n");
  // The arguments are the maximum, the minimum, the new JVM arguments and the ones saved before.
  // The old memory lines and the earlier -XX:+UseZGC go, and the new lines follow what is kept.
  // The first line mentions Xmx and Xms but is a comment, so it stays. CRLF becomes LF, and the
  // minimum of 0 is written as 4096M.
  ASSERT_TRUE(write_user_jvm_args(file, 4096, 0, "-XX:+UseZGC -Dfoo=1", "-XX:+UseZGC"));
  const std::string want = "# Xmx and Xms set the memory\n-Xms4096M\n-Xmx4096M\n-XX:+UseZGC\n-Dfoo=1\n";
  EXPECT_EQ(test::read_file(file), want);
  // Writing the same settings again must give the same bytes; otherwise arguments would pile up in
  // the file with each save.
  ASSERT_TRUE(write_user_jvm_args(file, 4096, 0, "-XX:+UseZGC -Dfoo=1", "-XX:+UseZGC -Dfoo=1"));
  EXPECT_EQ(test::read_file(file), want);

  fs::remove(file);
  // A missing file is created, with nothing but the memory lines and the arguments.
  ASSERT_TRUE(write_user_jvm_args(file, 2048, 1024, "-Dbar=2", ""));
  EXPECT_EQ(test::read_file(file), "-Xms1024M\n-Xmx2048M\n-Dbar=2\n");

  // a hand-added line that Java would run is refused like jvmArgs
  test::write_file(file, "-XX:OnOutOfMemoryError=rm\n");
  // Neither the new nor the earlier arguments hold anything refusable, so the hand-added line
  // alone causes the refusal. The file keeps its bytes, and reading it fails as well.
  EXPECT_FALSE(write_user_jvm_args(file, 2048, 0, "", ""));
  EXPECT_EQ(test::read_file(file), "-XX:OnOutOfMemoryError=rm\n");
  EXPECT_FALSE(read_user_jvm_args(file));
}

TEST_F(LaunchSettings, OptionsThatWriteFilesAreRefusedOnBothRoadsAndInTheArgumentFile) {
  const char* written[] = {"-Xlog:gc:/tmp/gc.log", "-Xlog:gc*:file=/tmp/gc.log", "-Xloggc:/tmp/gc.log",
                           "-XX:PerfDataSaveFile=/tmp/p", "-XX:+PerfDataSaveToFile", "-XX:ErrorFile=/tmp/e",
                           "-XX:ReplayDataFile=/tmp/r", "-xx:+perfdatasavetofile", "-XLOGGC:/tmp/gc.log"};
  auto input = [](std::string args) {
    return nlohmann::json{{"input", {{"id", "a"}, {"maxMemoryMib", 2048}, {"minMemoryMib", 0}, {"jvmArgs", args},
                                     {"javaPath", "java"}}}};
  };
  for (std::string word : written) {
    SCOPED_TRACE(word);
    std::string refused = "보안상 넣을 수 없는 JVM 인자예요: " + word;
    // The prefix test is case-sensitive: "-xx:+perfdatasavetofile" does not begin with -X and gets
    // the general message, while "-XLOGGC:" does and gets the security one.
    if (!word.starts_with("-X")) refused = "JVM 인자는 -X·-XX:·-D로 시작하는 것만 넣을 수 있어요: " + word;
    // The word comes last here and first in the executor's call, so its position must make no
    // difference.
    auto window = window_invoke(app, "update_launch_settings", input("-Xms1G " + word));
    EXPECT_EQ(window.error(), refused);
    auto executor = web_invoke(app, "update_launch_settings", input(word + " -Dx=1"));
    EXPECT_EQ(executor.error(), refused);
    EXPECT_EQ(find_instance("a")->jvmArgs, "") << "nothing saved";
  }

  // a server whose user_jvm_args.txt holds one by hand is refused too, and its file kept
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    // A save for a script server also writes user_jvm_args.txt, which brings the lines already in
    // that file under the check.
    list[0].launchMode = "script";
    return {};
  }));
  for (std::string word : written) {
    SCOPED_TRACE(word);
    std::string text = "-Xmx1G\n" + word + "\n";
    test::write_file(folder / "user_jvm_args.txt", text);
    // The argument sent is acceptable in itself, so the refusal can come only from the line in the
    // file.
    for (Road road : {Road::Window, Road::Executor}) EXPECT_FALSE(update(2048, 0, "-Dx=1", "java", road));
    EXPECT_EQ(test::read_file(folder / "user_jvm_args.txt"), text);
  }
}

TEST_F(LaunchSettings, ScriptServersGetTheirFileOnSave) {
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    list[0].launchMode = "script";
    return {};
  }));
  // The minimum of 0 becomes 3072 here too, so both memory lines carry the same figure.
  ASSERT_TRUE(update(3072, 0, "-Dx=1"));
  EXPECT_EQ(test::read_file(folder / "user_jvm_args.txt"), "-Xms3072M\n-Xmx3072M\n-Dx=1\n");
}

TEST_F(LaunchSettings, OpeningTheFolderRefusesPlacesOutsideIt) {
  // The folder logs exists, so the "logs/%2e%2e" row cannot fail merely for a missing first part.
  fs::create_directories(folder / "logs");
  test::write_file(folder / "server.properties", "");
  // Places outside, missing or escaped share one answer. server.properties does exist inside the
  // server folder but is a file, and gets the message for something that is not a folder.
  struct Case {
    std::string inside, error;
  } cases[] = {
      {"..", "그 폴더를 찾을 수 없어요."},
      {"/etc", "그 폴더를 찾을 수 없어요."},
      {"missing", "그 폴더를 찾을 수 없어요."},
      {"logs/%2e%2e", "그 폴더를 찾을 수 없어요."},
      {"server.properties", "서버 폴더를 찾을 수 없어요."},
  };
  for (const Case& c : cases) EXPECT_EQ(open_server_folder("a", c.inside).error(), c.error) << c.inside;
  // With the folder gone the record is still stored, so this error differs from the one for an id
  // that no record has.
  fs::remove_all(folder);
  EXPECT_EQ(open_server_folder("a", std::nullopt).error(), "서버 폴더를 찾을 수 없어요.");
  EXPECT_EQ(open_server_folder("nobody", std::nullopt).error(), "서버를 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
