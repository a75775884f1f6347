// A server put onto an SSH host from a zip, the app killed (kill -9 at a
// chosen step, through build/ostrivelkane-call) while the archive travels,
// while the host's unzip runs and once the host has unpacked it: nothing
// appears under the server's name, the next upload to that host takes away
// what the killed one left, lands whole, and leaves alone every name of
// ours it never recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>
#include <set>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "ssh/server_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::window;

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

  size_t records() const { return test::names_in(app_dir() / "ssh-working").size(); }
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
    for (const std::string& entry : test::names_in(root))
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
    for (const std::string& entry : test::names_in(root))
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

// Whether the lock at `path` can be had: no process holds it any more.
bool let_go(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Ends the slowed unzip that still holds `lock` when a case is done, so that
// none outlives the test however it went.
struct UnzipLeftRunning {
  fs::path lock;
  ~UnzipLeftRunning() {
    std::string pid = test::read_file(lock);
    if (!let_go(lock) && !pid.empty()) ::kill(std::stoi(pid), SIGKILL);
  }
};

// The host's unzip slowed, while a flag file is there: it unpacks, then
// goes on making files in its folder for half a minute, holding a lock of
// the test's all along, as the unzip of a large archive is still writing
// when the app dies.
TEST_F(KilledServerUpload, AKillWhileTheHostUnzipsEndsThatUnzipAndTheRetryLandsWhole) {
  fs::path bin = sshd.dir() / "bin", slow = sshd.dir() / "slow";
  test::write_file(bin / "unzip",
                   "#!/bin/sh\n"
                   "case \" $* \" in *' -d '*) [ -e '" + slow.string() + "' ] || exec /usr/bin/unzip \"$@\" ;;\n"
                   "*) exec /usr/bin/unzip \"$@\" ;; esac\n"
                   "exec 9>\"$(cat '" + slow.string() + "')\"\nflock 9\necho $$ >&9\n"
                   "/usr/bin/unzip \"$@\" || exit\n"
                   "for a; do [ \"$prev\" = -d ] && t=$a; prev=$a; done\n"
                   "i=0\nwhile [ $i -lt 300 ]; do\n"
                   "mkdir -p \"$t/world\" && echo late >\"$t/world/late-$i\"; i=$((i + 1)); sleep 0.1\ndone\n");
  fs::permissions(bin / "unzip", fs::perms::owner_all);
  sshd.login_path = bin.string() + ":/usr/bin:/bin";
  sshd.start('A');
  ServerInstance here;
  here.id = "local1", here.name = "mid-unzip, its own upload", here.path = (home() / "pack").string();
  ASSERT_TRUE(test::add_instances({here}));

  struct Case {
    const char* name;
    Json line;  // the one-folder archive unpacked by one unzip, a server's own by several side by side
  };
  const std::set<std::string> foreign = {".ostrivelkane-part-x", ".ostrivelkane-upload-1-x.zip",
                                         ".ostrivelkane-part-link"};
  std::set<std::string> landed;
  for (const Case& c : {Case{"an archive", upload("mid-unzip, an archive")},
                        Case{"a server", window("upload_instance_to_host", {{"id", "local1"}, {"hostId", "h1"}})}}) {
    SCOPED_TRACE(c.name);
    auto ours = [&] {
      std::set<std::string> out;
      for (const std::string& entry : test::names_in(root))
        if (!foreign.contains(entry) && !landed.contains(entry)) out.insert(entry);
      return out;
    };
    fs::path lock = sshd.dir() / (std::string("unzip-running-") + (landed.empty() ? "1" : "2"));
    test::write_file(lock, "");
    test::write_file(slow, lock.string());
    UnzipLeftRunning ended_at_last{lock};
    {
      test::LiveCall app_process;
      auto reply = std::async(std::launch::async, [&] { return app_process.run(c.line, 120s); });
      // killed once the unzip has made a first file past what it unpacked
      bool half = false;
      for (auto until = std::chrono::steady_clock::now() + 60s; !half && std::chrono::steady_clock::now() < until;
           std::this_thread::sleep_for(5ms))
        for (const std::string& entry : ours())
          if (fs::exists(root / entry / "world" / "late-0")) half = true;
      app_process.kill();
      EXPECT_TRUE(reply.get().is_null()) << "killed before it could answer";
      ASSERT_TRUE(half) << "the host's unzip ran";
    }
    for (const std::string& entry : ours())
      EXPECT_TRUE(entry.starts_with(".ostrivelkane-")) << "no half server under a real name: " << entry;
    EXPECT_EQ(records(), 1u);

    fs::remove(slow);
    auto again = test::call(home() / "calls", {c.line});
    ASSERT_EQ(again.replies().size(), 1u) << again.err;
    ASSERT_TRUE(again.replies()[0].contains("ok")) << again.replies()[0];
    fs::path target = again.replies()[0]["ok"].value("path", "");
    // the killed one's unzip is gone, whatever it would still have written
    bool ended = false;
    for (auto until = std::chrono::steady_clock::now() + 10s; !ended && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms))
      ended = let_go(lock);
    EXPECT_TRUE(ended) << "the host's unzip ended with the app";

    EXPECT_EQ(test::names_in(target), (std::vector<std::string>{"server.properties", "world"}));
    EXPECT_EQ(test::names_in(target / "world"), std::vector<std::string>{"region.bin"})
        << "nothing of the killed one in it";
    EXPECT_EQ(test::read_file(target / "world" / "region.bin"), world) << "whole";
    EXPECT_EQ(ours(), std::set<std::string>{target.filename().string()}) << "nothing of the killed one is left";
    EXPECT_EQ(records(), 0u);
    landed.insert(target.filename().string());
    expect_foreign_names_untouched();
  }
}

}  // namespace
}  // namespace ov
