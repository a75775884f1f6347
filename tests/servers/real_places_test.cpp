// The shared three-place fixture against the real sshd and the fake panel:
// the same file commands on a server of this computer, of a real sshd and of
// the fake panel holding the same files. One row per call, the same reply
// expected everywhere unless the row names a place whose own branch answers
// otherwise; the files afterwards are compared place against place.
#include <map>
#include <string>

#include "base/text.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/three_places.hpp"
#include "ssh/archives.hpp"

namespace fs = std::filesystem;

// a namespace of its own: the files' Place is not the power commands' Place
namespace ov::real_places {

using files::Place;
namespace {

class RealPlaces : public test::ThreePlacesTest {};

TEST_F(RealPlaces, ATextReadsAndSavesAlikeOnEveryPlace) {
  seed({{"server.properties", "motd=hi\r\nmax-players=5\n"}, {"world/", ""}});
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "read_editable_file", {{"path", "server.properties"}}), R"("motd=hi\r\nmax-players=5\n")");
    EXPECT_EQ(call(place, "save_editable_file", {{"path", "server.properties"}, {"content", "motd=bye\n"}}), "null");
    EXPECT_EQ(call(place, "read_editable_file", {{"path", "../x"}}).substr(0, 7), "error: ");
  }
  EXPECT_EQ(tree(Place::Local), tree(Place::Ssh));
  EXPECT_EQ(tree(Place::Local), tree(Place::Panel));
  EXPECT_EQ(tree(Place::Panel).at("server.properties"), "motd=bye\n");
}

struct PlaceRow {
  std::string command;
  nlohmann::json args;
  std::string expected;
  std::map<Place, std::string> own;  // a place whose branch answers otherwise
};

// What a browse reply says about the files, without the figures only a
// local folder gives (item counts) or that differ by place (times, and the
// size of a folder, which a remote place reports as its listing gives it).
std::string browsed_shape(const std::string& reply) {
  if (reply.starts_with("error: ")) return reply;
  nlohmann::json page = nlohmann::json::parse(reply);
  std::string out;
  for (const auto& e : page["entries"])
    out += e["path"].get<std::string>() +
           (e["isDir"].get<bool>() ? "/" : " " + std::to_string(e["sizeBytes"].get<uint64_t>())) +
           (e["editable"].get<bool>() ? " edit" : "") + "; ";
  return out + "total " + std::to_string(page["total"].get<uint64_t>());
}

// A place's files without its trash: the trash of a remote server lives in
// its folder, a local one's in the application's data folder.
test::Tree without_remote_trash(test::Tree tree) {
  std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with(".ostrivelkane-trash/"); });
  return tree;
}

std::string zip_file_bytes(const fs::path& scratch, const std::vector<test::ZipItem>& items) {
  fs::path file = scratch / "made.zip";
  test::write_zip(file, items);
  std::string bytes = test::read_file(file);
  fs::remove(file);
  return bytes;
}

class PlacesFilesTable : public test::ThreePlacesTest {
 protected:
  void SetUp() override {
    ThreePlacesTest::SetUp();
    panel.configure({{"states", {{"abc123", "offline"}}}});
  }

  void run(const std::vector<PlaceRow>& rows) {
    for (const PlaceRow& row : rows) {
      for (Place place : test::kThreePlaces) {
        SCOPED_TRACE(std::string(test::place_name(place)) + " " + row.command + " " + row.args.dump());
        std::string reply = call(place, row.command, row.args);
        if (row.command == "browse_server_files") reply = browsed_shape(reply);
        auto own = row.own.find(place);
        EXPECT_EQ(reply, own == row.own.end() ? row.expected : own->second);
      }
    }
  }
};

