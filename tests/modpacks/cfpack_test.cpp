// CurseForge modpacks: what the manifest says, the overrides unpacked into a
// local server after a safety backup, and the list of mods to fetch by hand.
#include <gtest/gtest.h>

#include "backups/backup_store.hpp"
#include "modpacks/cfpack.hpp"
#include "modpacks/modpack_fixtures.hpp"

namespace ov {
namespace {

using namespace test;
using modpacks::import_cfpack;
using modpacks::preview_cfpack;

class CfPack : public ModpackTest {
 protected:
  // Puts the manifest in front of the given items and writes the zip. The file is the same cf.zip
  // each time, so a later call replaces the pack an earlier path pointed to.
  fs::path cfpack(const Json& manifest, std::vector<ZipItem> items = {}) {
    items.insert(items.begin(), {ZipItem::File, "manifest.json", manifest.dump()});
    fs::path file = home() / "cf.zip";
    write_zip(file, items);
    return file;
  }
  // The primary loader is deliberately not the first in the list: Forge 47.2.0 has to be chosen by
  // its flag, not by its place.
  static Json manifest(Json files = Json::array()) {
    return {{"manifestType", "minecraftModpack"},
            {"name", "All the Mods"},
            {"version", "1.2"},
            {"author", "someone"},
            {"minecraft", {{"version", "1.20.1"},
                           {"modLoaders", Json::array({Json{{"id", "fabric-0.15.0"}, {"primary", false}},
                                                       Json{{"id", "forge-47.2.0"}, {"primary", true}}})}}},
            {"files", std::move(files)}};
  }
  Result<CfImportResult> import(const fs::path& file) { return import_cfpack(app, Caller::window(), server.id, file.string()); }
};

TEST_F(CfPack, PreviewReadsTheManifestAndCountsTheOverrides) {
  // Five entries become three mods. The fractional file id and the negative project id drop their
  // entries, and the last one, which does not say whether it is required, counts as required.
  Json files = Json::array({Json{{"projectID", 10}, {"fileID", 20}, {"required", true}},
                            Json{{"projectID", 11}, {"fileID", 21}, {"required", false}},
                            Json{{"projectID", 12}, {"fileID", 2.5}},
                            Json{{"projectID", -1}, {"fileID", 3}},
                            Json{{"projectID", 13}, {"fileID", 23}}});
  // Three files lie under overrides/; the folder entry and other/b.txt are not counted. Only
  // bundled.JAR is a bundled mod: the extension is matched without case, and modsextra is not the
  // mods folder.
  fs::path file = cfpack(manifest(files), {{ZipItem::File, "overrides/config/a.toml", "a"},
                                           {ZipItem::File, "overrides/mods/bundled.JAR", "jar"},
                                           {ZipItem::File, "overrides/modsextra/x.jar", "jar"},
                                           {ZipItem::Folder, "overrides/empty/", ""},
                                           {ZipItem::File, "other/b.txt", "b"}});
  // The spaces around the path have to be trimmed for the file to be found.
  auto pack = preview_cfpack(app, Caller::window(), " " + file.string() + " ");
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->name, "All the Mods");
  EXPECT_EQ(pack->author, "someone");
  EXPECT_EQ(pack->gameVersion, "1.20.1");
  EXPECT_EQ(pack->loader, "forge");
  EXPECT_EQ(pack->loaderVersion, "47.2.0");
  EXPECT_EQ(pack->overrideCount, 3u);
  EXPECT_EQ(pack->bundledMods, 1u);
  std::vector<ModRef> want = {{10, 20, true, "https://www.curseforge.com/projects/10"},
                              {11, 21, false, "https://www.curseforge.com/projects/11"},
                              {13, 23, true, "https://www.curseforge.com/projects/13"}};
  EXPECT_EQ(pack->mods, want);
}

// A manifest type that is missing or empty is let through, and one that is given must match
// exactly: a capital M is enough for a refusal.
TEST_F(CfPack, ManifestsThatAreNoModpackAreRefused) {
  struct Case {
    Json manifest;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{"manifestType", "minecraftModpack"}}, ""},
      {{{"manifestType", ""}}, ""},
      {{{"name", "x"}}, ""},
      {{{"manifestType", "MinecraftModpack"}}, "모드팩이 아니라 다른 CurseForge 묶음이에요."},
  };
  for (const Case& c : cases) {
    auto got = preview_cfpack(app, Caller::window(), cfpack(c.manifest).string());
    EXPECT_EQ(got ? "" : got.error(), c.error) << c.manifest.dump();
  }
  fs::path nested = home() / "nested.zip";
  // The manifest must lie at the top of the zip; one inside a folder counts as missing.
  write_zip(nested, {{ZipItem::File, "pack/manifest.json", "{}"}});
  EXPECT_EQ(preview_cfpack(app, Caller::window(), nested.string()).error(), "CurseForge 모드팩이 아니에요. manifest.json이 없어요.");
  // Writes the same file again with broken JSON, which has an error of its own, apart from the
  // missing manifest.
  write_zip(nested, {{ZipItem::File, "manifest.json", "{"}});
  EXPECT_EQ(preview_cfpack(app, Caller::window(), nested.string()).error(), "manifest.json을 읽을 수 없어요.");
  write_file(home() / "text.zip", "text");
  EXPECT_EQ(preview_cfpack(app, Caller::window(), (home() / "text.zip").string()).error(), "zip 파일이 아니에요.");
  // A folder is answered like a file that is not there.
  EXPECT_EQ(preview_cfpack(app, Caller::window(), home().string()).error(), "모드팩 파일을 찾을 수 없어요.");
  // The file still holds the broken manifest at this point, so getting the refusal shows that the
  // caller is judged before the manifest is read.
  EXPECT_EQ(preview_cfpack(app, Caller::account("mia"), nested.string()).error(), std::string(kWebRefusal));
}

