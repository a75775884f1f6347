// Exporting a server's enabled add-ons as a .mrpack: published jars become
// download entries, the others travel under overrides/.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/zip_reader.hpp"
#include "files/uploads.hpp"
#include "modpacks/modpack_fixtures.hpp"
#include "modpacks/mrpack_export.hpp"

namespace ov {
namespace {

using namespace test;
using modpacks::build_mrpack_export;
using modpacks::export_mrpack_handed;

// Entry names and bytes, in archive order.
std::vector<std::pair<std::string, std::string>> entries_of(const std::string& zip_bytes, const fs::path& scratch) {
  // The reader opens a path, so the bytes go to a scratch file first.
  write_file(scratch, zip_bytes);
  std::vector<std::pair<std::string, std::string>> out;
  // libarchive converts entry names through the locale in force, so this scope begins before the
  // archive is opened and lasts until the last name is read.
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(scratch);
  EXPECT_TRUE(reader);
  archive_entry* entry = nullptr;
  // Stops at the first status other than ARCHIVE_OK, which covers the end of the archive but also
  // a warning or an error. Callers therefore check how many entries came back.
  while (archive_read_next_header(reader->get(), &entry) == ARCHIVE_OK) {
    std::string data;
    char buffer[4096];
    // The read returns 0 at the end of an entry and a negative number on failure; either ends the
    // loop.
    for (la_ssize_t n; (n = archive_read_data(reader->get(), buffer, sizeof buffer)) > 0;) data.append(buffer, n);
    out.emplace_back(zip_entry_name(entry), data);
  }
  return out;
}

// Fixture with a Fabric server holding a published jar, a private one, a disabled one and a stray
// jar in plugins. Tests pass by_hash() to the export in place of the network lookup, then read
// what was asked from `asked`.
class MrpackExport : public ModpackTest {
 protected:
  void SetUp() override {
    ModpackTest::SetUp();
    // The export's file name comes from the server's name, and its fabric-loader dependency from
    // the core build.
    ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
      list[0].name = "Survival World";
      list[0].coreBuild = "0.16.9";
      return {};
    }));
    write_fabric_jar(folder() / "mods" / "published.jar", "pub", "Published", "1.0");
    write_fabric_jar(folder() / "mods" / "private.jar", "priv", "Private", "1.0");
    write_fabric_jar(folder() / "mods" / "off.jar.disabled", "off", "Off", "1.0");
    write_file(folder() / "plugins" / "stray.jar", "not a mod folder of Fabric");
    // Must follow the writing of the jar, since the digest is taken from the file on the disk.
    published = sha512_hex(read_file(folder() / "mods" / "published.jar"));
  }
  // Records the digests of each call, then answers for the published jar alone. A digest missing
  // from the answer means the jar is unknown and has to travel in the pack.
  std::map<std::string, std::string> lookup(const std::vector<std::string>& digests) {
    asked.push_back(digests);
    return {{published, "https://cdn.modrinth.com/data/p/published.jar"}};
  }
  // The returned function holds a pointer to the fixture and must not be called after the test has
  // ended.
  modpacks::HashUrls by_hash() {
    return [this](const std::vector<std::string>& d) { return lookup(d); };
  }
  std::string published;
  std::vector<std::vector<std::string>> asked;
};

