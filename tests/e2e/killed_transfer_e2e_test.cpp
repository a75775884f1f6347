// The two-pane file tab's transfers cut short, to each place a file can land
// on: this computer (pulled from a host or a panel), an SSH host and a
// panel. The app is killed in the middle of a file (kill -9, at a chosen
// piece, through build/ostrivelkane-call), or the host's link is cut: no part
// of a file is ever left under its name, what the transfer left goes at the
// next start or the next transfer there, and the retry lands the file whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "base/text.hpp"
#include "core/base64.hpp"
#include "ssh/connection.hpp"
#include "e2e/call_driver.hpp"
#include "panel/fake_panel.hpp"
#include "ssh/server_fixture.hpp"
#include "support/noise.hpp"
#include "support/working_folder.hpp"
#include "transfer/pane_commands.hpp"
#include "transfer/panes.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::window;

// Names in a folder of this computer or a host that the transfer itself makes.
std::vector<std::string> working_names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename();
    if (name.starts_with('.')) out.push_back(name);
  }
  return out;
}

class KilledTransfer : public test::RemoteServerTest {
 protected:
  test::FakePanel panel;
  std::string panel_id;
  const std::string bytes = test::noise(4u << 20, 41);
  fs::path pick, land, drop;

  void SetUp() override {
    RemoteServerTest::SetUp();
    panel_id = panel.register_server();
    pick = home() / "pick";
    land = home() / "land";
    drop = sshd.home() / "drop";
    for (const fs::path& dir : {pick, land, drop, sshd.home() / "from"}) fs::create_directories(dir);
    test::write_file(pick / "big.bin", bytes);
    test::write_file(sshd.home() / "from" / "big.bin", bytes);
    // the server is on the panel's list, so the sync at each start keeps it
    panel.configure({{"files_b64", {{"/from/big.bin", base64_encode(bytes)}}},
                     {"servers", {{{"identifier", "abc123"}, {"name", "Panel server"}, {"server_owner", true}}}}});
  }

  // The panel's files, by path, with their sizes.
  std::map<std::string, uint64_t> panel_files() const {
    std::map<std::string, uint64_t> out;
    Json listed = panel.fetch("GET", "/__files");
    for (auto it = listed.begin(); it != listed.end(); ++it) out[it.key()] = it.value().get<uint64_t>();
    return out;
  }
  size_t records(const char* folder) const {
    fs::path dir = app_dir() / folder;
    std::error_code ec;
    return fs::exists(dir, ec) ? static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()))
                               : 0;
  }

  struct Case {
    const char* name;
    Json from, to;
    std::string from_dir, to_dir;
    std::function<std::optional<std::string>()> landed;  // the bytes under the file's name, if any
    std::function<std::vector<std::string>()> left;      // working names left beside it
  };
  std::vector<Case> cases() {
    Json here = {{"kind", "local"}}, host = {{"kind", "ssh"}, {"host_id", "h1"}},
         on_panel = {{"kind", "panel"}, {"instance_id", panel_id}};
    auto local_file = [](fs::path file) {
      return [file]() -> std::optional<std::string> {
        if (!fs::exists(fs::symlink_status(file))) return std::nullopt;
        return test::read_file(file);
      };
    };
    auto in_panel = [this](std::string path) {
      return [this, path]() -> std::optional<std::string> {
        if (!panel_files().contains(path)) return std::nullopt;
        auto read = panel.api().download_file({"abc123", "wings"}, path, 64u << 20);
        return read ? *read : "<unreadable: " + read.error() + ">";
      };
    };
    auto panel_left = [this] {
      std::vector<std::string> out;
      for (const auto& [path, size] : panel_files())
        if (path.ends_with(".uploading")) out.push_back(path);
      return out;
    };
    return {
        {"to a host", here, host, pick.string(), drop.string(), local_file(drop / "big.bin"),
         [this] { return working_names(drop); }},
        {"to a panel", here, on_panel, pick.string(), "/", in_panel("/big.bin"), panel_left},
        {"here from a host", host, here, (sshd.home() / "from").string(), land.string(), local_file(land / "big.bin"),
         [this] { return working_names(land); }},
        {"here from a panel", on_panel, here, "/from", land.string(), local_file(land / "big.bin"),
         [this] { return working_names(land); }},
    };
  }
  Json transfer(const Case& c) {
    return window("sftp_transfer", {{"job", "j"}, {"from", c.from}, {"fromDir", c.from_dir}, {"names", {"big.bin"}},
                                    {"to", c.to}, {"toDir", c.to_dir}});
  }
};

