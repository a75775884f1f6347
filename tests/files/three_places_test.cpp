// The same file commands on a server of this computer, of an SSH host and
// of a panel: the remote places are stand-ins of their InstanceFiles, so
// what is checked here is the commands' own part on each place (order of
// checks, wording, audit entries, temporary archives).
#include <gtest/gtest.h>

#include "files/browse.hpp"
#include "files/browser_download.hpp"
#include "files/fake_places.hpp"
#include "files/names.hpp"
#include "files/outcome.hpp"
#include "files/pictures.hpp"
#include "files/text_files.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::outcome;

// Runs the same file commands against three registered servers and compares the replies word for
// word. The fixture gives them one file tree: "local" has it in a real folder on disk, "ssh" and
// "panel" in fake folders kept in memory. Commands for the remote two reach their folder through a
// provider that the fixture installs per place, so a test can count lookups, make the panel's
// fail, or take both providers away. After the replies, tests look at the fake folders' items and
// calls and at the last audit entry to see what a command really did.
const char* const kPlaces[] = {"local", "ssh", "panel"};

class ThreePlaces : public test::ServerFolderTest {
 protected:
  test::FakeFolder ssh_folder, panel_folder;
  // Read by the panel's provider on each call, so a test can switch it on half-way and affect just
  // the commands that follow.
  bool panel_lookup_fails = false;
  // Counts calls of both providers together; an unchanged count across a command shows that it was
  // refused before its place was reached.
  int providers_made = 0;
  FilesProvider saved_ssh, saved_panel;

  void SetUp() override {
    // Has to come first: the folder used below belongs to the base fixture.
    ServerFolderTest::SetUp();
    ServerInstance local, ssh, panel;
    local.id = "local", local.name = "L", local.path = folder.string();
    ssh.id = "ssh", ssh.name = "S", ssh.path = "/srv/mc", ssh.remoteHost = "host-1";
    panel.id = "panel", panel.name = "P", panel.path = "panel:abc", panel.panelHost = "panel-1";
    panel.panelServer = "abc";
    ASSERT_TRUE(test::add_instances({local, ssh, panel}));
    // The call hands back the provider that was installed before, which TearDown needs. The lambda
    // captures this fixture, so it must not stay installed after the test.
    saved_ssh = provide_instance_files(Place::Ssh, [this](App&, const ServerInstance& s) -> Result<std::unique_ptr<InstanceFiles>> {
      EXPECT_EQ(s.id, "ssh");
      ++providers_made;
      return std::unique_ptr<InstanceFiles>(std::make_unique<test::FakePlace>(Place::Ssh, ssh_folder));
    });
    saved_panel = provide_instance_files(Place::Panel, [this](App&, const ServerInstance&) -> Result<std::unique_ptr<InstanceFiles>> {
      // Counted before the failure check, so a lookup that fails still shows in the count.
      ++providers_made;
      if (panel_lookup_fails) return fail("등록된 패널을 찾을 수 없어요.");
      return std::unique_ptr<InstanceFiles>(std::make_unique<test::FakePlace>(Place::Panel, panel_folder));
    });
    // the same tree on every place
    fs::create_directories(folder / "plugins");
    fs::create_directories(folder / "logs");
    // Put on every place so that the browsing test has something to hide: four items lie at the
    // top and three are expected in the listing.
    fs::create_directories(folder / ".ostrivelkane-trash");
    test::write_file(folder / "logs" / "a.txt", "a");
    test::write_file(folder / "logs" / "b.txt", "b");
    test::write_file(folder / "plugin.jar", "PK");
    for (test::FakeFolder* f : {&ssh_folder, &panel_folder}) {
      f->folder("plugins");
      f->folder("logs");
      f->folder(".ostrivelkane-trash");
      f->file("logs/a.txt", "a");
      f->file("logs/b.txt", "b");
      f->file("plugin.jar", "PK");
    }
  }
  void TearDown() override {
    // The installed lambdas point at this fixture; left in place, a later test would call into a
    // destroyed object.
    provide_instance_files(Place::Ssh, saved_ssh);
    provide_instance_files(Place::Panel, saved_panel);
    ServerFolderTest::TearDown();
  }
  // Joins category, action and detail into one string, so a single comparison covers all three
  // fields; without an entry the answer is "none".
  std::string audit_of(const std::string& id) {
    auto entry = test::last_audit(app, id);
    return entry ? entry->category + " | " + entry->action + " | " + entry->detail : "none";
  }
};