TEST_F(MrpackExport, PublishedJarsAreAddressesAndTheRestTravelsInThePack) {
  auto handed = export_mrpack_handed(app, server.id, by_hash());
  ASSERT_TRUE(handed) << handed.error();
  // "Survival World" is lowercased and its space becomes an underscore.
  EXPECT_EQ(handed->name, "survival_world.mrpack");
  ASSERT_EQ(asked.size(), 1u);  // one request for every jar
  EXPECT_EQ(asked[0].size(), 2u);  // the jar in plugins is counted, not packed
  auto bytes = base64_decode(handed->data);
  ASSERT_TRUE(bytes);
  auto entries = entries_of(*bytes, home() / "check.zip");
  // The index and private.jar: the disabled jar, the published jar and the one in plugins have no
  // entry.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "modrinth.index.json");
  EXPECT_EQ(entries[1].first, "overrides/mods/private.jar");
  EXPECT_EQ(entries[1].second, read_file(folder() / "mods" / "private.jar"));
  std::string index = entries[0].second;
  std::vector<size_t> at;
  for (const char* key : {"\"dependencies\"", "\"files\"", "\"formatVersion\"", "\"game\"", "\"name\"", "\"summary\"",
                          "\"versionId\""})
    at.push_back(index.find(key));
  // A missing key gives npos, the largest position. In the middle it breaks the ascending order;
  // at the end the second condition catches it.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << index;
  Json parsed = Json::parse(index);
  EXPECT_EQ(parsed["dependencies"], (Json{{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.9"}}));
  // The whole entry is compared, so an added or lost field fails too. Only the SHA-512 is stated,
  // and the size is that of the file on the disk.
  EXPECT_EQ(parsed["files"], Json::array({Json{{"downloads", Json::array({"https://cdn.modrinth.com/data/p/published.jar"})},
                                               {"env", {{"client", "optional"}, {"server", "required"}}},
                                               {"fileSize", fs::file_size(folder() / "mods" / "published.jar")},
                                               {"hashes", {{"sha512", published}}},
                                               {"path", "mods/published.jar"}}}));
  EXPECT_EQ(parsed["summary"], "Drovank에서 내보낸 서버 모드팩이에요.");
  EXPECT_NE(index.find("\n  \"files\": [\n    {\n      \"downloads\""), std::string::npos) << index;
  // The pack is handed over as data, so no file of it stays among the uploads.
  EXPECT_TRUE(fs::is_empty(*files::uploads_path()));
  // Three items: published.jar, private.jar and the stray jar in plugins.
  EXPECT_EQ(audit_of(server.id), std::vector<std::string>{"모드팩 내보내기|3개 항목"});
}

// Jars whose names are no valid UTF-8 show alike in the add-on list; each
// travels inside the pack under its own bytes, even one Modrinth knows (an
// index names its paths in text), and the count is the jars packed.
TEST_F(MrpackExport, EveryJarTravelsUnderItsOwnBytes) {
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so neither name can be written as JSON
  // text.
  write_fabric_jar(folder() / "mods" / "bad\xff.jar", "bad1", "Bad one", "1.0");
  write_fabric_jar(folder() / "mods" / "bad\xfe.jar", "bad2", "Bad two", "1.0");
  // a name that is valid and shows as the odd ones do
  write_fabric_jar(folder() / "mods" / "bad\xef\xbf\xbd.jar", "bad3", "Bad three", "1.0");
  // The lookup knows this jar, so only its name keeps it from becoming a download entry.
  std::string known = sha512_hex(read_file(folder() / "mods" / "bad\xfe.jar"));
  auto lookup = [&](const std::vector<std::string>&) {
    return std::map<std::string, std::string>{{published, "https://cdn.modrinth.com/data/p/published.jar"},
                                              {known, "https://cdn.modrinth.com/data/b/bad.jar"}};
  };
  fs::path target = home() / "odd.mrpack";
  auto count = build_mrpack_export(app, server.id, target.string(), lookup);
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 6u) << "five jars of mods and the one of plugins, as the add-on list counts them";
  std::map<std::string, std::string> packed;
  // Keyed by the raw bytes of the name. Two jars packed under one name would fall together here,
  // and the size checked below would be too small.
  for (auto& [name, bytes] : entries_of(read_file(target), home() / "check.zip")) packed[name] = bytes;
  for (std::string jar : {"private.jar", "bad\xff.jar", "bad\xfe.jar", "bad\xef\xbf\xbd.jar"}) {
    ASSERT_TRUE(packed.contains("overrides/mods/" + jar)) << jar;
    EXPECT_EQ(packed["overrides/mods/" + jar], read_file(folder() / "mods" / jar)) << jar;
  }
  // The index and four jars; published.jar is present only as an address.
  EXPECT_EQ(packed.size(), 5u);
  Json index = Json::parse(packed["modrinth.index.json"]);
  ASSERT_EQ(index["files"].size(), 1u);
  EXPECT_EQ(index["files"][0]["path"], "mods/published.jar");
}

TEST_F(MrpackExport, TargetsAndCoresAreCheckedFirst) {
  auto by = by_hash();
  // The ending is compared with its case, so .MRPACK does not pass.
  EXPECT_EQ(build_mrpack_export(app, server.id, (home() / "pack.MRPACK").string(), by).error(),
            "내보낼 파일 이름은 .mrpack으로 끝나야 해요.");
  // An ending with no name in front of it is refused as well.
  EXPECT_EQ(build_mrpack_export(app, server.id, (home() / ".mrpack").string(), by).error(),
            "내보낼 파일 이름은 .mrpack으로 끝나야 해요.");
  // The blank after the name is trimmed before the ending is checked, and the file is written
  // under the trimmed name.
  EXPECT_EQ(build_mrpack_export(app, server.id, (home() / "out.mrpack ").string(), by), 3u);
  EXPECT_TRUE(fs::exists(home() / "out.mrpack"));
  ServerInstance vanilla = addon_server(home() / "servers", "v1", "Vanilla", "1.21.1");
  // x.zip has a wrong ending too, yet the answer is about the core, so the core is checked before
  // the name.
  EXPECT_EQ(build_mrpack_export(app, vanilla.id, "x.zip", by).error(), "이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.");
  EXPECT_EQ(export_mrpack_handed(app, "nobody", by).error(), "서버를 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