TEST_F(PlacesFilesTable, BrowsingReadingSavingAndTheTrashAgreeEverywhere) {
  seed({{"server.properties", "motd=hi\n"},
        {"plugins/a.yml", "a: 1\n"},
        {"plugins/B.jar", "JAR"},
        {"world/level.dat", "L"},
        {"empty/", ""}});
  run({
      {"browse_server_files", {{"path", ""}},
       "empty/; plugins/; world/; server.properties 8 edit; total 4"},
      {"browse_server_files", {{"path", "\\plugins\\"}}, "plugins/a.yml 5 edit; plugins/B.jar 3; total 2"},
      {"read_editable_file", {{"path", "server.properties"}}, R"("motd=hi\n")"},
      {"save_editable_file", {{"path", "server.properties"}, {"content", "motd=bye\n"}}, "null"},
      {"read_editable_file", {{"path", "/server.properties"}}, R"("motd=bye\n")"},
      {"save_editable_file", {{"path", "../outside.txt"}, {"content", "x"}},
       "error: 서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"trash_server_path", {{"path", "plugins/a.yml"}}, "null"},
      {"trash_server_path", {{"path", "world"}}, "null"},
  });
  EXPECT_EQ(without_remote_trash(tree(Place::Ssh)), tree(Place::Local));
  EXPECT_EQ(without_remote_trash(tree(Place::Panel)), tree(Place::Local));
  EXPECT_FALSE(tree(Place::Local).contains("world/level.dat"));

  // each place lists what it holds and gives it back to where it came from
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    nlohmann::json listed = nlohmann::json::parse(call(place, "list_server_trash"));
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    std::map<std::string, std::string> stored;
    for (const auto& row : listed) stored[row["cameFrom"].get<std::string>()] = row["stored"].get<std::string>();
    ASSERT_TRUE(stored.contains("world") && stored.contains("plugins/a.yml")) << listed.dump();
    EXPECT_EQ(call(place, "restore_server_trash", {{"stored", stored["world"]}}), R"("world")");
    EXPECT_EQ(call(place, "restore_server_trash", {{"stored", stored["world"]}}).substr(0, 7), "error: ");
  }
  EXPECT_EQ(without_remote_trash(tree(Place::Ssh)), tree(Place::Local));
  EXPECT_EQ(without_remote_trash(tree(Place::Panel)), tree(Place::Local));
  EXPECT_EQ(tree(Place::Panel).at("world/level.dat"), "L");

  // a running panel server keeps its trash where it is
  panel.configure({{"states", {{"abc123", "running"}}}});
  nlohmann::json left = nlohmann::json::parse(call(Place::Panel, "list_server_trash"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(call(Place::Panel, "restore_server_trash", {{"stored", left[0]["stored"]}}),
            "error: 서버가 켜져 있어요. 먼저 정지해주세요.");
}

TEST_F(PlacesFilesTable, ANewFileNeverTakesTheNameOfAFileOrFolderThere) {
  seed({{"server.properties", "motd=hi\n"}, {"plugins/", ""}, {"plugins/a.yml", "a: 1\n"}});
  run({
      {"create_server_file", {{"path", ""}, {"name", "server.properties"}}, "error: server.properties이(가) 이미 있어요."},
      {"create_server_file", {{"path", "plugins"}, {"name", "a.yml"}}, "error: a.yml이(가) 이미 있어요."},
      {"create_server_file", {{"path", ""}, {"name", "plugins"}}, "error: plugins이(가) 이미 있어요."},
  });
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    test::Tree held = tree(place);
    EXPECT_EQ(held.at("server.properties"), "motd=hi\n");
    EXPECT_EQ(held.at("plugins/a.yml"), "a: 1\n");
    EXPECT_EQ(held.at("plugins/"), "");
  }
}

TEST_F(PlacesFilesTable, DeletingAndEmptyingTheTrashAgreeEverywhere) {
  seed({{"a.txt", "A"}, {"b.txt", "B"}, {"world/level.dat", "L"}});
  run({
      {"trash_server_path", {{"path", "a.txt"}}, "null"},
      {"trash_server_path", {{"path", "b.txt"}}, "null"},
      {"trash_server_path", {{"path", "world"}}, "null"},
  });
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    nlohmann::json listed = nlohmann::json::parse(call(place, "list_server_trash"));
    ASSERT_EQ(listed.size(), 3u) << listed.dump();
    std::string stored;
    for (const auto& row : listed)
      if (row["cameFrom"] == "a.txt") stored = row["stored"];
    EXPECT_EQ(call(place, "delete_server_trash", {{"stored", stored}}), "null");
    EXPECT_EQ(call(place, "delete_server_trash", {{"stored", "../" + stored}}).substr(0, 7), "error: ");
    EXPECT_EQ(nlohmann::json::parse(call(place, "list_server_trash")).size(), 2u);
    EXPECT_EQ(call(place, "empty_server_trash"), "2");
    EXPECT_EQ(call(place, "list_server_trash"), "[]");
    EXPECT_EQ(call(place, "empty_server_trash"), "0");
  }
  EXPECT_EQ(tree(Place::Local), test::Tree{});
  for (Place place : {Place::Ssh, Place::Panel}) EXPECT_EQ(without_remote_trash(tree(place)), test::Tree{});
}