TEST_F(ThreePlaces, NewFilesAreMadeOnceAndOnlyAsText) {
  for (std::string id : kPlaces) {
    SCOPED_TRACE(id);
    // Backslashes, outer separators and spaces around the name are tidied up: "\plugins\" and "
    // config.yml " become plugins/config.yml.
    EXPECT_EQ(outcome(create_server_file(app, id, "\\plugins\\", " config.yml ")), "ok plugins/config.yml");
    EXPECT_EQ(outcome(create_server_file(app, id, "plugins", "config.yml")), "config.yml이(가) 이미 있어요.");
    // A folder of that name blocks a new file just as a file does.
    EXPECT_EQ(outcome(create_server_file(app, id, "", "logs")), "logs이(가) 이미 있어요.");
  }
  // The two refused calls in the loop came after the successful one, so this also shows that a
  // refusal does not become the last entry.
  EXPECT_EQ(audit_of("local"), "파일 | 파일 생성 | plugins/config.yml");
  EXPECT_EQ(audit_of("ssh"), "파일 | 파일 생성 (SSH) | plugins/config.yml");
  EXPECT_EQ(audit_of("panel"), "파일 | 파일 생성 (패널) | plugins/config.yml");
  EXPECT_EQ(ssh_folder.items.at("plugins/config.yml").bytes, "");

  // From here a panel command that reaches its provider answers with the lookup error, so a
  // complaint about the name proves that the name was checked first.
  panel_lookup_fails = true;
  int made = providers_made;
  EXPECT_EQ(outcome(create_server_file(app, "ssh", "", "data.jar")), "이 종류는 앱에서 만들 수 없어요. 글 파일만 만들 수 있어요.");
  EXPECT_EQ(outcome(create_server_file(app, "panel", "", "data.jar")), "이 종류는 앱에서 만들 수 없어요. 글 파일만 만들 수 있어요.");
  EXPECT_EQ(outcome(create_server_file(app, "panel", "", "a/b.txt")), "이름에는 빗금을 넣을 수 없어요.");
  EXPECT_EQ(providers_made, made) << "names are judged before the place is reached";
  // A good name does get through to the provider, which shows that the switch above was really in
  // effect.
  EXPECT_EQ(outcome(create_server_file(app, "panel", "", "a.txt")), "등록된 패널을 찾을 수 없어요.");
}

TEST_F(ThreePlaces, FoldersRenamesAndTheirClashes) {
  struct Case {
    // The local reply names the item that is in the way, while both remote places give one general
    // sentence.
    std::string id, want;
  } taken[] = {{"local", "plugins이(가) 이미 있어요."}, {"ssh", "같은 이름이 이미 있어요."}, {"panel", "같은 이름이 이미 있어요."}};
  for (const Case& c : taken) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(outcome(create_server_folder(app, c.id, "/", "plugins")), c.want);
    EXPECT_EQ(outcome(create_server_folder(app, c.id, "plugins", "  data ")), "ok plugins/data");
    EXPECT_EQ(outcome(create_server_folder(app, c.id, "../other", "x")), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
    // "con" is a reserved device name on Windows; it is refused on all three places, whatever
    // system they run.
    EXPECT_EQ(outcome(create_server_folder(app, c.id, "", "con")), "파일 경로가 형식이 맞지 않아요.");
    std::string clash = c.id == "local" ? "b.txt이(가) 이미 있어요." : "같은 이름이 이미 있어요.";
    EXPECT_EQ(outcome(rename_server_path(app, c.id, "logs/a.txt", "b.txt")), clash);
    EXPECT_EQ(outcome(rename_server_path(app, c.id, "logs/a.txt", "x/y")), "이름에는 빗금을 넣을 수 없어요.");
    // Works only because the two refused renames above left logs/a.txt where it was.
    EXPECT_EQ(outcome(rename_server_path(app, c.id, "logs\\a.txt", " c.txt ")), "ok logs/c.txt");
  }
  // The local entry keeps the path as it was typed, backslash included, plus the trimmed new name;
  // the remote entries hold just the resulting path.
  EXPECT_EQ(audit_of("local"), "파일 | 이름 변경 | logs\\a.txt → c.txt");
  EXPECT_EQ(audit_of("ssh"), "파일 | 이름 변경 (SSH) | logs/c.txt");
  EXPECT_EQ(audit_of("panel"), "파일 | 이름 변경 (패널) | logs/c.txt");
  EXPECT_EQ(ssh_folder.items.at("logs/b.txt").bytes, "b") << "never replaced";
  EXPECT_TRUE(ssh_folder.items.contains("plugins/data"));
}

