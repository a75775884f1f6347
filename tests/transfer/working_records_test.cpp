// Records of working names left by the build before this one, written by
// hand in their stored form: the next job at that place still reads them
// and takes away what they name, and nothing else.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/checksums.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_working.hpp"
#include "ssh/connection.hpp"
#include "ssh/server_fixture.hpp"
#include "ssh/working_files.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// The stored name of a record about `server` of `place`.
std::string stored_record_name(const std::string& place, const std::string& server) {
  return bytes_digest(place + "\n" + server, DigestKind::Sha256).substr(0, 16) + "-4242-0.json";
}

size_t records_in(const fs::path& dir) { return test::names_in(dir).size(); }

class EarlierSshRecord : public test::RemoteServerTest {};

TEST_F(EarlierSshRecord, TakesAwayWhatItNamesAndNothingElse) {
  test::write_file(srv / "plugins" / ".a.yml.uploading", "half");
  test::write_file(srv / "plugins" / ".b.yml.uploading", "someone else's");
  fs::create_directories(srv / "plugins" / "made");
  nlohmann::json record = {{"host", "h1"},
                           {"folder", srv.string()},
                           {"files", {"plugins/.a.yml.uploading"}},
                           {"folders", {"plugins/made"}}};
  test::write_file(app_dir() / "ssh-working" / stored_record_name("h1", srv.string()), record.dump());

  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  sweep_working_files(**conn, "h1", srv.string());
  EXPECT_FALSE(fs::exists(srv / "plugins" / ".a.yml.uploading"));
  EXPECT_FALSE(fs::exists(srv / "plugins" / "made"));
  EXPECT_EQ(test::read_file(srv / "plugins" / ".b.yml.uploading"), "someone else's");
  EXPECT_EQ(records_in(app_dir() / "ssh-working"), 0u);
}

// A server upload's unpack folder that cannot go yet keeps its record, and
// goes at a later sweep: one the host's rm refuses (as it does a file it may
// not remove), and one made again just after it went (as an unzip still
// writing into it does).
TEST_F(EarlierSshRecord, AnUnpackFolderThatStaysKeepsItsRecordForTheNextSweep) {
  fs::path bin = sshd.dir() / "bin", how = sshd.dir() / "rm-how";
  fs::path root = sshd.dir() / "servers", left = root / ".ostrivelkane-part-0f3a";
  test::write_file(bin / "rm", "#!/bin/sh\ncase \"$(cat '" + how.string() + "' 2>/dev/null)\" in\n"
                               "refuse) exit 1 ;;\n"
                               "again) /bin/rm \"$@\"; mkdir -p '" + (left / "world").string() + "' &&"
                               " echo half >'" + (left / "world" / "level.dat").string() + "'; exit 0 ;;\n"
                               "esac\nexec /bin/rm \"$@\"\n");
  fs::permissions(bin / "rm", fs::perms::owner_all);
  sshd.login_path = bin.string() + ":/usr/bin:/bin";
  sshd.start('A');
  forget_ssh_connection("h1");

  for (const char* c : {"refuse", "again"}) {
    SCOPED_TRACE(c);
    test::write_file(how, c);
    test::write_file(left / "world" / "level.dat", "half");
    nlohmann::json record = {{"host", "h1"},
                             {"folder", root.string()},
                             {"files", nlohmann::json::array()},
                             {"folders", nlohmann::json::array()},
                             {"trees", {left.filename().string()}}};
    test::write_file(app_dir() / "ssh-working" / stored_record_name("h1", root.string()), record.dump());

    auto conn = ssh_connect("h1");
    ASSERT_TRUE(conn) << conn.error();
    sweep_working_files(**conn, "h1", root.string());
    EXPECT_TRUE(fs::exists(left / "world" / "level.dat"));
    EXPECT_EQ(records_in(app_dir() / "ssh-working"), 1u) << "kept for the next sweep";

    fs::remove(how);
    sweep_working_files(**conn, "h1", root.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    EXPECT_EQ(records_in(app_dir() / "ssh-working"), 0u);
  }
}

class EarlierPanelRecord : public test::TempHomeTest {
 protected:
  test::FakePanel panel;
};

TEST_F(EarlierPanelRecord, TakesAwayWhatItNamesAndNothingElse) {
  panel.configure({{"files_b64",
                    {{"/plugins/.a.yml.0f3a.uploading", base64_encode("half")},
                     {"/plugins/.b.yml.uploading", base64_encode("someone else's")}}}});
  nlohmann::json record = {
      {"panel", panel.url()}, {"server", "abc123"}, {"paths", {"plugins/.a.yml.0f3a.uploading"}}};
  test::write_file(app_dir() / "panel-working" / stored_record_name(panel.url(), "abc123"), record.dump());

  panel::PanelTarget target{panel.api(), {"abc123", "wings"}};
  panel::sweep_panel_working_names(target);
  nlohmann::json files = panel.fetch("GET", "/__files");
  EXPECT_FALSE(files.contains("/plugins/.a.yml.0f3a.uploading")) << files;
  EXPECT_TRUE(files.contains("/plugins/.b.yml.uploading")) << files;
  EXPECT_EQ(records_in(app_dir() / "panel-working"), 0u);
}

}  // namespace
}  // namespace ov