TEST_F(CfPack, ALoaderIdWithoutAHyphenIsTheLoaderAlone) {
  // The only loader has no primary flag and is still used. The manifest also names its own
  // overrides folder, matched with its case, so Overrides/a.txt counts and overrides/b.txt does
  // not: one file.
  Json m = {{"minecraft", {{"modLoaders", Json::array({Json{{"id", "quilt"}}})}}}, {"overrides", "Overrides"}};
  auto pack = preview_cfpack(app, Caller::window(), cfpack(m, {{ZipItem::File, "Overrides/a.txt", "a"},
                                                       {ZipItem::File, "overrides/b.txt", "b"}})
                                               .string());
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->loader, "quilt");
  EXPECT_EQ(pack->loaderVersion, "");
  EXPECT_EQ(pack->overrideCount, 1u);
}

TEST_F(CfPack, ImportUnpacksTheSettingsAndListsTheModsToFetch) {
  Json files = Json::array();
  // Projects 100 to 111, of which only 103 is optional.
  for (int i = 0; i < 12; ++i) files.push_back({{"projectID", 100 + i}, {"fileID", 1}, {"required", i != 3}});
  std::vector<ZipItem> items;
  for (int i = 0; i < 30; ++i) items.push_back({ZipItem::File, "overrides/config/c" + std::to_string(i) + ".toml", "c"});
  // A settings file already in the server, to show that the pack's copy replaces it.
  write_file(folder() / "config" / "c0.toml", "old");
  auto got = import(cfpack(manifest(files), items));
  ASSERT_TRUE(got) << got.error();
  fs::path list = folder() / "모드팩-직접-받을-목록.txt";
  // The mods are counted but not downloaded: 30 files unpacked, 12 mods left for the user, and the
  // path of the list that names them.
  EXPECT_EQ(*got, (CfImportResult{30, 12, list.string()}));
  EXPECT_EQ(read_file(folder() / "config" / "c0.toml"), "c");
  std::string text = read_file(list);
  EXPECT_TRUE(text.starts_with("All the Mods 1.2\n마인크래프트 1.20.1 · forge 47.2.0\n\n"
                               "아래 주소를 눌러 파일을 받아 mods 폴더에 넣어주세요.\n"
                               "CurseForge는 모드를 만든 사람이 제3자 내려받기를 막아 둘 수 있어서\n"
                               "앱이 대신 받지 않습니다.\n\n"
                               "https://www.curseforge.com/projects/100\n"))
      << text;
  // An optional mod is listed like the others, with a mark after its address.
  EXPECT_NE(text.find("https://www.curseforge.com/projects/103  (선택)\n"), std::string::npos);
  EXPECT_EQ(audit_of(server.id), std::vector<std::string>{
                                     "CurseForge 모드팩 가져오기|All the Mods 1.2 · 설정 30개 · 직접 받을 모드 12개"});
  auto backups = backups_dir(server);
  ASSERT_TRUE(backups);
  auto rows = list_backup_files(*backups);
  // Exactly one backup, labelled as taken before the import. The check is fatal because the next
  // line reads the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].note, "모드팩 가져오기 전");
}

