// A new server made from a modpack: the core and version the pack names,
// the pack put in, and the server removed again when the mods cannot be.
#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "modpacks/modpack_create.hpp"
#include "modpacks/modpack_fixtures.hpp"

namespace ov {
namespace {

using namespace test;
using modpacks::create_server_from_pack;
using modpacks::pack_core;

// Fabric is taken ahead of Forge and Quilt when a pack names both. Values are trimmed and a blank
// one counts as not set, so a fabric-loader of " " beside Forge 47.2.0 gives Forge. With no loader
// at all the core is Vanilla and the build stays empty, hence the double slash.
TEST(PackCore, TheFirstLoaderThatIsSetDecides) {
  struct Case {
    Json dependencies;
    std::string want;  // "core/build/version" or the error
  } cases[] = {
      {{{"minecraft", "1.21.1"}, {"fabric-loader", " 0.16.9 "}}, "Fabric/0.16.9/1.21.1"},
      {{{"minecraft", "1.20.1"}, {"fabric-loader", "0.15"}, {"forge", "47.2.0"}}, "Fabric/0.15/1.20.1"},
      {{{"minecraft", "1.20.1"}, {"fabric-loader", " "}, {"forge", "47.2.0"}}, "Forge/47.2.0/1.20.1"},
      {{{"minecraft", "1.21.1"}, {"neoforge", "21.1.1"}}, "NeoForge/21.1.1/1.21.1"},
      {{{"minecraft", "1.21.1"}, {"quilt-loader", "0.26"}, {"fabric-loader", "0.16"}}, "Fabric/0.16/1.21.1"},
      {{{"minecraft", " 1.21.1 "}}, "Vanilla//1.21.1"},
      {{{"minecraft", "1.21.1"}, {"quilt-loader", "0.26"}},
       "Quilt 모드팩은 아직 만들 수 없어요. Fabric·NeoForge·Forge 팩을 골라주세요."},
      {{{"fabric-loader", "0.16"}}, "모드팩에 마인크래프트 버전이 적혀 있지 않아요."},
      {{{"minecraft", 1}}, "모드팩에 마인크래프트 버전이 적혀 있지 않아요."},
      {Json::array(), "모드팩에 어떤 마인크래프트·로더가 필요한지 적혀 있지 않아요."},
  };
  for (const Case& c : cases) {
    // Joins the three parts of a success, or takes the error, so that one string covers both
    // outcomes in the table.
    auto got = pack_core(Json{{"dependencies", c.dependencies}});
    EXPECT_EQ(got ? got->core + "/" + got->build + "/" + got->version : got.error(), c.want) << c.dependencies.dump();
  }
  // A pack without dependencies gets the same answer as one where they are not an object.
  EXPECT_EQ(pack_core(Json{{"name", "x"}}).error(), "모드팩에 어떤 마인크래프트·로더가 필요한지 적혀 있지 않아요.");
}

// Answers the Fabric downloads from a local test server, so a whole server can be made from a pack
// file on disk.
class CreateFromModpack : public ModpackTest {
 protected:
  void SetUp() override {
    ModpackTest::SetUp();
    std::string launcher = zip_of({{"META-INF/MANIFEST.MF", "Main-Class: net.fabricmc.installer.ServerLauncher\r\n"}});
    auto json = [&](const std::string& path, const std::string& body) {
      // The body is captured by value because the handler runs long after this helper has
      // returned.
      cdn.route(path, [body](Exchange& e) { e.respond(200, body, {{"Content-Type", "application/json"}}); });
    };
    // Lists two loader versions with 0.16.10 first, while a server jar is served only for 0.16.9.
    // A pack that asks for 0.16.9 therefore succeeds only if its own version is used and not the
    // first in the list.
    json("/v2/versions/loader/1.21.1", R"([{"loader": {"version": "0.16.10"}}, {"loader": {"version": "0.16.9"}}])");
    json("/v2/versions/installer", R"([{"version": "1.0.1", "stable": true}])");
    cdn.route("/v2/versions/loader/1.21.1/0.16.9/1.0.1/server/jar", [launcher](Exchange& e) { e.respond(200, launcher); });
  }
  // The path is padded with spaces that have to be trimmed. The downloader passed in only fails,
  // so a successful create has taken the pack from the path and not from the project id.
  Result<InstanceView> create(const fs::path& pack_file) {
    ModpackCreateInput input;
    input.projectId = "unused";
    input.path = " " + pack_file.string() + " ";
    return create_server_from_pack(app, Caller::window(), input, [](const std::string&) -> Result<std::string> { return fail("no download here"); });
  }
  std::vector<std::string> server_folders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(*servers_root())) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CreateFromModpack, AFabricPackBecomesAFabricServerWithItsMods) {
  // The name and the loader version carry spaces, which must be gone from the server's name and
  // build.
  Json index = index_of(Json::array({mod("mods/a.jar", "jar a")}));
  index["name"] = " Cozy Pack ";
  index["dependencies"]["fabric-loader"] = " 0.16.9 ";
  auto made = create(pack(index, {{ZipItem::File, "overrides/config/a.toml", "a"}}));
  ASSERT_TRUE(made) << made.error();
  const ServerInstance& s = made->instance;
  EXPECT_EQ(s.name, "Cozy Pack");
  EXPECT_EQ(s.core, "Fabric");
  EXPECT_EQ(s.coreBuild, "0.16.9");
  EXPECT_EQ(s.version, "1.21.1");
  // The input sets no memory, so both values are the 4096 MiB a pack server starts with.
  EXPECT_EQ(s.maxMemoryMib, 4096u);
  EXPECT_EQ(s.minMemoryMib, 4096u);
  EXPECT_EQ(read_file(fs::path(s.path) / "mods/a.jar"), "jar a");
  EXPECT_EQ(read_file(fs::path(s.path) / "config/a.toml"), "a");
  // The first progress event is sent while the pack is being handled, and its core and version are
  // empty.
  EXPECT_EQ(events.all("server-download").front().payload, R"({"stage":"pack","core":"","version":""})");
}

TEST_F(CreateFromModpack, AServerWhoseModsCannotGoInIsRemovedAgain) {
  // Both are taken before the attempt, since a server leaves traces in two places: the stored list
  // and the folder on disk.
  auto before = stored_instances();
  auto folders = server_folders();
  Json bad = mod("mods/a.jar", "jar a");
  // The hash of other content, so the mod's file fails its SHA-512 check after it is fetched.
  bad["hashes"]["sha512"] = sha512_hex("other");
  EXPECT_EQ(create(pack(index_of(Json::array({bad})))).error(),
            "모드를 넣지 못해 서버를 만들지 않았어요: 모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
  // The failed create must leave neither a record nor a folder behind; its error puts the reason
  // of the mod install after its own text.
  EXPECT_EQ(stored_instances(), before);
  EXPECT_EQ(server_folders(), folders);
}

TEST_F(CreateFromModpack, QuiltPacksAreRefusedBeforeAnythingIsMade) {
  auto before = stored_instances();
  Json index = index_of(Json::array());
  // Replaces all the dependencies, so no other loader is left that could be chosen ahead of Quilt.
  index["dependencies"] = {{"minecraft", "1.21.1"}, {"quilt-loader", "0.26.0"}};
  EXPECT_EQ(create(pack(index)).error(), "Quilt 모드팩은 아직 만들 수 없어요. Fabric·NeoForge·Forge 팩을 골라주세요.");
  EXPECT_EQ(stored_instances(), before);
}

}  // namespace
}  // namespace ov
