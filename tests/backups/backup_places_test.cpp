// Backups on a server of this computer, of a real sshd and of the fake
// panel: the same commands, each place's own archive, and a restore that
// brings the world back everywhere while keeping files the backup lacks.
#include <nlohmann/json.hpp>

#include "backups/backup_fixtures.hpp"
#include "power/local_servers.hpp"
#include "servers/three_places.hpp"
#include "ssh/archives.hpp"

namespace ov {

namespace {

nlohmann::json reply_json(const std::string& reply) {
  EXPECT_FALSE(reply.starts_with("error: ")) << reply;
  return reply.starts_with("error: ") ? nlohmann::json() : nlohmann::json::parse(reply);
}

class BackupPlaces : public test::ThreePlacesTest {
 protected:
  void SetUp() override {
    test::ThreePlacesTest::SetUp();
    panel.configure({{"backups_live", true}, {"states", {{"abc123", "offline"}}}});
  }
  std::filesystem::path ssh_archive(const std::string& name) const {
    return std::filesystem::path(remote_backup_folder(srv.string())) / name;
  }
};

TEST_F(BackupPlaces, MadeListedRestoredAndDeletedAlikeOnEveryPlace) {
  seed({{"world/level.dat", "v1"}, {"server.properties", "motd=a\n"}});
  struct Row {
    files::Place place;
    std::string made_suffix, made_note, listed_note;
  };
  const Row rows[] = {
      {files::Place::Local, ".zip", "first", "first"},
      {files::Place::Ssh, "-manual.tar.gz", "first", "SSH"},
      // the panel makes it in the background: a placeholder row at first
      {files::Place::Panel, "", "first · 만드는 중", "first"},
  };
  std::map<files::Place, std::string> names;
  for (const Row& row : rows) {
    SCOPED_TRACE(test::place_name(row.place));
    auto made = reply_json(call(row.place, "create_backup", {{"note", " first "}}));
    EXPECT_TRUE(made["fileName"].get<std::string>().ends_with(row.made_suffix)) << made;
    EXPECT_EQ(made["note"], row.made_note);
    auto listed = reply_json(call(row.place, "list_backups"));
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["note"], row.listed_note);
    names[row.place] = listed[0]["fileName"];
  }
  EXPECT_EQ(names[files::Place::Ssh], reply_json(call(files::Place::Ssh, "list_backups"))[0]["fileName"]);
  auto listing = test::run_program({"tar", "-tzf", ssh_archive(names[files::Place::Ssh]).string()});
  EXPECT_TRUE(listing.status.success()) << listing.err;
  EXPECT_NE(listing.out.find("./world/level.dat"), std::string::npos) << listing.out;

  // changed after the backup: a region file and a file next to level.dat
  seed({{"world/level.dat", "v2"}, {"world/new.dat", "n"}, {"world/region/r.99.99.mca", "made later"}});
  for (const Row& row : rows) {
    SCOPED_TRACE(test::place_name(row.place));
    auto safety = reply_json(call(row.place, "restore_backup", {{"fileName", names[row.place]}}));
    EXPECT_TRUE(safety["note"].get<std::string>().starts_with("되돌리기 전")) << safety;
    EXPECT_FALSE(safety["fileName"].get<std::string>().empty()) << safety;
    EXPECT_EQ(reply_json(call(row.place, "list_backups")).size(), 2u);
  }
  // every place puts the backup's files back and keeps the rest: the host
  // and the panel write each file over its own, this computer swaps each
  // top-level item whole and moves back what the backup lacks, leaving no
  // working folder behind
  test::Tree there = tree(files::Place::Ssh);
  EXPECT_EQ(there["world/level.dat"], "v1");
  EXPECT_EQ(there["world/new.dat"], "n") << "a restore deletes nothing";
  EXPECT_EQ(there["world/region/r.99.99.mca"], "made later");
  EXPECT_EQ(there, tree(files::Place::Panel));
  EXPECT_EQ(tree(files::Place::Local), there);

  for (const Row& row : rows) {
    SCOPED_TRACE(test::place_name(row.place));
    EXPECT_EQ(call(row.place, "delete_backup", {{"fileName", names[row.place]}}), "null");
    auto left = reply_json(call(row.place, "list_backups"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0]["fileName"], names[row.place]);
  }
  EXPECT_FALSE(std::filesystem::exists(ssh_archive(names[files::Place::Ssh])));
  EXPECT_EQ(test::audit_of(id).back(), "백업 삭제 (SSH)|" + names[files::Place::Ssh]);
  EXPECT_EQ(test::audit_of(panel_id).back(), "백업 삭제 (패널)|" + names[files::Place::Panel]);
}

TEST_F(BackupPlaces, ARestoreRefusesBadNamesAndStoppedChecksWithEachPlacesText) {
  seed({{"world/level.dat", "v1"}});
  struct Case {
    files::Place place;
    std::string file_name, error;
  };
  const Case cases[] = {
      {files::Place::Local, "nope.zip", "그 백업을 찾을 수 없어요."},
      {files::Place::Ssh, "nope.tar.gz", "그 백업을 찾을 수 없어요."},
      {files::Place::Ssh, "x.zip", "백업 이름이 형식이 맞지 않아요."},
      {files::Place::Ssh, "a/b.tar.gz", "백업 이름이 형식이 맞지 않아요."},
      {files::Place::Panel, "..", "백업 이름이 형식이 맞지 않아요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(test::place_name(c.place)) + " " + c.file_name);
    EXPECT_EQ(call(c.place, "restore_backup", {{"fileName", c.file_name}}), "error: " + c.error);
  }
  EXPECT_EQ(reply_json(call(files::Place::Ssh, "list_backups")).size(), 0u) << "no safety archive for a refused name";
  EXPECT_EQ(reply_json(call(files::Place::Panel, "list_backups")).size(), 0u);

  panel.configure({{"states", {{"abc123", "running"}}}});
  EXPECT_EQ(call(files::Place::Panel, "restore_backup", {{"fileName", "bk-1"}}),
            "error: 서버가 켜져 있어요. 먼저 정지해주세요.");
}

TEST_F(BackupPlaces, AFailedPanelSafetyBackupLeavesTheFilesAlone) {
  seed({{"world/level.dat", "v1"}});
  std::string name = reply_json(call(files::Place::Panel, "create_backup", {{"note", ""}}))["note"];
  EXPECT_TRUE(name.starts_with("Drovank ")) << name;
  seed({{"world/level.dat", "v2"}});
  panel.configure({{"backup_fails", true}});
  EXPECT_EQ(call(files::Place::Panel, "restore_backup", {{"fileName", "bk-1"}}),
            "error: 되돌리기 전 백업이 실패해서 멈췄어요.");
  EXPECT_EQ(tree(files::Place::Panel).at("world/level.dat"), "v2");
  EXPECT_TRUE(panel.requests_to("/api/client/servers/wings/abc123/backups/bk-1/restore").empty());
}

}  // namespace
}  // namespace ov
