// Finding Java runtimes and the Java major a server needs.
#include <gtest/gtest.h>

#include "java/java_runtimes.hpp"
#include "servers/server_fixtures.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Pairs on both sides of a limit pin the rule down: 1.20.4 still takes 17, 1.20.5 already 21. The
// core's name is matched by exact case, so "Velocity" 1.8 needs 25 but "velocity" 1.8 gets 8. A
// piece without leading digits is passed over: "1.x.17" reads as 1.17 and needs 16.
TEST(RequiredJava, FollowsTheVersionRule) {
  struct Case {
    std::string core, version;
    uint32_t major;
  } cases[] = {
      {"Velocity", "1.8", 25},    {"Paper", "26.1", 25},    {"Paper", "1.21.4", 21},  {"Vanilla", "1.20.5", 21},
      {"Vanilla", "1.20.4", 17},  {"Fabric", "1.18.2", 17}, {"Forge", "1.17.1", 16},  {"Forge", "1.16.5", 8},
      {"Paper", "20.6", 21},      {"Paper", "v1.21.1", 21}, {"Paper", "", 8},         {"velocity", "1.8", 8},
      {"Paper", "1", 8},          {"Paper", "+1.+21", 21},
      // a piece counts by its leading digits: pre-releases need their release's Java
      {"Paper", "1.20.5-pre1", 21}, {"Paper", "1.21-pre1", 21}, {"Paper", "1.18-rc3", 17},
      {"Paper", "24w14a", 21},      {"Paper", "snapshot", 8},   {"Paper", "1.x.17", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(required_java_major(c.core, c.version), c.major) << c.core << " " << c.version;
}

class JavaRuntimes : public test::TempHomeTest {
 protected:
  JavaSearchPlaces places() {
    JavaSearchPlaces p;
    // A Java on the machine's own PATH would otherwise add a row that the tests can't foresee.
    p.path_java = false;
    return p;
  }
};

TEST_F(JavaRuntimes, FindsEveryPlaceOnceNewestFirst) {
  fs::path jvm = home() / "jvm";
  fs::path runtimes = home() / "runtimes";
  test::write_fake_java(jvm / "java-17-openjdk", "17.0.9");
  test::write_fake_java(jvm / "java-21-openjdk", "21.0.2");
  test::write_fake_java(jvm / "early" / "nested", "21-ea");      // no major: left out
  test::write_fake_java(jvm / "a" / "b" / "too-deep", "11.0.1");  // below depth 2
  // Two names now lead to one program, which must be listed once; the expected row carries the
  // link's name, "default-java".
  fs::create_directory_symlink(jvm / "java-21-openjdk", jvm / "default-java");
  test::write_fake_java(runtimes / "temurin-21" / "jdk-21.0.5+11", "21.0.5");
  // The old numbering puts the major second, so "1.8.0_421" has to count as 8.
  test::write_fake_java(home() / "legacy", "1.8.0_421");

  JavaSearchPlaces p = places();
  p.java_home = home() / "legacy";
  p.system_folders = {jvm};
  p.app_runtimes = runtimes;
  auto found = find_java_runtimes(p);
  std::vector<std::tuple<std::string, uint32_t, std::string, bool>> got;
  for (const JavaRuntime& r : found) got.emplace_back(r.path, r.major, r.source, r.managed);
  using Row = std::tuple<std::string, uint32_t, std::string, bool>;
  // Comparing vectors checks the order too: majors fall from 21 to 8, and of the two 21s the
  // system folder's comes before the app's own.
  std::vector<Row> want = {
      Row{(jvm / "default-java/bin/java").string(), 21, jvm.string(), false},
      Row{(runtimes / "temurin-21/jdk-21.0.5+11/bin/java").string(), 21, "Drovank이 다운로드한 것", true},
      Row{(jvm / "java-17-openjdk/bin/java").string(), 17, jvm.string(), false},
      Row{(home() / "legacy/bin/java").string(), 8, "JAVA_HOME", false},
  };
  EXPECT_EQ(got, want);
}

TEST_F(JavaRuntimes, NothingAnywhereIsAnEmptyList) {
  JavaSearchPlaces p = places();
  // Folders that don't exist count as empty, not as an error.
  p.system_folders = {home() / "none"};
  p.app_runtimes = home() / "none";
  EXPECT_TRUE(find_java_runtimes(p).empty());
}

TEST_F(JavaRuntimes, RequiredJavaReadsTheStoredServer) {
  // The server has to be stored first, because required_java is given just an id and looks up the
  // core and version itself.
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance s;
    s.id = "v";
    s.core = "Velocity";
    list.push_back(s);
    return {};
  }));
  EXPECT_EQ(*required_java("v"), 25u);
  EXPECT_EQ(required_java("nobody").error(), "서버를 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