TEST_F(PlacesFilesTable, NamesNoPlaceCanHoldAreRefusedAlikeEverywhere) {
  seed({{"server.properties", "motd=hi\n"}});
  const std::string bad = "error: 파일 경로가 형식이 맞지 않아요.";
  std::vector<PlaceRow> rows;
  for (std::string name : {"con", "con.txt", "nul", "Com1.log", "x.", "a:b.txt"}) {
    rows.push_back({"save_editable_file", {{"path", name}, {"content", "x"}}, bad});
    rows.push_back({"create_server_file", {{"path", ""}, {"name", name}}, bad});
    rows.push_back({"create_server_folder", {{"path", ""}, {"name", name}}, bad});
    rows.push_back({"trash_server_path", {{"path", name}}, bad});
  }
  // "x." stays a valid archive name once ".zip" follows; the panel names
  // its archive itself
  int panel_archives = 0;
  for (std::string name : {"con", "con.txt", "nul", "Com1.log", "a:b.txt"}) {
    std::string numbered = ++panel_archives == 1 ? "" : "-" + std::to_string(panel_archives);
    rows.push_back({"zip_server_paths", {{"paths", {"server.properties"}}, {"name", name}}, bad,
                    {{Place::Panel, "\"archive" + numbered + ".tar.gz\""}}});
  }
  // the server folder itself is never trashed, and the host is not asked
  rows.push_back({"trash_server_path", {{"path", " / "}}, bad, {{Place::Panel, "error: 서버 폴더 자체는 다룰 수 없어요."}}});
  run(rows);
  for (Place place : {Place::Local, Place::Ssh})
    EXPECT_EQ(tree(place), (test::Tree{{"server.properties", "motd=hi\n"}})) << test::place_name(place);
}

TEST_F(PlacesFilesTable, TheHostSaysWhatTheLocalBranchSays) {
  seed({{"a.txt", "A"}, {"b.txt", "B"}, {"big.png", std::string(4 * 1024 * 1024 + 1, 'p')}});
  run({
      {"rename_server_path", {{"path", "a.txt"}, {"newName", "b.txt"}}, "error: b.txt이(가) 이미 있어요.",
       {{Place::Panel, "error: 같은 이름이 이미 있어요."}}},
      {"read_server_image", {{"path", "big.png"}}, "error: 이 그림은 너무 커서 앱에서 열 수 없어요(4MB 넘음).",
       {{Place::Panel, "error: 파일이 너무 커요(4MB 넘음)."}}},
      // the host makes the missing folders on the way, as mkdir -p does
      {"create_server_folder", {{"path", "missing/deeper"}, {"name", "z"}}, R"("missing/deeper/z")",
       {{Place::Local, "error: 그 자리를 찾을 수 없어요."}}},
  });
  EXPECT_TRUE(fs::is_directory(srv / "missing" / "deeper" / "z"));
  EXPECT_EQ(test::read_file(srv / "b.txt"), "B");
}

