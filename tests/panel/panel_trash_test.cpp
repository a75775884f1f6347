// The file trash of a panel server on the panel, and taking a panel server
// off the list.
#include <gtest/gtest.h>

#include "core/audit_log.hpp"
#include "files/file_trash.hpp"
#include "files/instance_files.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_sync.hpp"
#include "panel/panel_trash.hpp"
#include "servers/trash.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using test::FakePanel;
using Json = nlohmann::json;

// The fake panel's rename: moves a file (the panel's own answer is empty).
class PanelTrashTest : public test::TempHomeTest {
 protected:
  FakePanel fake;
  App app;
  std::string id;
  // The base fixture's setup goes first, so that the registration already runs under the temporary
  // home. The id kept here is what the tests hand to the calls they check.
  void SetUp() override {
    test::TempHomeTest::SetUp();
    id = fake.register_server();
  }
  // Reads the trash's index straight from the panel: an object of stored name to original path. A
  // failed read is only an expectation, and the null value returned then has size 0, so a caller
  // that asserts the size stops there instead of in the parser.
  Json index() {
    // Held in a local until the read is done; the direct read and the delete of this folder
    // further down open the same scope first.
    files::OwnFolderPaths own(files::kRemoteTrashName);
    auto text = fake.api().read_file(ServerRef{"abc123", "wings"}, ".ostrivelkane-trash/목록.json");
    EXPECT_TRUE(text) << (text ? "" : text.error());
    return text ? Json::parse(*text) : Json();
  }
};

TEST_F(PanelTrashTest, TwoTrashingsInOneSecondKeepBothItems) {
  fake.configure({{"files", {{"/plugins/Old.jar", "one"}}}});
  ASSERT_TRUE(files::trash_server_path(app, id, "plugins/Old.jar"));
  // The first trashing moved the file off this path, so one is put there again. Its own move must
  // not take the place of the item already in the trash.
  fake.configure({{"files", {{"/plugins/Old.jar", "two"}}}});
  // The same path with a slash before and after it: both spellings have to be recorded as
  // "plugins/Old.jar".
  ASSERT_TRUE(files::trash_server_path(app, id, "/plugins/Old.jar/"));
  Json members = index();
  // The index is keyed by stored name, so two items under one name would leave a single member;
  // two members mean two names.
  ASSERT_EQ(members.size(), 2u) << members.dump();
  for (auto& [stored, from] : members.items()) {
    EXPECT_EQ(from, "plugins/Old.jar");
    EXPECT_TRUE(stored.ends_with("-Old.jar")) << stored;
  }
  auto renames = fake.requests_to("/api/client/servers/wings/abc123/files/rename");
  ASSERT_EQ(renames.size(), 2u);
  // A recorded request keeps its body as a string of JSON, so it is parsed a second time to reach
  // the target name.
  EXPECT_NE(Json::parse(renames[0]["body"].get<std::string>())["files"][0]["to"],
            Json::parse(renames[1]["body"].get<std::string>())["files"][0]["to"]);

  auto listed = files::list_server_trash(app, id);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  for (const TrashFile& row : *listed) {
    EXPECT_EQ(row.name, "Old.jar");
    EXPECT_EQ(row.cameFrom, "plugins/Old.jar");
  }
  EXPECT_EQ(files::trash_server_path(app, id, "/").error(), "서버 폴더 자체는 다룰 수 없어요.");
}