// Entries are unpacked in order, and the climbing one is found only when its turn comes. So
// first.txt is already written and stays, but the import ends before the list of mods and the
// audit entry.
TEST_F(CfPack, AClimbingEntryStopsTheImportAndWritesNothingOutside) {
  auto got = import(cfpack(manifest(), {{ZipItem::File, "overrides/first.txt", "1"},
                                        {ZipItem::File, "overrides/../escaped.txt", "x"}}));
  EXPECT_EQ(got.error(), "모드팩 경로가 서버 폴더 밖을 가리켜요.");
  EXPECT_EQ(read_file(folder() / "first.txt"), "1");
  EXPECT_FALSE(fs::exists(folder().parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(folder() / "모드팩-직접-받을-목록.txt"));
  EXPECT_TRUE(audit_of(server.id).empty());
}

TEST_F(CfPack, LinksAndLinkedFoldersLeadNowhere) {
  fs::path with_link = cfpack(manifest(), {{ZipItem::File, "overrides/a.txt", "a"}, {ZipItem::Link, "overrides/l", "/"}});
  EXPECT_TRUE(preview_cfpack(app, Caller::window(), with_link.string()));
  // The preview accepts a pack with a link in it and the import refuses it. The refusal comes
  // before anything is unpacked: a.txt stands ahead of the link in the zip and is still not
  // written.
  EXPECT_EQ(import(with_link).error(), "압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: overrides/l");
  EXPECT_FALSE(fs::exists(folder() / "a.txt"));
  fs::create_directories(home() / "elsewhere");
  // Here the zip is ordinary and the link is in the server folder: config leads to a folder
  // elsewhere. The import must fail and leave that folder empty.
  fs::create_directory_symlink(home() / "elsewhere", folder() / "config");
  EXPECT_FALSE(import(cfpack(manifest(), {{ZipItem::File, "overrides/config/x.toml", "x"}})));
  EXPECT_TRUE(fs::is_empty(home() / "elsewhere"));
}

// The remote host alone makes this server one the import refuses, although the pack itself is
// good.
TEST_F(CfPack, ServersElsewhereAreRefused) {
  ServerInstance ssh = server;
  ssh.id = "ssh1";
  ssh.remoteHost = "host-1";
  ssh.path = "/srv/mc";
  ASSERT_TRUE(add_instances({ssh}));
  EXPECT_EQ(import_cfpack(app, Caller::window(), "ssh1", cfpack(manifest()).string()).error(),
            "CurseForge 모드팩 가져오기은(는) 아직 SSH 서버에서 할 수 없어요.");
  // The server is the local one again, so the error is about the file.
  EXPECT_EQ(import(home() / "missing.zip").error(), "모드팩 파일을 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