TEST_F(PlacesFilesTable, ZippingAndUnzippingGiveEachPlacesOwnAnswer) {
  seed({{"plugins/a.yml", "a: 1\n"},
        {"plugins/b.yml", "b: 2\n"},
        {"server.properties", "motd=hi\n"},
        {"pack.zip", zip_file_bytes(home(), {{test::ZipItem::File, "x.txt", "X"},
                                        {test::ZipItem::File, "sub/y.txt", "Y"},
                                        {test::ZipItem::File, "../evil.txt", "E"}})}});
  run({
      // the SSH archive lands in the server folder under the typed name, the
      // panel names its own beside the items
      {"zip_server_paths", {{"paths", {"plugins/a.yml", "plugins/b.yml"}}, {"name", "p"}}, R"("plugins/p.zip")",
       {{Place::Ssh, R"("p.zip")"}, {Place::Panel, R"("archive.tar.gz")"}}},
      {"zip_server_paths", {{"paths", nlohmann::json::array()}, {"name", "p"}}, "error: 묶을 것을 골라주세요."},
      {"zip_server_paths", {{"paths", {"a"}}, {"name", "a/b"}}, "error: 이름에는 빗금을 넣을 수 없어요.",
       {{Place::Panel, "error: 패널에서 그 자리를 찾지 못했어요. 주소가 패널 것인지, 서버가 아직 있는지 확인해주세요. "
                       "(404 Not Found · no such file) "
                       "[/api/client/servers/wings/abc123/files/compress]"}}},
      // the panel unpacks where it chooses and answers with the archive's folder
      {"unzip_server_path", {{"path", "pack.zip"}}, R"("pack")", {{Place::Panel, R"("")"}}},
      {"unzip_server_path", {{"path", "/pack.zip"}}, R"("pack-2")", {{Place::Panel, R"("")"}}},
      {"unzip_server_path", {{"path", "server.properties"}}, "error: zip 파일이 아니에요.",
       {{Place::Panel, "error: 패널이 오류를 돌려줬어요. (400 Bad Request · not an archive) "
                       "[/api/client/servers/wings/abc123/files/decompress]"}}},
  });
  test::Tree here = tree(Place::Local), ssh = tree(Place::Ssh), panel_files = tree(Place::Panel);
  for (const char* unpacked : {"pack/x.txt", "pack/sub/y.txt", "pack-2/x.txt", "pack-2/sub/y.txt"}) {
    EXPECT_TRUE(here.contains(unpacked)) << unpacked;
    EXPECT_EQ(ssh[unpacked], here[unpacked]) << unpacked;
  }
  EXPECT_FALSE(here.contains("evil.txt") || ssh.contains("evil.txt") || panel_files.contains("evil.txt"));
  EXPECT_EQ(panel_files["x.txt"], "X");
  EXPECT_EQ(panel_files["sub/y.txt"], "Y");
  // every archive holds the two files
  auto members = test::run_program({"unzip", "-Z1", (folder / "plugins" / "p.zip").string()});
  EXPECT_EQ(members.out, "a.yml\nb.yml\n");
  members = test::run_program({"unzip", "-Z1", (srv / "p.zip").string()});
  EXPECT_EQ(members.out, "plugins/a.yml\nplugins/b.yml\n");
  EXPECT_TRUE(panel_files.contains("plugins/archive.tar.gz"));
}

