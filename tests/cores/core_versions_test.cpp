// The version catalogues of every core against the publishers' fake.
#include "cores/core_versions.hpp"

#include <gtest/gtest.h>

#include "cores/publisher_fakes.hpp"

namespace ov {
namespace {

using test::Json;
using Versions = std::vector<std::string>;

// An empty list counts as success here, so an error would fail the comparison. The empty request
// log then shows that the answer came without any network call.
TEST(CoreVersions, ProxiesNeedNoVersionAndAskNobody) {
  test::Publishers publishers;
  for (std::string core : {"Velocity", "BungeeCord"}) EXPECT_EQ(cores::list_core_versions(core), Versions{}) << core;
  EXPECT_TRUE(publishers.paths().empty());
}

// One publisher answer and the list expected from it. The comparison with `want` is exact, so
// order and duplicates matter as much as content.
struct CatalogueCase {
  std::string name, core, path, body;
  Versions want;
};

TEST(CoreVersions, EachCatalogueReadsItsPublisher) {
  // Only two of the five entries survive: the snapshot and the old beta have the wrong type, and
  // the id 5 is a release but not a string. That one is skipped without failing the rest of the
  // list.
  const std::string manifest = Json{{"versions",
                                     {{{"id", "24w14a"}, {"type", "snapshot"}},
                                      {{"id", "1.21.4"}, {"type", "release"}},
                                      {{"id", 5}, {"type", "release"}},
                                      {{"id", "b1.7"}, {"type", "old_beta"}},
                                      {{"id", "1.20.6"}, {"type", "release"}}}}}
                                   .dump();
  // Several inputs are arranged so that a simpler rule gives another result. Paper's 1.21.10 must
  // precede 1.21.4, which sorting as text would reverse. Purpur's list backwards is 1.21.1, 1.21,
  // 1.21, 1.20.6, and the repeat is dropped. NeoForge 21.0.167 becomes 1.21, 21.1.77 and 21.1.80
  // both become 1.21.1, and 20.2.3-beta still counts for 1.20.2. Forge's two 1.20.1 promotions
  // merge into one entry, and a key without a promotion suffix is ignored.
  const CatalogueCase cases[] = {
      {"vanilla releases only", "Vanilla", "/mc/game/version_manifest_v2.json", manifest, {"1.21.4", "1.20.6"}},
      {"an unknown name asks Vanilla", "paper", "/mc/game/version_manifest_v2.json", manifest, {"1.21.4", "1.20.6"}},
      {"paper newest first without pre-releases", "Paper", "/v3/projects/paper",
       R"({"versions": {"1.21": ["1.21.4", "1.21.10", "1.21.5-pre1"], "1.20": ["1.20.6"]}})",
       {"1.21.10", "1.21.4", "1.20.6"}},
      {"folia is its own project", "Folia", "/v3/projects/folia", R"({"versions": {"1.21": ["1.21.4"]}})", {"1.21.4"}},
      {"purpur reversed, repeats once", "Purpur", "/v2/purpur", R"({"versions": ["1.20.6", "1.21", "1.21", "1.21.1"]})",
       {"1.21.1", "1.21", "1.20.6"}},
      {"fabric stable only", "Fabric", "/v2/versions/game",
       R"([{"version": "1.21.4", "stable": true}, {"version": "25w02a", "stable": false}, {"version": "1.21.3", "stable": true}])",
       {"1.21.4", "1.21.3"}},
      {"forge promotion keys", "Forge", "/net/minecraftforge/forge/promotions_slim.json",
       R"({"promos": {"1.20.1-latest": "47.3.0", "1.20.1-recommended": "47.2.0", "1.21-latest": "51.0.0", "junk": "x"}})",
       {"1.21", "1.20.1"}},
      {"neoforge builds as game versions", "NeoForge", "/api/maven/versions/releases/net/neoforged/neoforge",
       R"({"versions": ["21.0.167", "21.1.77", "21.1.80", "20.2.3-beta", "21.1.0-SNAPSHOT"]})",
       {"1.21.1", "1.21", "1.20.2"}},
      {"pumpkin releases before previews", "Pumpkin", "/repos/Pumpkin-MC/Pumpkin/releases",
       R"([{"tag_name": "nightly"}, {"tag_name": "0.2", "prerelease": true}, {"tag_name": "0.1"}, {"name": "x"}])",
       {"0.1", "nightly", "0.2"}},
  };
  for (const CatalogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case starts with an empty request log, which the count of one below
    // relies on.
    test::Publishers publishers;
    publishers.json(c.path, c.body);
    auto got = cores::list_core_versions(c.core);
    // ASSERT leaves the whole test, so `*got` is never read from a failed result; the remaining
    // cases are then not run.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(publishers.paths().size(), 1u) << "one request per call";
  }
}

TEST(CoreVersions, PumpkinAsksForOnePageOfThirty) {
  test::Publishers publishers;
  // The route is registered without the query, yet it answers the request that carries one. The
  // recorded target keeps the query, so the page size can be compared below.
  publishers.json("/repos/Pumpkin-MC/Pumpkin/releases", R"([{"tag_name": "0.1"}])");
  ASSERT_TRUE(cores::list_core_versions("Pumpkin"));
  EXPECT_EQ(publishers.paths(), std::vector<std::string>{"/repos/Pumpkin-MC/Pumpkin/releases?per_page=30"});
}

// One bad answer and the error it must produce. `status` separates an HTTP failure from a 200
// whose body can't be used.
struct FailureCase {
  std::string name, core, path, body;
  int status;
  std::string error_prefix;  // the whole error when `whole`
  bool whole;
};

TEST(CoreVersions, FailuresAreWordedPerCatalogue) {
  const FailureCase cases[] = {
      {"paper versions not an object", "Paper", "/v3/projects/paper", R"({"versions": ["1.21.4"]})", 200,
       "paper 버전 목록 형식이 형식이 맞지 않아요.", true},
      {"forge promos missing", "Forge", "/net/minecraftforge/forge/promotions_slim.json", "{}", 200,
       "Forge 버전 목록 형식이 형식이 맞지 않아요.", true},
      {"pumpkin not a list", "Pumpkin", "/repos/Pumpkin-MC/Pumpkin/releases", "{}", 200,
       "Pumpkin 배포 목록이 형식이 맞지 않아요.", true},
      {"pumpkin without releases", "Pumpkin", "/repos/Pumpkin-MC/Pumpkin/releases", "[]", 200,
       "Pumpkin 배포 버전을 하나도 찾지 못했어요.", true},
      {"neoforge empty", "NeoForge", "/api/maven/versions/releases/net/neoforged/neoforge", R"({"versions": []})", 200,
       "NeoForge 빌드 목록이 비어 있어요.", true},
      {"neoforge not json", "NeoForge", "/api/maven/versions/releases/net/neoforged/neoforge", "<html>", 200,
       "NeoForge 빌드 목록을 읽을 수 없어요: error decoding response body: ", false},
      {"a status alone, no prefix", "Purpur", "/v2/purpur", "gone", 404,
       "HTTP status client error (404 Not Found) for url (https://api.purpurmc.org/v2/purpur)", true},
      {"not json, the client's text alone", "Fabric", "/v2/versions/game", "<html>", 200,
       "error decoding response body: ", false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::Publishers publishers;
    publishers.json(c.path, c.body, c.status);
    auto got = cores::list_core_versions(c.core);
    ASSERT_FALSE(got);
    // Errors that end in a decoder's own text are compared by their beginning only, so the test
    // doesn't depend on that detail.
    if (c.whole) {
      EXPECT_EQ(got.error(), c.error_prefix);
    } else {
      EXPECT_TRUE(got.error().starts_with(c.error_prefix)) << got.error();
    }
  }
}

TEST(CoreVersions, ARedirectAwayFromHttpsFailsTheRequest) {
  test::Publishers publishers;
  publishers.redirect_to_plain("/v3/projects/paper");
  auto got = cores::list_core_versions("Paper");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("paper 버전 목록을 가져올 수 없어요: ")) << got.error();
  EXPECT_NE(got.error().find("HTTPS가 아닌 곳으로 넘어가려 해서 멈췄어요."), std::string::npos) << got.error();
}

}  // namespace
}  // namespace ov