TEST_F(KilledTransfer, AKilledAppLeavesNoPartOfAFileUnderItsNameAndTheRetryLandsWhole) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    fs::path input = home() / "kill-input.jsonl";
    test::write_file(input, transfer(c).dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "transfer:5"}});
    EXPECT_FALSE(killed.status.success());
    EXPECT_EQ(killed.out.find("{\"ok\""), std::string::npos) << "no reply: it died first";
    EXPECT_EQ(killed.out.find("{\"err\""), std::string::npos) << "no reply: it died first";
    EXPECT_FALSE(c.landed()) << "no part of the file under its name, " << c.landed()->size() << " bytes";
    // a panel keeps what a cut body brought once it reads the cut, which may
    // come a moment after the kill
    auto left = c.left();
    for (auto until = std::chrono::steady_clock::now() + 10s; left.empty() && std::chrono::steady_clock::now() < until;
         left = c.left())
      std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(left.empty()) << "the kill came in the middle of the file";

    // a fresh start, and the same transfer again
    auto again = test::call(home() / "calls", {test::executor("list_instances"), transfer(c)});
    ASSERT_EQ(again.replies().size(), 2u) << again.err;
    EXPECT_EQ(again.replies()[1]["ok"]["sent"], 1) << again.replies()[1];
    EXPECT_TRUE(c.landed() == bytes) << "whole";
    EXPECT_EQ(c.left(), std::vector<std::string>{}) << "and nothing of the first try is left";
    EXPECT_EQ(records("working-jobs") + records("ssh-working") + records("panel-working"), 0u);
    fs::remove(land / "big.bin");
  }
}

// A folder added to a panel server, the app killed once the archive is
// sent and once the panel has unpacked it: the folder never appears under
// its name, and the next start's retry takes away what the killed one left
// and lands whole.
TEST_F(KilledTransfer, AFolderAddedToAPanelAndKilledAtEachStepLeavesNothingUnderItsName) {
  fs::path pack = home() / "pack";
  for (int i = 0; i < 5; ++i) test::write_file(pack / ("f" + std::to_string(i) + ".yml"), "v" + std::to_string(i));
  panel.configure({{"files_b64", {{"/plugins/old.yml", base64_encode("old")}}}});
  const Json add = window("add_server_folders", {{"id", panel_id}, {"path", "plugins"},
                                                 {"sources", Json::array({pack.string()})}, {"merge", false}});
  auto in_pack = [this] {
    std::map<std::string, uint64_t> out;
    for (const auto& [path, size] : panel_files())
      if (path.starts_with("/plugins/pack/")) out[path] = size;
    return out;
  };
  auto working = [this] {
    std::vector<std::string> out;
    for (const auto& [path, size] : panel_files())
      if (path.find(".uploading") != std::string::npos || path.find("/.ostrivelkane-up-") != std::string::npos)
        out.push_back(path);
    return out;
  };
  for (int step : {1, 2}) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    fs::path input = home() / "kill-input.jsonl";
    test::write_file(input, add.dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", "folders:" + std::to_string(step)}});
    EXPECT_EQ(killed.out.find("{\"ok\""), std::string::npos) << "no reply: it died first";
    EXPECT_EQ(in_pack(), (std::map<std::string, uint64_t>{})) << "nothing under the folder's name";
    EXPECT_FALSE(working().empty()) << "the kill came in the middle of the job";

    auto again = test::call(home() / "calls", {test::executor("list_instances"), add});
    ASSERT_EQ(again.replies().size(), 2u) << again.err;
    EXPECT_EQ(again.replies()[1]["ok"], 5) << again.replies()[1];
    EXPECT_EQ(in_pack().size(), 5u) << "whole";
    EXPECT_EQ(working(), std::vector<std::string>{}) << "and nothing of the killed one is left";
    EXPECT_EQ(records("panel-working"), 0u);
    ASSERT_TRUE(panel.api().delete_files({"abc123", "wings"}, {"plugins/pack"}));
  }
}

