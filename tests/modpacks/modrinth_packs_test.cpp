// Modrinth modpacks: a page of the search, the newest pack file fetched and
// checked, and the export asking for every jar's address at once.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "files/uploads.hpp"
#include "modpacks/modpack_fixtures.hpp"
#include "modpacks/modrinth_packs.hpp"
#include "modpacks/mrpack_export.hpp"
#include "modpacks/pack_archive.hpp"
#include "state/app.hpp"
#include "support/modrinth_fake.hpp"

namespace ov {
namespace {

using namespace test;
using modpacks::download_modpack;
using modpacks::search_modpacks;

// Fixture for tests that talk to the faked Modrinth service. Each test registers what the service
// will answer, through versions() or the fake's own calls, and then runs the real code against it.
class ModrinthPacks : public TempHomeTest {
 protected:
  // The list is dumped to text here and the handler owns that text, so a list changed afterwards
  // does not alter the answer already registered.
  void versions(const std::string& project, const Json& list) {
    fake.https.route("/v2/project/" + project + "/version",
                     [body = list.dump()](Exchange& e) { e.respond(200, body, {{"Content-Type", "application/json"}}); });
  }
  // The digest is taken from the bytes passed in, not from what the fake serves at the address, so
  // a test can make the two disagree. No size is stated; a test that needs one adds it to the
  // result.
  static Json file(const std::string& name, const std::string& url, const std::string& bytes, bool primary) {
    return {{"filename", name}, {"url", url}, {"primary", primary}, {"hashes", {{"sha512", sha512_hex(bytes)}, {"sha1", "x"}}}};
  }
  // Declared before the app, so it is destroyed after it and is still there while the app shuts
  // down.
  ModrinthFake fake;
  App app;
};

TEST_F(ModrinthPacks, SearchAsksForOnePageOfModpacksByDownloads) {
  Json hits = Json::array();
  // Twenty hits fill one page at the limit of 20. Number 4 loses its title and is dropped, which
  // leaves the 19 expected below.
  for (int i = 0; i < 20; ++i) {
    Json hit = {{"project_id", "p" + std::to_string(i)}, {"title", "Pack " + std::to_string(i)}, {"icon_url", ""}, {"author", ""}};
    if (i == 4) hit.erase("title");
    hits.push_back(hit);
  }
  fake.set_search({{"hits", hits}});
  // Pages count from zero, so page 3 starts at 3 * 20 = 60, the offset in the request. A query of
  // blanks is sent as an empty one.
  auto page = search_modpacks("  ", 3);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->page, 3u);
  EXPECT_EQ(page->hits.size(), 19u);
  EXPECT_TRUE(page->hasMore);  // twenty raw hits: there may be more
  EXPECT_EQ(page->hits[0].pageUrl, "https://modrinth.com/modpack/p0");
  // An empty icon address turns into no value at all, while an empty author stays an empty string.
  EXPECT_EQ(page->hits[0].iconUrl, std::nullopt);
  EXPECT_EQ(page->hits[0].author, "");
  auto asked = fake.requests("/v2/search");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query, "query=&limit=20&offset=60&facets=%5B%5B%22project_type%3Amodpack%22%5D%5D&index=downloads");
  // One raw hit is fewer than a full page of twenty, so nothing more is promised.
  fake.set_search({{"hits", Json::array({hits[0]})}});
  EXPECT_FALSE(search_modpacks("x", std::nullopt)->hasMore);
}

TEST_F(ModrinthPacks, TheNewestUsableFileIsStoredAndChecked) {
  std::string bytes = zip_of({{"modrinth.index.json", "{}"}});
  fake.serve("/data/pk/pack.mrpack", bytes);
  // v3 has no files and is passed over. v2 offers one that is not marked primary, and it is taken
  // all the same. The primary file of v1 does not win, because the order of the versions comes
  // first.
  versions("pk", Json::array({Json{{"id", "v3"}, {"files", Json::array()}},
                              Json{{"id", "v2"}, {"files", Json::array({file("packs/My:Pack?.mrpack",
                                                                             "https://cdn.modrinth.com/data/pk/pack.mrpack",
                                                                             bytes, false)})}},
                              Json{{"id", "v1"}, {"files", Json::array({file("old.mrpack", "https://cdn.modrinth.com/x", "x", true)})}}}));
  const Caller mia = Caller::account("mia");
  // The blanks around the id must be trimmed, or the request would miss the route registered for
  // "pk".
  auto stored = download_modpack(app, mia, "  pk ");
  ASSERT_TRUE(stored) << stored.error();
  fs::path path(*stored);
  // The pack lies two levels down, in a folder of its own inside the uploads folder.
  EXPECT_EQ(path.parent_path().parent_path(), *files::uploads_path());
  // The folder part, the colon and the question mark are dropped from "packs/My:Pack?.mrpack".
  EXPECT_EQ(path.filename(), "MyPack.mrpack");
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_TRUE(app.uploads().may_use(mia, path)) << "the caller's own upload, for its preview and import";
  EXPECT_FALSE(app.uploads().may_use(Caller::account("kim"), path));
  EXPECT_EQ(app.uploads().held_by(mia), bytes.size());
}

