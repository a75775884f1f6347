// The Modrinth client against the loopback stand-in of the service: the
// request paths and bodies it sends, and what it reads out of the answers.
#include "addons/modrinth_client.hpp"

#include <nlohmann/json.hpp>

#include "support/modrinth_fake.hpp"
#include "support/temp_home.hpp"

namespace ov::addons {
namespace {

using test::FakeFile;
using test::ModrinthFake;

// Runs the Modrinth client functions against a loopback fake and compares two things: the requests
// the fake recorded and the values that came back. A test first registers projects, versions or
// updates with the fake, then calls the function under test. An installed file and a registered
// version are tied together by the SHA-512 of their bytes, so giving the same short string to both
// sides is what makes them match. The fake and the HTTP client are fixture members, so recorded
// requests do not carry over from one test to the next.
class ModrinthClientTest : public test::TempHomeTest {
 protected:
  ModrinthFake modrinth;
  // Members are built in declaration order and destroyed in reverse, so the fake exists before the
  // client is made and outlives it.
  http::Client client = *http::http_client();

  // The hash is computed from `bytes`, so installed("copy.jar", "SODIUM") matches a version
  // registered with "SODIUM" whatever its file is called. projectId is left unset; a test that
  // checks updates has to fill it in itself.
  InstalledAddon installed(std::string file, std::string bytes, std::string version = "") {
    InstalledAddon a;
    a.fileName = std::move(file);
    a.displayName = a.fileName;
    a.version = std::move(version);
    a.enabled = true;
    a.sha512 = test::sha512_hex(bytes);
    return a;
  }
};

TEST_F(ModrinthClientTest, LookupIdentifiesKnownHashesAndAsksForTheirTitles) {
  modrinth.add_project("AANobbMI", "Sodium", {{"icon_url", "https://cdn.modrinth.com/icon.png"}});
  modrinth.add_version("AANobbMI", "v1", "0.6.0", {"1.21.1"}, {"fabric", "quilt"}, {{"sodium.jar", "SODIUM"}});
  // Three situations in one list: a known file without a version, an unknown file, and a second
  // copy of the known bytes that already carries a version.
  std::vector<InstalledAddon> addons = {installed("sodium.jar", "SODIUM"), installed("own.jar", "OWN", "2.0"),
                                        installed("copy.jar", "SODIUM", "kept")};
  ASSERT_TRUE(lookup_modrinth_versions(client, addons));

  auto posts = modrinth.requests("/v2/version_files");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  // Hashes go out in list order and are not deduplicated: the SODIUM hash stands first and third.
  // The body is compared as text, so member order and the lack of spaces count too.
  EXPECT_EQ(posts[0].body, R"({"algorithm":"sha512","hashes":[")" + addons[0].sha512 + R"(",")" + addons[1].sha512 +
                               R"(",")" + addons[0].sha512 + R"("]})");
  auto titles = modrinth.requests("/v2/projects");
  ASSERT_EQ(titles.size(), 1u);
  // The decoded query is ids=["AANobbMI"]. Two addons matched this project, yet its id is asked
  // for once.
  EXPECT_EQ(titles[0].query, "ids=%5B%22AANobbMI%22%5D");

  EXPECT_EQ(addons[0].projectId, "AANobbMI");
  EXPECT_EQ(addons[0].projectTitle, "Sodium");
  EXPECT_EQ(addons[0].loaders, (std::vector<std::string>{"fabric", "quilt"}));
  EXPECT_EQ(addons[0].gameVersions, (std::vector<std::string>{"1.21.1"}));
  EXPECT_EQ(addons[0].version, "0.6.0") << "an empty version takes the service's";
  EXPECT_EQ(addons[2].version, "kept");
  // An unknown hash is no error: the lookup succeeds and that addon keeps its unset project and
  // its own version.
  EXPECT_EQ(addons[1].projectId, std::nullopt);
  EXPECT_EQ(addons[1].version, "2.0");
}

TEST_F(ModrinthClientTest, NothingToAskSendsNothing) {
  std::vector<InstalledAddon> none;
  EXPECT_TRUE(lookup_modrinth_versions(client, none));
  // Without a projectId this addon has nothing to be checked against, so the result is an empty
  // list, not a failure.
  std::vector<InstalledAddon> unknown = {installed("own.jar", "OWN")};
  auto updates = check_modrinth_updates(client, unknown, "fabric", "1.21.1");
  ASSERT_TRUE(updates);
  EXPECT_TRUE(updates->empty());
  EXPECT_TRUE(fetch_project_titles(client, {})->empty());
  // Covers all three calls above at once: a single request from any of them would show up here.
  EXPECT_TRUE(modrinth.requests().empty());
}

