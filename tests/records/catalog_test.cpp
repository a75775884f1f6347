// Catalog records and the builders that read Modrinth's replies element by
// element.
#include "records/catalog.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"

namespace ov {
namespace {

using test::fixture_json;

// The builder returns an optional-like value, and an element it turns down is skipped without a
// trace. The result keeps the list's order but can be shorter, so an index into it is no index
// into the reply.
template <class T, class F>
std::vector<T> each(const json::Value& list, F build) {
  std::vector<T> out;
  for (const auto& element : list)
    if (auto record = build(element)) out.push_back(std::move(*record));
  return out;
}

// The braces fill CatalogHit by position, so reordering its fields shifts these values. One hit
// serves twice in the round trip, alone and nested in a page.
CatalogHit sample_hit() {
  return {"Modrinth", "AANobbMI", "Sodium", "Fast.", "mod", true, "https://modrinth.com/project/AANobbMI",
          "https://cdn/icon.png", "jellysquid3", 68000000, 21000, 1714550400, {"fabric"}, {"1.21.1"}};
}

// The records here are filled in nearly everywhere, because a field left at its default would come
// back equal even if the writer or the reader had dropped it.
TEST(CatalogRecords, RoundTrip) {
  GalleryItem picture{"https://cdn/1.png", "Night", "A night scene", true};
  ProjectDetail detail{"AANobbMI", "Sodium", "Fast.", "<p>Body</p>", "https://cdn/icon.png", {picture},
                       {"optimization"}, {"fabric"}, {"1.21.1"}, 68000000, 21000, "2020-01-01T00:00:00Z",
                       "2024-05-01T00:00:00Z", "LGPL-3.0-only", "https://github.com/x", "https://github.com/x/issues",
                       "https://wiki", "https://discord.gg/x", "https://modrinth.com/mod/sodium", {"jellysquid3"},
                       "required", "unsupported"};
  AddonVersion version{"v1", "0.5.11", "beta", {"1.21.1"}, {"fabric"}, true, "Fixed", "<p>Fixed</p>",
                       "2024-08-01T12:00:00Z", 1200};
  test::expect_round_trips(sample_hit(), CatalogPage{{sample_hit()}, true, 2}, picture, detail, version,
                           MrpackFileEntry{"mods/a.jar", "서버용", 2});
}

// One search reply holds usable and unusable hits side by side. A bad field either empties that
// field or drops its hit, but it does not fail the list around it.
TEST(CatalogRecords, SearchHitsKeepTheGoodElements) {
  auto hits = each<CatalogHit>(fixture_json("modrinth/search.json")["hits"], modrinth_catalog_hit);
  // a numeric project id and a hit without title are left out
  ASSERT_EQ(hits.size(), 3u);
  // Comparing the whole record also catches a value that lands in the wrong field, such as
  // downloads and follows swapped. The update time is stored as Unix seconds: 1714550400 is
  // 2024-05-01 08:00:00 UTC.
  EXPECT_EQ(hits[0], (CatalogHit{"Modrinth", "AANobbMI", "Sodium", "The fastest rendering optimization mod.", "mod",
                                 true, "https://modrinth.com/project/AANobbMI",
                                 "https://cdn.modrinth.com/data/AANobbMI/icon.png", "jellysquid3", 68000000, 21000,
                                 1714550400, {"fabric", "quilt"}, {"1.21", "1.21.1"}}));
  // empty icon -> null, empty author stays, -1 and 12.5 are no counts, an unreadable date is null
  EXPECT_EQ(json::to_compact(hits[1]),
            R"({"source":"Modrinth","projectId":"P7dR8mSH","title":"Fabric API","description":"","projectType":"",)"
            R"("installable":true,"pageUrl":"https://modrinth.com/project/P7dR8mSH","iconUrl":null,"author":"",)"
            R"("downloads":null,"follows":null,"updatedAt":null,"loaders":[],"versions":[]})");
  EXPECT_EQ(hits[2].projectType, "mod");
  // No author here against the empty author of hits[1]: absent and empty are kept as two different
  // values.
  EXPECT_EQ(hits[2].author, std::nullopt);
}

// The same search reply goes through the modpack builder, which keeps three hits as well but fills
// in less. The first hit has an update time, loaders and versions when built as a catalog hit, and
// none of them here.
TEST(CatalogRecords, ModpackHits) {
  auto hits = each<CatalogHit>(fixture_json("modrinth/search.json")["hits"], modrinth_modpack_hit);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].projectType, "modpack");
  // The page address follows the kind of hit: the catalog builder gives the same project id a
  // /project/ address, this one a /modpack/ address.
  EXPECT_EQ(hits[0].pageUrl, "https://modrinth.com/modpack/AANobbMI");
  EXPECT_EQ(hits[0].downloads, 68000000u);
  EXPECT_EQ(hits[0].updatedAt, std::nullopt);
  EXPECT_TRUE(hits[0].loaders.empty());
  EXPECT_TRUE(hits[0].versions.empty());
  // Fields the modpack builder leaves unset still appear in the text, as null or an empty list, so
  // both kinds of hit have the same shape for whoever reads them.
  EXPECT_TRUE(json::to_compact(hits[0]).ends_with(R"("updatedAt":null,"loaders":[],"versions":[]})"));
}