TEST_F(ThreePlaces, TextEditingOnEachPlace) {
  for (std::string id : kPlaces) {
    SCOPED_TRACE(id);
    EXPECT_EQ(outcome(read_editable_file(app, id, "logs/a.txt")), "ok a");
    EXPECT_EQ(outcome(read_editable_file(app, id, "../server.properties")), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
    EXPECT_EQ(outcome(save_editable_file(app, id, "logs/a.txt", "new")), "ok");
  }
  // only this computer judges names and creates nothing by saving
  EXPECT_EQ(outcome(read_editable_file(app, "local", "plugin.jar")), "글자로 된 파일만 열 수 있어요.");
  EXPECT_EQ(outcome(read_editable_file(app, "ssh", "plugin.jar")), "ok PK");
  EXPECT_EQ(outcome(save_editable_file(app, "local", "plugins/new.yml", "a: 1")), "파일을 찾을 수 없어요.");
  EXPECT_EQ(outcome(save_editable_file(app, "panel", "plugins/new.yml", "a: 1")), "ok");
  EXPECT_EQ(panel_folder.items.at("plugins/new.yml").bytes, "a: 1");
  EXPECT_EQ(audit_of("panel"), "파일 | 파일 저장 (패널) | plugins/new.yml");
  // Still the save from the loop, since the later ssh command was a read. The panel's entry above
  // is newer because its second save succeeded.
  EXPECT_EQ(audit_of("ssh"), "파일 | 파일 저장 (SSH) | logs/a.txt");
  EXPECT_EQ(audit_of("local"), "파일 | 텍스트 파일 저장 | 파일을 저장했어요!");
  // One byte over the limit, the smallest size that must be refused.
  ssh_folder.file("big.txt", std::string(files::kTextReadLimit + 1, 'x'));
  EXPECT_EQ(outcome(read_editable_file(app, "ssh", "big.txt")), "이 파일은 너무 커서 앱에서 열 수 없어요(4MB 넘음).");
  // 1,000,001 bytes are already too many, so the limit counts a decimal megabyte and not 1,048,576
  // bytes.
  EXPECT_EQ(outcome(save_editable_file(app, "ssh", "x", std::string(1'000'001, 'x'))), "1MB보다 큰 내용은 저장할 수 없어요.");
}

TEST_F(ThreePlaces, BrowsingPagesOnlyHereAndHidesTheTrashWhereItIsTheApps) {
  // Folders come before files: by name alone plugin.jar would sort ahead of plugins. The rows
  // follow the order of kPlaces, which the loop index relies on.
  std::vector<std::string> want_top[] = {{"logs", "plugins", "plugin.jar"},
                                         {"logs", "plugins", "plugin.jar"},
                                         {"logs", "plugins", "plugin.jar"}};
  for (int i = 0; i < 3; ++i) {
    std::string id = kPlaces[i];
    SCOPED_TRACE(id);
    bool here = id == "local";
    // The remote calls ask for a page with 100 and 5. Taken as a start, either number lies past
    // the three entries, so the full list with offset 0 shows that paging is ignored there.
    auto page = browse_server_files(app, id, " / ", here ? std::nullopt : std::optional<uint32_t>(100),
                                    here ? std::nullopt : std::optional<uint32_t>(5));
    ASSERT_TRUE(page) << page.error();
    std::vector<std::string> names;
    for (const auto& e : page->entries) names.push_back(e.name);
    EXPECT_EQ(names, want_top[i]);
    EXPECT_EQ(page->total, names.size());
    EXPECT_EQ(page->offset, 0u);
    if (here) continue;
    // The largest uint32_t, found on the folder logs and on the file plugin.jar alike, so it is
    // not the number of files in logs, which is two.
    EXPECT_EQ(page->entries[0].itemCount, 4294967295u);
    EXPECT_EQ(page->entries.back().itemCount, 4294967295u);
    auto logs = browse_server_files(app, id, " \\logs\\ ", std::nullopt, std::nullopt);
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->entries[0].path, "logs/a.txt");
    EXPECT_TRUE(logs->entries[0].editable);
  }
  EXPECT_EQ(browse_server_files(app, "local", "", std::nullopt, std::nullopt)->entries.size(), 3u);
}

