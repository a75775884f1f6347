// Build lists of the cores and the outdated-build check.
#include "cores/core_builds.hpp"

#include <gtest/gtest.h>

#include "cores/publisher_fakes.hpp"
#include "power/local_servers.hpp"

namespace ov {
namespace {

using test::Json;

// Reduces builds to their ids for tests that care about selection and order only.
std::vector<std::string> ids(const std::vector<CoreBuild>& builds) {
  std::vector<std::string> out;
  for (const CoreBuild& b : builds) out.push_back(b.id);
  return out;
}

TEST(CoreBuilds, CoresWhoseVersionIsTheBuildListNothingAndAskNobody) {
  test::Publishers publishers;
  // "paper" in lower case is not the core "Paper": names are matched exactly, and one that is not
  // known gives an empty list instead of an error.
  for (std::string core : {"Vanilla", "Pumpkin", "Velocity", "paper"}) {
    auto got = cores::list_core_builds(core, "1.21.4");
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->empty()) << core;
  }
  EXPECT_TRUE(publishers.paths().empty());
}

TEST(CoreBuilds, PaperKeepsEveryChannelAndItsWords) {
  test::Publishers publishers;
  // Only the first two builds survive. The third has its id as text and the fourth has no channel,
  // and both are skipped without failing the list. "Stable" counts as stable whatever its case but
  // is kept as written, and a missing time becomes an empty string.
  publishers.json("/v3/projects/paper/versions/1.21.4/builds", Json::array({
      {{"id", 232}, {"channel", "ALPHA"}, {"time", "2025-02-01T00:00:00Z"}},
      {{"id", 231}, {"channel", "Stable"}},
      {{"id", "230"}, {"channel", "STABLE"}},
      {{"id", 229}},
  }).dump());
  auto got = cores::list_core_builds("Paper", "1.21.4");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (std::vector<CoreBuild>{{"232", "232", "ALPHA", false, "2025-02-01T00:00:00Z"},
                                          {"231", "231", "Stable", true, ""}}));
}

TEST(CoreBuilds, EachPublisherFillsItsOwnWay) {
  test::Publishers publishers;
  // The 7 is not a string and is left out. The publisher lists the oldest first, so the result is
  // turned round.
  publishers.json("/v2/purpur/1.21.1", R"({"builds": {"all": ["2300", "2301", 7, "2302"]}})");
  publishers.json("/v2/versions/loader", R"([{"version": "0.16.10", "stable": true}, {"version": "0.17.0-beta"}])");
  publishers.file("/net/minecraftforge/forge/maven-metadata.xml",
                  "<metadata><versioning><versions><version>1.20.1-47.2.0</version>"
                  "<version>1.20.1-47.3.0</version><version>1.20-46.0.14</version><version>broken"
                  "</versions></versioning></metadata>");
  publishers.json("/api/maven/versions/releases/net/neoforged/neoforge",
                  R"({"versions": ["21.1.76", "21.1.77-beta", "21.1.78", "21.0.5", "21.1.79-SNAPSHOT"]})");

  auto purpur = cores::list_core_builds("Purpur", "1.21.1");
  ASSERT_TRUE(purpur) << purpur.error();
  EXPECT_EQ(ids(*purpur), (std::vector<std::string>{"2302", "2301", "2300"}));
  EXPECT_TRUE((*purpur)[0].stable);

  // The loader list does not depend on the Minecraft version, so any text gives the same answer,
  // in the publisher's order. A loader without a stable mark counts as unstable.
  auto fabric = cores::list_core_builds("Fabric", "any version");
  ASSERT_TRUE(fabric) << fabric.error();
  EXPECT_EQ(*fabric, (std::vector<CoreBuild>{{"0.16.10", "0.16.10", "", true, ""},
                                             {"0.17.0-beta", "0.17.0-beta", "unstable", false, ""}}));

  // "1.20" must match up to the dash, or the 1.20.1 builds would come in as well. The id keeps the
  // full version and the second field drops the Minecraft part. The last version element in the
  // document is never closed and yields nothing.
  auto forge = cores::list_core_builds("Forge", "1.20");
  ASSERT_TRUE(forge) << forge.error();
  EXPECT_EQ(*forge, (std::vector<CoreBuild>{{"1.20-46.0.14", "46.0.14", "", true, ""}}));
  auto forge_1201 = cores::list_core_builds("Forge", "1.20.1");
  ASSERT_TRUE(forge_1201);
  EXPECT_EQ(ids(*forge_1201), (std::vector<std::string>{"1.20.1-47.3.0", "1.20.1-47.2.0"}));

  // Minecraft 1.21.1 corresponds to NeoForge versions starting with 21.1, so 21.0.5 drops out.
  auto neoforge = cores::list_core_builds("NeoForge", "1.21.1");
  ASSERT_TRUE(neoforge) << neoforge.error();
  EXPECT_EQ(ids(*neoforge), (std::vector<std::string>{"21.1.79-SNAPSHOT", "21.1.78", "21.1.77-beta", "21.1.76"}));
  // Index 2 is 21.1.77-beta.
  EXPECT_FALSE((*neoforge)[2].stable);
}