// The accepted spellings are wider than the strict form: lowercase t and z, a space for the T, and
// a fraction, which is dropped and not rounded. A date without a time, a time without a zone and
// an offset without its colon are refused.
TEST(CatalogRecords, Rfc3339Times) {
  struct Case {
    std::string text;
    // Failure needs an optional, since -1 is a real answer: one second before the epoch.
    std::optional<int64_t> secs;
  } cases[] = {
      {"2024-05-01T10:00:00+02:00", 1714550400},
      {"2024-05-01T08:00:00Z", 1714550400},
      {"2024-05-01t08:00:00.999z", 1714550400},
      {"2024-05-01 08:00:00-00:30", 1714552200},
      {"1969-12-31T23:59:59Z", -1},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-05-01T08:00:00", std::nullopt},
      {"2024-05-01T08:00:00+0200", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"yesterday", std::nullopt},
  };
  // The offset is subtracted from the local time. 10:00 at +02:00 is 08:00 UTC, or 1714550400,
  // while 08:00 at -00:30 is 08:30 UTC, 1800 seconds later at 1714552200. February 29 is read in
  // 2024 and refused in 2023.
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.secs) << c.text;
}

// A version record is built for one game version and one loader, and its fits flag holds for that
// pair alone. Another pair needs another call.
TEST(CatalogRecords, VersionsAndWhetherTheyFit) {
  auto versions = fixture_json("modrinth/versions.json");
  // Stands in for the Markdown renderer, which the builder takes as an argument. Blank input gives
  // empty HTML and other input a fixed paragraph, so the expected records do not depend on real
  // rendering.
  auto html = [](std::string_view md) { return md.find_first_not_of(" \n\t") == std::string_view::npos ? "" : "<p>x</p>"; };
  auto v1 = modrinth_addon_version(versions[0], "1.21.1", "fabric", html);
  // Stops the test here if the element was turned down, because the lines below dereference the
  // result.
  ASSERT_TRUE(v1);
  // The publishing time stays the text from the reply, microseconds included, unlike a hit's
  // update time, which becomes a number.
  EXPECT_EQ(*v1, (AddonVersion{"v1", "0.5.11+mc1.21.1", "beta", {"1.21", "1.21.1"}, {"fabric", "quilt"}, true,
                               "* Fixed a crash", "<p>x</p>", "2024-08-01T12:00:00.123456Z", 1200}));
  // Both halves have to match an entry of the version's own lists exactly. 1.21 with quilt fits,
  // 1.20.1 fails on the game, and Fabric with a capital fails on the loader.
  struct Fit {
    std::string game, loader;
    bool fits;
  } fits[] = {{"1.21.1", "fabric", true}, {"1.21", "quilt", true}, {"1.20.1", "fabric", false},
              {"1.21.1", "Fabric", false}, {"1.21.1", "neoforge", false}};
  for (const auto& f : fits)
    EXPECT_EQ(modrinth_addon_version(versions[0], f.game, f.loader, html)->fits, f.fits) << f.game << " " << f.loader;
  // A listed 1.21.1 does not cover 1.21, so versions are compared whole and not by prefix. The
  // element also shows that an id and the two lists are enough to build a record.
  auto only_1_21_1 = json::Value::parse(R"({"id":"x","game_versions":["1.21.1"],"loaders":["fabric"]})");
  EXPECT_FALSE(modrinth_addon_version(only_1_21_1, "1.21", "fabric", html)->fits);

  // no version number, no type, a blank changelog, a fractional download count
  EXPECT_EQ(json::to_compact(*modrinth_addon_version(versions[1], "1.21.1", "fabric", html)),
            R"({"id":"v2","name":"이름 없음","channel":"release","gameVersions":[],"loaders":[],"fits":false,)"
            R"("changelog":null,"changelogHtml":null,"published":"","downloads":0})");
  EXPECT_FALSE(modrinth_addon_version(versions[2], "1.21.1", "fabric", html));  // no id
  // This entry comes out with an empty name and an empty channel, not with the fallback texts that
  // versions[1] gets.
  auto v3 = modrinth_addon_version(versions[3], "1.21.1", "fabric", html);
  EXPECT_EQ(v3->name, "");
  EXPECT_EQ(v3->channel, "");
  EXPECT_EQ(v3->downloads, 0u);
}