TEST_F(ModrinthPacks, APackThatFailsItsDigestIsDeleted) {
  fake.serve("/data/pk/pack.mrpack", "tampered");
  // The stated digest belongs to "the real pack" while the address serves "tampered".
  versions("pk", Json::array({Json{{"id", "v1"}, {"files", Json::array({file("pack.mrpack", "https://cdn.modrinth.com/data/pk/pack.mrpack",
                                                                               "the real pack", true)})}}}));
  EXPECT_EQ(download_modpack(app, Caller::window(), "pk").error(),
            "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
  // Neither the bad file nor the folder made for it may remain.
  EXPECT_TRUE(fs::is_empty(*files::uploads_path()));
  // Here the version lacks the "files" key altogether, which is answered like a project with
  // nothing to fetch.
  versions("none", Json::array({Json{{"id", "v1"}}}));
  EXPECT_EQ(download_modpack(app, Caller::window(), "none").error(), "이 모드팩에서 받을 파일을 찾지 못했어요.");
}

TEST_F(ModrinthPacks, APackStatedPastTheCallersShareIsRefusedBeforeItIsFetched) {
  std::string bytes = zip_of({{"modrinth.index.json", "{}"}});
  fake.serve("/data/pk/pack.mrpack", bytes);
  Json big = file("pack.mrpack", "https://cdn.modrinth.com/data/pk/pack.mrpack", bytes, true);
  // 5 GiB is only claimed; the served file is tiny. The refusal therefore rests on the stated size
  // alone. The ull suffix keeps the product, 5368709120, from overflowing an int.
  big["size"] = 5ull * 1024 * 1024 * 1024;
  versions("pk", Json::array({Json{{"id", "v1"}, {"files", Json::array({big})}}}));
  auto refused = download_modpack(app, Caller::account("mia"), "pk");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(fake.requests("/data/pk/pack.mrpack").empty()) << "nothing fetched";
  // A refused download leaves nothing booked against the caller's share.
  EXPECT_EQ(app.uploads().held_by(Caller::account("mia")), 0u);
}

TEST_F(ModrinthPacks, TheExportAsksForEveryJarInOneRequest) {
  ServerInstance server = addon_server(home() / "servers", "s1", "Fabric", "1.21.1");
  write_fabric_jar(fs::path(server.path) / "mods" / "pub.jar", "pub", "Pub", "1.0");
  write_fabric_jar(fs::path(server.path) / "mods" / "own.jar", "own", "Own", "1.0");
  fake.add_project("pub", "Pub");
  // The version is registered with the jar's own bytes, read back from the disk, so a lookup by
  // digest finds it. own.jar is not registered and has to travel inside the pack.
  fake.add_version("pub", "v1", "1.0", {"1.21.1"}, {"fabric"}, {{"pub.jar", read_file(fs::path(server.path) / "mods" / "pub.jar")}});
  App app;
  // The real lookup is passed in here, so the request counted below is the one it sends to the
  // fake.
  auto handed = modpacks::export_mrpack_handed(app, server.id, modpacks::modrinth_urls_by_hash);
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(fake.requests("/v2/version_files").size(), 1u);
  std::string pack = *base64_decode(handed->data);
  write_file(home() / "out.mrpack", pack);
  auto index = modpacks::read_mrpack_index(home() / "out.mrpack");
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ((*index)["files"][0]["downloads"], Json::array({"https://cdn.modrinth.com/data/pub/versions/v1/pub.jar"}));
  // A zip stores its entry names uncompressed, so a plain search of the archive's bytes finds
  // them.
  EXPECT_NE(pack.find("overrides/mods/own.jar"), std::string::npos);
  EXPECT_EQ(pack.find("overrides/mods/pub.jar"), std::string::npos);
}

}  // namespace
}  // namespace ov