TEST(CoreBuilds, StatusMessagesNameTheVersion) {
  test::Publishers publishers;
  // A 404 is read as "no builds for this version" and gets its own message instead of a bare
  // status.
  publishers.json("/v3/projects/paper/versions/9.9/builds", "{}", 404);
  publishers.json("/v2/purpur/9.9", "{}", 404);
  EXPECT_EQ(cores::list_core_builds("Paper", "9.9").error(), "paper은(는) Minecraft 9.9용 빌드가 없어요.");
  EXPECT_EQ(cores::list_core_builds("Purpur", "9.9").error(), "Purpur는 Minecraft 9.9용 빌드가 없어요.");
}

TEST(CoreBuilds, CallerTextStaysOnePathSegment) {
  test::Publishers publishers;
  // Nothing is published at this path, so the call fails; what matters is the request. Slashes,
  // the question mark and the equals sign are escaped, so the text cannot climb to another path or
  // add a query.
  auto got = cores::list_core_builds("Paper", "../../x?y=1");
  ASSERT_FALSE(got);
  EXPECT_EQ(publishers.paths(),
            std::vector<std::string>{"/v3/projects/paper/versions/..%2F..%2Fx%3Fy%3D1/builds"});
}

class CoreBuildNewsTest : public test::TempHomeTest {
 protected:
  // Registers the server s1 with the given core and recorded build. The tests call it again with
  // the same id to change what is compared.
  void add(const std::string& core, const std::string& build) {
    ServerInstance s;
    s.id = "s1";
    s.name = "s1";
    s.path = (home() / "s1").string();
    s.core = core;
    s.version = "1.21.4";
    s.coreBuild = build;
    test::register_servers({s});
  }
  test::Publishers publishers;
};

TEST_F(CoreBuildNewsTest, ComparesWithTheNewestStableBuild) {
  publishers.json("/v3/projects/paper/versions/1.21.4/builds",
                  Json::array({{{"id", 232}, {"channel", "ALPHA"}}, {{"id", 231}, {"channel", "STABLE"}}}).dump());
  struct Case {
    // Build 232 is newer but ALPHA, so 231 is the reference. The first flag is set when the
    // recorded build is behind it, as 200 is; the second when no build is recorded, in which case
    // the server is not called outdated.
    std::string current;
    CoreBuildNews want;
  } cases[] = {
      {"", {"", "231", "STABLE", false, true}},
      {"231", {"231", "231", "STABLE", false, false}},
      {"200", {"200", "231", "STABLE", true, false}},
  };
  for (const Case& c : cases) {
    add("Paper", c.current);
    EXPECT_EQ(cores::check_core_build("s1"), c.want) << c.current;
  }
  // An id that is not registered fails with an error instead of an empty answer.
  EXPECT_EQ(cores::check_core_build("nobody").error(), "서버를 찾을 수 없어요.");
}

TEST_F(CoreBuildNewsTest, WithoutAStableBuildTheFirstIsTheReference) {
  publishers.json("/v3/projects/paper/versions/1.21.4/builds",
                  Json::array({{{"id", 232}, {"channel", "ALPHA"}}, {{"id", 231}, {"channel", "BETA"}}}).dump());
  add("Paper", "231");
  // No build is stable, so the first in the list, 232, is the reference, and 231 counts as
  // outdated against it.
  EXPECT_EQ(cores::check_core_build("s1"), (CoreBuildNews{"231", "232", "ALPHA", true, false}));
  add("Vanilla", "");
  // Vanilla has no build list, so there is nothing to compare and neither flag is set, even though
  // no build is recorded.
  EXPECT_EQ(cores::check_core_build("s1"), (CoreBuildNews{"", "", "", false, false}));
}

}  // namespace
}  // namespace ov