// The url is the one field an item cannot do without, so the third element is dropped. A title of
// the wrong type becomes null and a featured flag that is no boolean becomes false, while an empty
// description stays empty.
TEST(CatalogRecords, GalleryItems) {
  auto items = each<GalleryItem>(
      json::Value::parse(R"([{"url":"a","title":"T","description":"","featured":true},{"url":"b","title":3,"featured":"yes"},{"title":"x"}])"),
      modrinth_gallery_item);
  EXPECT_EQ(items, (std::vector<GalleryItem>{{"a", "T", "", true}, {"b", std::nullopt, std::nullopt, false}}));
}

// Entries labelled 확인 필요 stay in the list beside the ones with a clear side, so nothing disappears
// from what the user is shown. The order is that of the index.
TEST(CatalogRecords, ModpackIndexFiles) {
  auto files = each<MrpackFileEntry>(fixture_json("modrinth/modrinth.index.json")["files"], mrpack_file_entry);
  EXPECT_EQ(files, (std::vector<MrpackFileEntry>{{"mods/lithium.jar", "서버용", 2},
                                                 {"mods/sodium.jar", "클라이언트 전용", 0},
                                                 {"mods/ledger.jar", "서버 전용", 0},
                                                 {"mods/mystery.jar", "확인 필요", 0},
                                                 {"mods/odd.jar", "확인 필요", 0}}));
}

// The result pairs the project id with whether it is required. A missing type counts as required,
// optional gives false, and incompatible and embedded give no dependency at all. Neither does an
// entry that names just a version, as there is no project id to return.
TEST(CatalogRecords, Dependencies) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::string, bool>> result;
  } cases[] = {
      {R"({"project_id":"P7dR8mSH","dependency_type":"required"})", std::pair{"P7dR8mSH", true}},
      {R"({"project_id":"P7dR8mSH","dependency_type":"optional"})", std::pair{"P7dR8mSH", false}},
      {R"({"project_id":"P7dR8mSH"})", std::pair{"P7dR8mSH", true}},
      {R"({"project_id":"P7dR8mSH","dependency_type":"incompatible"})", std::nullopt},
      {R"({"project_id":"P7dR8mSH","dependency_type":"embedded"})", std::nullopt},
      {R"({"version_id":"abc","dependency_type":"required"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(modrinth_dependency(json::Value::parse(c.text)), c.result) << c.text;
}

// The match is exact and case-sensitive, and datapack counts as a loader although it is no mod
// loader.
TEST(CatalogRecords, LoaderCategories) {
  EXPECT_TRUE(is_loader_category("neoforge"));
  EXPECT_TRUE(is_loader_category("datapack"));
  EXPECT_FALSE(is_loader_category("Fabric"));
  EXPECT_FALSE(is_loader_category("technology"));
}

}  // namespace
}  // namespace ov
