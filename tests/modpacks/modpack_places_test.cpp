// Modpacks on a server of this computer, of a real sshd and of the fake
// panel: an SSH import puts the same files on the host as a local one puts
// in its folder; the work that only a folder here can do refuses the others
// by name before anything is touched.
#include "modpacks/cfpack.hpp"
#include "modpacks/mrpack_import.hpp"
#include "servers/three_places.hpp"
#include "power/local_servers.hpp"
#include "support/https_fake.hpp"
#include "support/modrinth_fake.hpp"
#include "support/tiny_zip.hpp"

namespace ov {

namespace {

class ModpackPlaces : public test::ThreePlacesTest {
 protected:
  void SetUp() override {
    test::ThreePlacesTest::SetUp();
    cdn.route_client();
    cdn.route("/data/p/a.jar", [](test::Exchange& e) { e.respond(200, "mod-a"); });
  }
  std::filesystem::path pack() {
    nlohmann::json mod = {{"path", "mods/a.jar"},
                          {"downloads", {"https://cdn.modrinth.com/data/p/a.jar"}},
                          {"hashes", {{"sha512", test::sha512_hex("mod-a")}, {"sha1", "00"}}},
                          {"fileSize", 5}};
    nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"},
                            {"files", {mod}}, {"dependencies", {{"minecraft", "1.21.1"}}}};
    std::filesystem::path file = home() / "pack.mrpack";
    test::write_zip(file, {{test::ZipItem::File, "modrinth.index.json", index.dump()},
                           {test::ZipItem::File, "overrides/config/a.toml", "x=1\n"}});
    return file;
  }
  test::HttpsFake cdn;
};

TEST_F(ModpackPlaces, AnImportPutsTheSameFilesHereAndOnTheHost) {
  seed({{"server.properties", "motd=a\n"}});
  std::filesystem::path file = pack();
  struct Row {
    files::Place place;
    std::string reply;
  };
  const Row rows[] = {
      {files::Place::Local, "1"},
      {files::Place::Ssh, "1"},
      {files::Place::Panel, "error: 모드팩 가져오기는 패널 서버에서 할 수 없어요. 패널에서 모드팩을 설치해주세요."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(test::place_name(row.place));
    auto got = modpacks::import_mrpack(app, Caller::window(), {id_of(row.place), file.string(), false});
    EXPECT_EQ(got ? std::to_string(*got) : "error: " + got.error(), row.reply);
  }
  test::Tree here = tree(files::Place::Local);
  EXPECT_EQ(here.at("mods/a.jar"), "mod-a");
  EXPECT_EQ(here.at("config/a.toml"), "x=1\n");
  EXPECT_EQ(here, tree(files::Place::Ssh));
  EXPECT_EQ(tree(files::Place::Panel).count("mods/a.jar"), 0u);
  EXPECT_EQ(test::audit_of(id).back(), "모드팩 가져오기 (SSH)|모드 1개, 설정 파일 1개를 설치했어요.");
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(app_dir() / "mrpack-remote", ec) ||
              std::filesystem::is_empty(app_dir() / "mrpack-remote", ec))
      << "the assembly folder is gone";
}

TEST_F(ModpackPlaces, WorkOnlyAFolderHereCanDoRefusesTheOtherPlacesByName) {
  seed({{"mods/", ""}});
  // the refusal the pack commands' own rules give these places
  for (auto [place, where] : {std::pair{files::Place::Ssh, "SSH"}, std::pair{files::Place::Panel, "패널"}}) {
    SCOPED_TRACE(test::place_name(place));
    std::string tail = std::string("은(는) 아직 ") + where + " 서버에서 할 수 없어요.";
    EXPECT_EQ(call(place, "export_mrpack", {{"target", (home() / "out.mrpack").string()}}), "error: 모드팩 내보내기" + tail);
    EXPECT_EQ(call(place, "import_cfpack", {{"path", (home() / "cf.zip").string()}}),
              "error: CurseForge 모드팩 가져오기" + tail);
  }
  EXPECT_FALSE(std::filesystem::exists(home() / "out.mrpack"));
}

}  // namespace
}  // namespace ov