TEST_F(ModrinthClientTest, UpdatesSendTheirMembersInOrderAndLeaveUpToDateFilesOut) {
  std::vector<InstalledAddon> addons = {installed("old.jar", "OLD", "1.0"), installed("same.jar", "SAME", "3.0")};
  addons[0].projectId = "p-old";
  addons[0].projectTitle = "Old Mod";
  addons[1].projectId = "p-same";
  json::Value newer = modrinth.add_version("p-old", "v2", "2.0", {"1.21.1"}, {"fabric"}, {{"old-2.0.jar", "NEW"}});
  json::Value same = modrinth.add_version("p-same", "v3", "3.0", {"1.21.1"}, {"fabric"}, {{"same.jar", "SAME"}});
  // Updates are keyed by the hash of the installed file, not by the project or the new file.
  modrinth.set_update(addons[0].sha512, newer);
  // Here the service answers with the very file that is installed, the same bytes and version 3.0,
  // so it must not be reported as an update.
  modrinth.set_update(addons[1].sha512, same);

  auto updates = check_modrinth_updates(client, addons, "fabric", "1.21.1");
  ASSERT_TRUE(updates) << updates.error();
  auto sent = modrinth.requests("/v2/version_files/update");
  ASSERT_EQ(sent.size(), 1u);
  // The members are expected in alphabetical order, with the hashes inside in the order of the
  // addons.
  EXPECT_EQ(sent[0].body, R"({"algorithm":"sha512","game_versions":["1.21.1"],"hashes":[")" + addons[0].sha512 +
                              R"(",")" + addons[1].sha512 + R"("],"loaders":["fabric"]})");
  // Has to stop the test on a mismatch, because the next line takes a reference to the first
  // element.
  ASSERT_EQ(updates->size(), 1u);
  const AddonUpdate& u = (*updates)[0];
  // The first three values come from the installed addon, the other four from the newer version
  // and its file.
  EXPECT_EQ(u, (AddonUpdate{"old.jar", "Old Mod", "1.0", "2.0", "old-2.0.jar",
                            ModrinthFake::cdn_url("p-old", "v2", "old-2.0.jar"), test::sha512_hex("NEW")}));
}

TEST_F(ModrinthClientTest, PrimaryFileRules) {
  // With `with_hash` false the file gets no "hashes" member at all.
  auto file = [](std::string name, bool primary, bool with_hash = true) {
    json::Value f = {{"filename", name}, {"url", "https://cdn.modrinth.com/" + name}, {"primary", primary}};
    if (with_hash) f["hashes"] = {{"sha512", "h-" + name}};
    return f;
  };
  // `name` is the file name expected, or nullopt when no file may be chosen. A primary flag beats
  // position (b.jar), without one the first file wins (a.jar), and "one/two/mod.jar" is cut to its
  // last component. A file without a SHA-512, the name ".." and an empty list give nothing.
  struct Case {
    json::Value files;
    std::optional<std::string> name;
  } cases[] = {
      {json::Value::array({file("a.jar", false), file("b.jar", true)}), "b.jar"},
      {json::Value::array({file("a.jar", false), file("b.jar", false)}), "a.jar"},
      {json::Value::array({file("one/two/mod.jar", true)}), "mod.jar"},
      {json::Value::array({file("a.jar", true, false)}), std::nullopt},
      {json::Value::array({file("..", true)}), std::nullopt},
      {json::Value::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = primary_version_file({{"files", c.files}});
    // `got` is dereferenced only when it holds a file, and both branches yield an optional, so
    // "none" can be compared with the expected name directly.
    EXPECT_EQ(got ? std::optional(got->file_name) : std::nullopt, c.name) << c.files.dump();
  }
}

TEST_F(ModrinthClientTest, FindingAVersionMatchesLoaderAndGameVersionExactly) {
  // Differs from the wanted loader in case alone, so a comparison that ignored case would return
  // "f" instead of "g".
  modrinth.add_version("lithium", "f", "0.1", {"1.21.1"}, {"Fabric"}, {{"x.jar", "X"}});
  modrinth.add_version("lithium", "n", "0.2", {"1.21.1"}, {"neoforge"}, {{"y.jar", "Y"}});
  modrinth.add_version("lithium", "g", "0.3", {"1.21.1"}, {"fabric"}, {{"z.jar", "Z"}});
  auto found = find_project_version(client, "lithium", "fabric", "1.21.1");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["id"], "g");
  EXPECT_EQ(find_project_version(client, "lithium", "fabric", "1.20.1").error(),
            "1.20.1 · fabric와 맞는 배포본이 없어요.");
}