// The panel's link dropped in the middle of a file sent to it: the file never
// appears under its name, and the next transfer takes away what the dropped
// one left and lands whole.
TEST_F(KilledTransfer, APanelLinkDroppedMidFileLeavesNoPartOfItAndTheNextTransferLandsWhole) {
  const Case to_panel = cases()[1];
  panel.configure({{"upload_cut_after", 1u << 20}});
  auto result = sftp_transfer(app, "cut", Side::local(), pick.string(), {"big.bin"}, Side::panel(panel_id), "/");
  EXPECT_TRUE(!result || result->sent == 0) << "the dropped file is not sent";
  EXPECT_FALSE(to_panel.landed()) << "no part of the file under its name";
  ASSERT_TRUE(result && result->errors.size() == 1u);
  // said in our words, and never with the daemon's signed address
  EXPECT_EQ(result->errors[0].find("signed-7731"), std::string::npos) << result->errors[0];
  EXPECT_EQ(result->errors[0].find("http"), std::string::npos) << result->errors[0];
  EXPECT_TRUE(result->errors[0].starts_with("big.bin: 데몬에 올리지 못했어요: 통신에 실패했어요")) << result->errors[0];
  Json log = panel.log();
  EXPECT_NE(log.dump().find("\"filename\""), std::string::npos) << "the upload began: " << log;

  auto again = sftp_transfer(app, "again", Side::local(), pick.string(), {"big.bin"}, Side::panel(panel_id), "/");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->sent, 1u);
  EXPECT_TRUE(to_panel.landed() == bytes) << "whole";
  EXPECT_EQ(to_panel.left(), std::vector<std::string>{}) << "and nothing of the dropped one is left";
  EXPECT_EQ(records("panel-working") + records("working-jobs"), 0u);
}

// The host's link cut in the middle of a file, both ways: the login's own
// processes on the host go, as a lost link ends them. The file never appears
// under its name, and the next transfer takes away what the cut one left and
// lands whole.
TEST_F(KilledTransfer, ALinkCutMidFileLeavesNoPartOfItAndTheNextTransferLandsWhole) {
  fs::path pids = sshd.dir() / "sftp-pids", wrapper = sshd.dir() / "sftp-wrapper";
  test::write_file(wrapper, "#!/bin/bash\necho $$ >> '" + pids.string() + "'\nexec /usr/lib/openssh/sftp-server\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  sshd.sftp_command = wrapper.string();
  sshd.start('A');
  forget_ssh_connection("h1");
  // larger than what a read asks ahead, so that the cut comes mid-file
  for (const fs::path& file : {pick / "cut.bin", sshd.home() / "from" / "cut.bin"}) {
    test::write_file(file, "head");
    fs::resize_file(file, 64u << 20);
  }
  auto cut_link = [&] {
    pid_t child = static_cast<pid_t>(std::stol(split_lines(test::read_file(pids)).back()));
    std::string parent = trim(test::run_program({"ps", "-o", "ppid=", "-p", std::to_string(child)}).out);
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(parent)), SIGKILL), 0);
    ::kill(child, SIGKILL);
  };
  struct Way {
    const char* name;
    Side from, to;
    fs::path from_dir, to_dir;
  };
  for (const Way& way : {Way{"to a host", Side::local(), Side::ssh("h1"), pick, drop},
                         Way{"here from a host", Side::ssh("h1"), Side::local(), sshd.home() / "from", land}}) {
    SCOPED_TRACE(way.name);
    bool cut = false;
    auto subscription = app.events().subscribe([&](std::string_view event, std::string_view payload) {
      if (event != "sftp-progress" || cut || payload.find("\"stage\":\"running\"") == std::string_view::npos ||
          payload.find("\"sent\":0,") != std::string_view::npos)
        return;
      cut = true;
      cut_link();
    });
    auto result = sftp_transfer(app, "cut", way.from, way.from_dir.string(), {"cut.bin"}, way.to, way.to_dir.string());
    app.events().unsubscribe(subscription);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(!result || result->sent == 0) << "the cut file is not sent";
    EXPECT_FALSE(fs::exists(fs::symlink_status(way.to_dir / "cut.bin"))) << "no part of the file under its name";

    auto again = sftp_transfer(app, "again", way.from, way.from_dir.string(), {"cut.bin"}, way.to, way.to_dir.string());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->sent, 1u);
    EXPECT_EQ(fs::file_size(way.to_dir / "cut.bin"), 64u << 20) << "whole";
    EXPECT_EQ(working_names(way.to_dir), std::vector<std::string>{}) << "and nothing of the cut one is left";
    EXPECT_EQ(records("ssh-working") + records("working-jobs"), 0u);
  }
}

}  // namespace
}  // namespace ov