TEST_F(ThreePlaces, DownloadsPackRemoteFoldersAndAlwaysRemoveTheArchive) {
  // A local folder is refused, while the remote places below pack theirs and send the archive.
  EXPECT_EQ(read_server_file_download(app, "local", "plugins").error(), "파일이 아니에요.");
  auto ssh = read_server_file_download(app, "ssh", "plugins/");
  ASSERT_TRUE(ssh) << ssh.error();
  EXPECT_EQ(ssh->name, "1700000000-plugins.tar.gz");
  EXPECT_EQ(ssh->data, "cGFja2Vk");
  EXPECT_FALSE(ssh_folder.items.contains(".ostrivelkane-trash/1700000000-plugins.tar.gz"));
  auto panel = read_server_file_download(app, "panel", "logs");
  ASSERT_TRUE(panel) << panel.error();
  EXPECT_EQ(panel->name, "archive-2024.tar.gz");
  EXPECT_FALSE(panel_folder.items.contains("logs/archive-2024.tar.gz"));

  ssh_folder.file("huge.bin", std::string(kBrowserDownloadLimit + 1, 'x'));
  panel_folder.file("huge.bin", std::string(kBrowserDownloadLimit + 1, 'x'));
  EXPECT_EQ(read_server_file_download(app, "ssh", "huge.bin").error(), "64MB보다 큰 파일은 브라우저로 내려받을 수 없어요.");
  EXPECT_EQ(read_server_file_download(app, "panel", "huge.bin").error(), "파일이 너무 커요(64MB 넘음).");
  EXPECT_EQ(read_server_file_download(app, "ssh", "").error(), "파일 경로가 형식이 맞지 않아요.");
  EXPECT_EQ(read_server_file_download(app, "panel", "").error(), "서버 폴더 자체는 다룰 수 없어요.");
  EXPECT_EQ(read_server_file_download(app, "local", "").error(), "파일 경로가 형식이 맞지 않아요.");
  // The reply shows the server's path joined with the requested one: /srv/mc and missing.
  EXPECT_EQ(read_server_file_download(app, "ssh", "missing").error(), "/srv/mc/missing을(를) 열 수 없어요: No such file");
  EXPECT_EQ(read_server_file_download(app, "ssh", "plugin.jar")->name, "plugin.jar");
  // Cleared so that the last call checked below can only come from the next download.
  ssh_folder.calls.clear();
  // Sets the archive's content to one byte over the limit, so packing succeeds and the read of the
  // result is what fails.
  ssh_folder.packed_bytes = std::string(kBrowserDownloadLimit + 1, 'x');
  EXPECT_EQ(read_server_file_download(app, "ssh", "logs").error(), "64MB보다 큰 파일은 브라우저로 내려받을 수 없어요.")
      << "a packed folder over the limit";
  EXPECT_EQ(ssh_folder.calls.back(), "remove .ostrivelkane-trash/1700000000-logs.tar.gz") << "removed after a failed read";
}

TEST_F(ThreePlaces, PicturesAndAnimationsPassThePlacesOwnRefusals) {
  ssh_folder.file("big.png", std::string(kImageViewLimit + 1, 'p'));
  panel_folder.file("big.png", std::string(kImageViewLimit + 1, 'p'));
  // Only the side file exists, not w.png itself: the animation is looked up under the picture's
  // name plus ".mcmeta".
  panel_folder.file("w.png.mcmeta", R"({"animation":{"width":16}})");
  EXPECT_EQ(outcome(read_server_image(app, "ssh", "big.png")), "이 그림은 너무 커서 앱에서 열 수 없어요(4MB 넘음).");
  EXPECT_EQ(outcome(read_server_image(app, "panel", "big.png")), "파일이 너무 커요(4MB 넘음).");
  EXPECT_EQ(outcome(read_server_image(app, "ssh", "logs\\a.txt")), "그림 파일이 아니에요.");
  EXPECT_EQ(read_texture_animation(app, "panel", "w.png").value()->width, 16u);
  // A missing side file is no error: the result succeeds with an empty optional. The path outside
  // the server folder on the next line gets the same quiet answer.
  EXPECT_FALSE(read_texture_animation(app, "ssh", "w.png").value().has_value());
  EXPECT_FALSE(read_texture_animation(app, "ssh", "../w.png").value().has_value());
  panel_lookup_fails = true;
  // A failed lookup is still reported as an error and not passed off as a picture without
  // animation.
  EXPECT_EQ(read_texture_animation(app, "panel", "w.png").error(), "등록된 패널을 찾을 수 없어요.");
}

TEST_F(ThreePlaces, APlaceWhoseFilesWereTakenAwaySaysSo) {
  // An empty provider takes the place away. The returned ones can be dropped here, because
  // TearDown restores those saved in SetUp.
  provide_instance_files(Place::Ssh, {});
  provide_instance_files(Place::Panel, {});
  EXPECT_EQ(browse_server_files(app, "ssh", "", std::nullopt, std::nullopt).error(),
            "파일 목록 보기을(를) 할 수 없어요: 이 서버가 있는 곳에 닿을 길이 없어요.");
  EXPECT_EQ(outcome(read_editable_file(app, "panel", "a.txt")), "파일 편집을(를) 할 수 없어요: 이 서버가 있는 곳에 닿을 길이 없어요.");
  // The slash in the name is reported even with no provider, so the name check does not depend on
  // the place.
  EXPECT_EQ(outcome(rename_server_path(app, "panel", "a.txt", "b/c")), "이름에는 빗금을 넣을 수 없어요.");
}

}  // namespace
}  // namespace ov::files