// Another app trashing on the same server takes the stored name this one
// picked between its listing and its rename: the panel answers 409, and the
// item goes in under the next free name; a name taken every time says so.
TEST_F(PanelTrashTest, ANameTakenMeanwhileIsPassedOverOrNamed) {
  const std::string rename_route = "/api/client/servers/wings/abc123/files/rename";
  // raced is how many renames lose their target name to the other app, lands whether the item
  // still gets in. One loss takes 2 renames and two take 3; five losses use up every try.
  struct Case {
    int raced;
    bool lands;
  } cases[] = {{1, true}, {2, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raced);
    fake.configure({{"files", {{"/world/level.dat", "mine"}}},
                    {"folders", {"/.ostrivelkane-trash"}},
                    {"rename_race", {{"folder", "/.ostrivelkane-trash"}, {"count", c.raced}}}});
    // The fake keeps the requests of the earlier cases, so this case's renames are counted as a
    // difference.
    size_t renames_before = fake.requests_to(rename_route).size();
    auto trashed = files::trash_server_path(app, id, "world/level.dat");
    auto renames = fake.requests_to(rename_route);
    Json dump = fake.fetch("GET", "/__dump");
    std::vector<std::string> raced, mine;
    for (auto& [path, bytes] : dump["files"].items()) {
      // "/.ostrivelkane-trash/" is 21 characters, so substr(21) leaves the bare stored name. The
      // index is passed over and the rest is split by content: the literal is how the dump shows
      // the other app's bytes, and what differs from it counts as ours.
      if (!path.starts_with("/.ostrivelkane-trash/") || path.ends_with("목록.json")) continue;
      (bytes == "dGhlIG90aGVyIGFwcCdz" ? raced : mine).push_back(path.substr(21));
    }
    EXPECT_EQ(raced.size(), static_cast<size_t>(c.raced)) << "the other app's items stay as they are";
    if (c.lands) {
      ASSERT_TRUE(trashed) << trashed.error();
      EXPECT_EQ(renames.size() - renames_before, static_cast<size_t>(c.raced + 1));
      ASSERT_EQ(mine.size(), 1u) << dump.dump();
      EXPECT_TRUE(mine[0].ends_with("-level.dat")) << mine[0];
      // The index must carry the name that went through in the end, not one given up on the way.
      EXPECT_EQ(index()[mine[0]], "world/level.dat");
      EXPECT_FALSE(dump["files"].contains("/world/level.dat"));
    } else {
      ASSERT_FALSE(trashed);
      // The message names the last target tried. In the request it has no leading slash, so the
      // folder part is 20 characters, one fewer than in the dump.
      std::string last_to = Json::parse(renames.back()["body"].get<std::string>())["files"][0]["to"];
      EXPECT_EQ(trashed.error(), last_to.substr(20) + "이(가) 휴지통에 벌써 있어서 옮기지 못했어요. 다시 해주세요.");
      EXPECT_EQ(renames.size() - renames_before, 5u);
      EXPECT_TRUE(dump["files"].contains("/world/level.dat")) << "the item stays where it was";
    }
    // the next case starts from an empty trash
    files::OwnFolderPaths own(files::kRemoteTrashName);
    // Left in place, the one raced item of the first case would be counted with the two of the
    // second, and 3 would not match.
    ASSERT_TRUE(fake.api().delete_files(ServerRef{"abc123", "wings"}, {".ostrivelkane-trash"}));
  }
}

TEST_F(PanelTrashTest, AnUnreadableIndexIsLeftAsItIs) {
  // Valid JSON, but an array where an object of names is expected. The trashing succeeds all the
  // same, and no write to the panel is made for the index.
  fake.configure({{"files", {{"/.ostrivelkane-trash/목록.json", "[1,2]"}, {"/world.txt", "w"}}}});
  ASSERT_TRUE(files::trash_server_path(app, id, "world.txt"));
  files::OwnFolderPaths own(files::kRemoteTrashName);
  auto text = fake.api().read_file(ServerRef{"abc123", "wings"}, ".ostrivelkane-trash/목록.json");
  EXPECT_EQ(*text, "[1,2]");
  EXPECT_TRUE(fake.requests_to("/api/client/servers/wings/abc123/files/write").empty());
}

TEST_F(PanelTrashTest, FileCommandsReachThePanel) {
  fake.configure({{"files", {{"/server.properties", "motd=hi"}}}});
  auto server = find_instance(id);
  auto files = files::files_for(app, *server, "파일 목록");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*(*files)->read_text("server.properties"), "motd=hi");
  EXPECT_EQ((*files)->read_text("../etc/passwd").error(), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  EXPECT_EQ(*(*files)->stat("server.properties"), files::EntryKind::File);
  EXPECT_EQ((*files)->make_folder("server.properties").error(), "같은 이름이 이미 있어요.");
  // The taken target decides the answer, though "a" does not exist either. It is refused before a
  // rename is sent, as the empty request list shows.
  EXPECT_EQ((*files)->rename("a", "server.properties").error(), "같은 이름이 이미 있어요.");
  EXPECT_TRUE(fake.requests_to("/api/client/servers/wings/abc123/files/rename").empty());
}

TEST_F(PanelTrashTest, ATrashedPanelServerIsHiddenAndStaysOut) {
  // The panel goes on listing the server, so the sync at the end meets it again and has to pass it
  // over because its identifier is hidden.
  fake.configure({{"servers", {{{"identifier", "abc123"}, {"name", "Panel server"}}}}});
  ASSERT_TRUE(trash_instance(app, id));
  EXPECT_FALSE(find_instance(id));
  auto audit = read_audit_entries().value();
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit.back().action, "목록에서 제거 (패널)");
  EXPECT_EQ(audit.back().detail, "패널의 서버는 그대로예요.");
  EXPECT_TRUE(fake.requests_to("/api/client/servers/wings/abc123/files/delete").empty()) << "the panel's server stays";
  auto host = find_panel_host("p1");
  ASSERT_TRUE(host);
  EXPECT_EQ(host->hidden, std::vector<std::string>{"abc123"});
  EXPECT_EQ(run_panel_sync(app).added, 0u);
  EXPECT_TRUE(load_instances()->empty());
}

}  // namespace
}  // namespace ov::panel
