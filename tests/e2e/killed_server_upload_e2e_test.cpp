// A server put onto an SSH host from a zip, the app killed (kill -9 at a
// chosen step, through build/ostrivelkane-call) while the archive travels
// and once the host has unpacked it: nothing appears under the server's
// name, the next upload to that host takes away what the killed one left,
// lands whole, and leaves alone every name of ours it never recorded.
#include <gtest/gtest.h>

#include <set>

#include "e2e/call_driver.hpp"
#include "ssh/server_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::window;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.insert(entry.path().filename());
  return out;
}

class KilledServerUpload : public test::RemoteServerTest {
 protected:
  fs::path root, zip, outside;
  std::string world;

  void SetUp() override {
    RemoteServerTest::SetUp();
    root = sshd.dir() / "servers";
    SshHost host = sshd.host("h1");
    host.root = root.string();
    ASSERT_TRUE(save_ssh_host(host, std::nullopt));
    fs::path pack = home() / "pack";
    test::write_file(pack / "server.properties", "server-port=25610\n");
    fs::create_directories(pack / "world");
    // a dozen pieces on the way
    auto zipped = test::run_program({"sh", "-c", "cd '" + pack.string() + "' && head -c 3145728 /dev/urandom >world/region.bin"
                                                 " && zip -q0r ../pack.zip ."});
    ASSERT_TRUE(zipped.status.success()) << zipped.err;
    world = test::read_file(pack / "world" / "region.bin");
    zip = home() / "pack.zip";
    // names like ours that the app never made: a host user's, and a link out
    fs::create_directories(root / ".ostrivelkane-part-x");
    test::write_file(root / ".ostrivelkane-part-x" / "kept", "theirs");
    test::write_file(root / ".ostrivelkane-upload-1-x.zip", "theirs");
    outside = sshd.dir() / "outside";
    test::write_file(outside / "kept", "outside");
    fs::create_directory_symlink(outside, root / ".ostrivelkane-part-link");
  }

  size_t records() const {
    std::error_code ec;
    fs::directory_iterator listing(app_dir() / "ssh-working", ec);
    return ec ? 0 : static_cast<size_t>(std::distance(listing, fs::directory_iterator()));
  }
  void expect_foreign_names_untouched() {
    EXPECT_EQ(test::read_file(root / ".ostrivelkane-part-x" / "kept"), "theirs");
    EXPECT_EQ(test::read_file(root / ".ostrivelkane-upload-1-x.zip"), "theirs");
    EXPECT_TRUE(fs::is_symlink(root / ".ostrivelkane-part-link"));
    EXPECT_EQ(test::read_file(outside / "kept"), "outside");
  }
  Json upload(const std::string& name) {
    return window("import_remote_archive", {{"hostId", "h1"}, {"archivePath", zip.string()}, {"name", name}});
  }
};

TEST_F(KilledServerUpload, WhatAKilledUploadLeftIsSweptAndTheRetryLandsWhole) {
  struct Case {
    const char* name;
    const char* kill_at;
    bool swapped_for_a_link;  // the left folder then made a link out by a host user
  };
  const std::set<std::string> foreign = {".ostrivelkane-part-x", ".ostrivelkane-upload-1-x.zip",
                                         ".ostrivelkane-part-link"};
  std::set<std::string> landed;  // the servers of the cases before
  for (const Case& c : {Case{"mid-upload", "server-upload:4", false}, Case{"mid-unpack", "server-unpack:1", false},
                        Case{"mid-unpack, then a link", "server-unpack:1", true}}) {
    SCOPED_TRACE(c.name);
    fs::path input = home() / "kill-input.jsonl";
    test::write_file(input, upload(c.name).dump() + "\n");
    auto killed = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                    60s, {{"OSTRIVELKANE_CALL_KILL_AT_WORK_STEP", c.kill_at}});
    EXPECT_FALSE(killed.status.success()) << killed.out;
    EXPECT_EQ(killed.out.find("{\"ok\""), std::string::npos) << "no reply: it died first";
    EXPECT_EQ(killed.out.find("{\"err\""), std::string::npos) << "no reply: it died first";

    std::set<std::string> left;
    for (const std::string& entry : names_in(root))
      if (!foreign.contains(entry) && !landed.contains(entry)) left.insert(entry);
    ASSERT_FALSE(left.empty()) << "the kill came in the middle of the job";
    for (const std::string& entry : left) EXPECT_TRUE(entry.starts_with(".ostrivelkane-")) << entry;
    EXPECT_EQ(records(), 1u);
    if (c.swapped_for_a_link)
      for (const std::string& entry : left)
        if (fs::is_directory(fs::symlink_status(root / entry))) {
          fs::remove_all(root / entry);
          fs::create_directory_symlink(outside, root / entry);
        }

    auto again = test::call(home() / "calls", {upload(c.name)});
    ASSERT_EQ(again.replies().size(), 1u) << again.err;
    ASSERT_TRUE(again.replies()[0].contains("ok")) << again.replies()[0];
    std::string target = again.replies()[0]["ok"].value("path", "");
    EXPECT_EQ(test::read_file(fs::path(target) / "world" / "region.bin"), world) << "whole";
    EXPECT_EQ(test::read_file(fs::path(target) / "server.properties"), "server-port=25610\n");

    std::set<std::string> now;
    for (const std::string& entry : names_in(root))
      if (!foreign.contains(entry) && !landed.contains(entry) && root / entry != fs::path(target)) now.insert(entry);
    landed.insert(fs::path(target).filename());
    if (c.swapped_for_a_link) {
      // the link is left as it is, never followed
      ASSERT_EQ(now.size(), 1u);
      EXPECT_TRUE(fs::is_symlink(root / *now.begin()));
      fs::remove(root / *now.begin());
    } else {
      EXPECT_EQ(now, std::set<std::string>{}) << "nothing of the killed one is left";
    }
    EXPECT_EQ(records(), 0u);
    expect_foreign_names_untouched();
  }
}

}  // namespace
}  // namespace ov