// The names of the app's own work at any depth: an archive holding one is
// refused by every place's unzip before anything lands (the panel's too,
// which would unpack it into its trash), and what a host packs leaves them
// out as a zip made here does.
TEST_F(PlacesFilesTable, TheAppsOwnNamesNeitherComeInByUnzipNorGoOutInArchives) {
  const test::Tree kept = {{"plugins/a.yml", "a"}, {"plugins/.1a-x.zip.making", "k"}, {"plugins/sub/b.yml", "b"}};
  test::Tree seeded = kept;
  for (const char* own : {"plugins/.ostrivelkane-trash/t.txt", "plugins/sub/.ostrivelkane-backups/b",
                          "plugins/.12-manual.zip.making", "plugins/.ostrivelkane-part-9/p",
                          "plugins/sub/.ostrivelkane-restoring/r"})
    seeded[own] = "own";
  seeded["evil.zip"] = zip_file_bytes(home(), {{test::ZipItem::File, "x.txt", "X"},
                                               {test::ZipItem::Folder, ".ostrivelkane-trash/", ""},
                                               {test::ZipItem::File, ".ostrivelkane-trash/evil.txt", "E"}});
  seeded["plugins/deep.zip"] =
      zip_file_bytes(home(), {{test::ZipItem::File, "a/.ostrivelkane-part-1/x", "X"}, {test::ZipItem::File, "y", "Y"}});
  seed(seeded);
  const std::string own = ": 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
  std::map<Place, test::Tree> before;
  for (Place place : test::kThreePlaces) before[place] = tree(place);
  run({
      {"unzip_server_path", {{"path", "evil.zip"}}, "error: 압축 파일 안의 .ostrivelkane-trash/" + own},
      {"unzip_server_path", {{"path", "plugins/deep.zip"}}, "error: 압축 파일 안의 a/.ostrivelkane-part-1/x" + own},
  });
  for (Place place : test::kThreePlaces) EXPECT_EQ(tree(place), before[place]) << test::place_name(place);

  // a zip of the folder, here and on the host
  run({{"zip_server_paths", {{"paths", {"plugins"}}, {"name", "p"}}, R"("p.zip")", {{Place::Panel, R"("archive.tar.gz")"}}}});
  auto files_of = [](const fs::path& zip) {
    std::vector<std::string> out;
    for (const std::string& line : split_lines(test::run_program({"unzip", "-Z1", zip.string()}).out))
      if (!line.ends_with("/")) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> wanted;
  for (const auto& [path, bytes] : kept) wanted.push_back(path);
  wanted.push_back("plugins/deep.zip");
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(files_of(folder / "p.zip"), wanted);
  EXPECT_EQ(files_of(srv / "p.zip"), wanted);

  // a backup and a folder packed for a download on the host
  auto members_of = [](const fs::path& tar, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& line : split_lines(test::run_program({"tar", "-tzf", tar.string()}).out))
      if (!line.ends_with("/") && line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    std::sort(out.begin(), out.end());
    return out;
  };
  auto backup = ssh_create_backup("h1", srv.string(), "manual");
  ASSERT_TRUE(backup) << backup.error();
  EXPECT_EQ(members_of(srv.parent_path() / ".ostrivelkane-backups" / "srv one" / *backup, "./plugins/"),
            (std::vector<std::string>{".1a-x.zip.making", "a.yml", "deep.zip", "sub/b.yml"}));
  auto packed = ssh_pack_folder("h1", srv.string(), "plugins");
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(members_of(srv / *packed, "plugins/"),
            (std::vector<std::string>{".1a-x.zip.making", "a.yml", "deep.zip", "sub/b.yml"}));
}

// A panel that fails halfway through unpacking an added folder (a full
// disk): the folder was unpacked under a working name, so nothing of it is
// left under its name, what was sent is taken away, and the retry is not
// refused for a folder in the way and lands whole.
TEST_F(PlacesFilesTable, AFolderThePanelCannotUnpackWholeLeavesNothingAndTheRetryLands) {
  seed({{"plugins/old.yml", "old"}});
  fs::path pack = home() / "mine" / "pack";
  for (int i = 0; i < 5; ++i) test::write_file(pack / ("f" + std::to_string(i) + ".yml"), "v" + std::to_string(i));
  const test::Tree before = tree(Place::Panel);
  const nlohmann::json args = {{"path", "plugins"}, {"sources", {pack.string()}}, {"merge", false}};
  panel.configure({{"decompress_fails_after", 3}});
  EXPECT_TRUE(call(Place::Panel, "add_server_folders", args).starts_with("error: "));
  EXPECT_EQ(tree(Place::Panel), before) << "no part of the folder, nor the archive or working folder";
  std::error_code ec;
  EXPECT_EQ(std::distance(fs::directory_iterator(app_dir() / "panel-working", ec), fs::directory_iterator()), 0);

  panel.configure({{"decompress_fails_after", nullptr}});
  EXPECT_EQ(call(Place::Panel, "add_server_folders", args), "5");
  test::Tree landed = before;
  landed["plugins/pack/"] = "";
  for (int i = 0; i < 5; ++i) landed["plugins/pack/f" + std::to_string(i) + ".yml"] = "v" + std::to_string(i);
  EXPECT_EQ(tree(Place::Panel), landed);
  // a merge into the folder now there unpacks into it
  test::write_file(pack / "f5.yml", "v5");
  EXPECT_EQ(call(Place::Panel, "add_server_folders", {{"path", "plugins"}, {"sources", {pack.string()}}, {"merge", true}}),
            "6");
  EXPECT_EQ(tree(Place::Panel).at("plugins/pack/f5.yml"), "v5");
}

TEST_F(PlacesFilesTable, AddingAndCopyingOutAgreeEverywhere) {
  seed({{"plugins/old.yml", "old"}, {"plugins/Pack/kept.txt", "kept"}});
  fs::path mine = home() / "mine";
  fs::create_directories(mine / "Pack" / "inner");
  fs::create_directories(mine / "Fresh" / "hollow");
  test::write_file(mine / "new.yml", "new");
  test::write_file(mine / "old.yml", "mine");
  test::write_file(mine / "Pack" / "inner" / "c.txt", "c");
  test::write_file(mine / "Pack" / "kept.txt", "replaced");
  test::write_file(mine / "Fresh" / "f.txt", "f");
  const std::string pack = (mine / "Pack").string(), fresh = (mine / "Fresh").string();
  run({
      {"add_server_files", {{"path", "plugins"}, {"sources", {(mine / "old.yml").string()}}, {"merge", false}},
       "error: old.yml이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요."},
      {"add_server_files", {{"path", "/plugins/"}, {"sources", {(mine / "new.yml").string()}}, {"merge", false}}, "1"},
      {"folders_in_the_way", {{"path", "plugins"}, {"sources", {pack, fresh}}}, R"(["Pack"])"},
      {"add_server_folders", {{"path", "plugins"}, {"sources", {pack}}, {"merge", false}},
       "error: Pack 폴더가 이미 있어요. 합치려면 다시 놓고 `합치기`를 눌러주세요."},
      {"add_server_folders", {{"path", "plugins"}, {"sources", {pack}}, {"merge", true}}, "2"},
      {"add_server_files", {{"path", "plugins"}, {"sources", {fresh}}, {"merge", false}}, "1"},
  });
  // folders added are recorded alike, only an SSH host's marked as such
  for (Place place : test::kThreePlaces) {
    auto entry = test::last_audit(app, id_of(place));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action + "|" + entry->detail,
              std::string(place == Place::Ssh ? "폴더 추가 (SSH)" : "폴더 추가") + "|1개 · 파일 1개")
        << test::place_name(place);
  }
  // a folder without files is made here and on the panel; the SSH upload
  // sends files only
  test::Tree here = tree(Place::Local);
  EXPECT_TRUE(here.contains("plugins/Fresh/hollow/"));
  EXPECT_EQ(tree(Place::Panel), here);
  here.erase("plugins/Fresh/hollow/");
  EXPECT_EQ(tree(Place::Ssh), here);
  EXPECT_EQ(here.at("plugins/Pack/kept.txt"), "replaced");

  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    fs::path to = mine / (std::string(test::place_name(place)) + ".yml");
    test::write_file(to, "older");
    EXPECT_EQ(call(place, "copy_server_file_out", {{"path", "plugins/new.yml"}, {"to", " " + to.string()}}), "null");
    EXPECT_EQ(test::read_file(to), "new");
    EXPECT_EQ(call(place, "copy_server_file_out", {{"path", "../x"}, {"to", to.string()}}),
              "error: 서버 폴더 밖의 파일에는 접근할 수 없어요.");
  }
  // a remote folder arrives as the archive its place packs, which is then removed
  fs::path ssh_copy = mine / "ssh-pack", panel_copy = mine / "panel-pack";
  EXPECT_EQ(call(Place::Ssh, "copy_server_file_out", {{"path", "plugins/Pack"}, {"to", ssh_copy.string()}}), "null");
  EXPECT_EQ(call(Place::Panel, "copy_server_file_out", {{"path", "plugins/Pack"}, {"to", panel_copy.string()}}), "null");
  for (const fs::path& copy : {ssh_copy, panel_copy}) {
    auto members = test::run_program({"tar", "-tzf", copy.string()});
    EXPECT_NE(members.out.find("Pack/inner/c.txt"), std::string::npos) << members.out;
  }
  EXPECT_FALSE(tree(Place::Panel).contains("plugins/archive.tar.gz"));
  EXPECT_EQ(call(Place::Local, "copy_server_file_out", {{"path", "plugins/Pack"}, {"to", ssh_copy.string()}}),
            "error: 파일이 아니에요.");
}

}  // namespace
}  // namespace ov::real_places