TEST_F(ModrinthClientTest, FailureTextsAndEncodedIds) {
  // Left unencoded, the slash would add a path segment and the question mark would start a query.
  auto missing = find_project_version(client, "a/b?c", "fabric", "1.21.1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(modrinth.requests().back().path, "/v2/project/a%2Fb%3Fc/version") << "one segment, no query";
  EXPECT_EQ(missing.error().find("배포 목록을 가져올 수 없어요"), std::string::npos) << "a 404 has no prefix";
  EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();

  // From here on nothing answers, so the remaining checks cover failed connections and not error
  // statuses.
  modrinth.https.stop();
  std::vector<InstalledAddon> addons = {installed("a.jar", "A")};
  auto lookup = lookup_modrinth_versions(client, addons);
  ASSERT_FALSE(lookup);
  EXPECT_TRUE(lookup.error().starts_with("Modrinth 조회에 실패했어요: ")) << lookup.error();
  EXPECT_EQ(addons[0].projectId, std::nullopt);
  // Without a project id the update check would succeed without sending anything and never reach
  // the stopped service.
  addons[0].projectId = "x";
  EXPECT_TRUE(check_modrinth_updates(client, addons, "fabric", "1.21.1").error().starts_with("업데이트 확인에 실패했어요: "));
  // This function returns an optional, so a failed connection looks the same to the caller as an
  // unknown hash.
  EXPECT_EQ(download_url_for_hash(addons[0].sha512), std::nullopt);
}

TEST_F(ModrinthClientTest, DownloadAddressByHash) {
  modrinth.add_version("spark", "s1", "1.10", {"1.21.1"}, {"fabric"}, {{"spark.jar", "SPARK"}});
  EXPECT_EQ(download_url_for_hash(test::sha512_hex("SPARK")), ModrinthFake::cdn_url("spark", "s1", "spark.jar"));
  EXPECT_EQ(modrinth.requests().back().query, "algorithm=sha512");
  EXPECT_EQ(download_url_for_hash(test::sha512_hex("OTHER")), std::nullopt);
}

TEST_F(ModrinthClientTest, InstallPlansResolveDependenciesInTheirOrder) {
  // The order matters, since the plan must keep it. The last two entries have no dependency_type.
  json::Value deps = json::Value::array({
      {{"project_id", "fabric-api"}, {"dependency_type", "required"}},
      {{"project_id", "modmenu"}, {"dependency_type", "optional"}},
      {{"project_id", "old-thing"}, {"dependency_type", "incompatible"}},
      {{"project_id", "nowhere"}},
      {{"project_id", "cloth"}},
  });
  modrinth.add_version("mymod", "m1", "1.0", {"1.21.1"}, {"fabric"}, {{"mymod.jar", "MAIN"}}, deps);
  modrinth.add_project("fabric-api", "Fabric API", {{"icon_url", "https://cdn.modrinth.com/fapi.png"}});
  modrinth.add_version("fabric-api", "f1", "0.100", {"1.21.1"}, {"fabric"}, {{"fabric-api.jar", "FAPI"}});
  modrinth.add_version("modmenu", "mm", "11.0", {"1.21.1"}, {"fabric"}, {{"modmenu.jar", "MM"}});
  // Published for 1.20.1 alone, so it cannot be resolved for 1.21.1; the plan goes on without it.
  modrinth.add_version("nowhere", "nw", "1", {"1.20.1"}, {"fabric"}, {{"nowhere.jar", "NW"}});
  modrinth.add_version("cloth", "c1", "15", {"1.21.1"}, {"fabric"}, {{"cloth.jar", "CLOTH"}});

  // The last argument lists the projects already installed. It marks modmenu in the plan but does
  // not remove it.
  auto plan = resolve_addon_dependencies(client, "mymod", "fabric", "1.21.1", {"modmenu"});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->title, "mymod 1.0");
  EXPECT_EQ(plan->fileName, "mymod.jar");
  EXPECT_EQ(plan->sha512, test::sha512_hex("MAIN"));
  ASSERT_EQ(plan->dependencies.size(), 3u) << "incompatible and unresolvable ones are left out";
  EXPECT_EQ(plan->dependencies[0],
            (DependencyInfo{"fabric-api", "Fabric API", "https://cdn.modrinth.com/fapi.png", "0.100", true, false,
                            "fabric-api.jar", ModrinthFake::cdn_url("fabric-api", "f1", "fabric-api.jar"),
                            test::sha512_hex("FAPI")}));
  EXPECT_EQ(plan->dependencies[1].title, "modmenu") << "no title known: the id";
  EXPECT_FALSE(plan->dependencies[1].required);
  EXPECT_TRUE(plan->dependencies[1].alreadyInstalled);
  EXPECT_EQ(plan->dependencies[2].projectId, "cloth");
  EXPECT_TRUE(plan->dependencies[2].required) << "no type counts as required";

  modrinth.add_version("bare", "b1", "1.0", {"1.21.1"}, {"fabric"}, {{"bare.jar", "BARE"}});
  // Counted before the call, since the fake still holds the requests of the first plan. The one
  // added is the version request.
  size_t before = modrinth.requests().size();
  auto bare = resolve_addon_dependencies(client, "bare", "fabric", "1.21.1", {});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->dependencies.empty());
  EXPECT_EQ(modrinth.requests().size(), before + 1) << "no dependencies: no title request";
}

}  // namespace
}  // namespace ov::addons
