// A zip of this computer unpacked on a real sshd and registered there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "backups/backup_store.hpp"

#include "servers/server_fixtures.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"
#include "transfer/ssh_server_upload.hpp"
#include "support/noise.hpp"
#include "support/program.hpp"
#include "support/small_disk.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class TransferTest : public test::ServerFolderTest {
 protected:
  test::Sshd sshd;
  fs::path root;
  std::mutex lock;
  std::vector<std::string> stages;
  size_t listener = 0;

  void SetUp() override {
    ServerFolderTest::SetUp();
    root = sshd.dir() / "servers";
    SshHost host = sshd.host("h1");
    host.root = root.string();
    ASSERT_TRUE(save_ssh_host(host, std::nullopt));
    listener = app.events().subscribe([this](std::string_view name, std::string_view payload) {
      if (name != "remote-upload") return;
      std::string text(payload);
      size_t at = text.find("\"stage\":\"");
      std::lock_guard held(lock);
      stages.push_back(text.substr(at + 9, text.find('"', at + 9) - at - 9));
    });
  }
  void TearDown() override {
    app.events().unsubscribe(listener);
    ServerFolderTest::TearDown();
  }
  // "My Pack.zip" holding one folder, as packs are often made
  fs::path make_pack() {
    fs::path work = home() / "pack";
    fs::create_directories(work / "My Pack" / "world");
    test::write_file(work / "My Pack" / "server.properties", "server-port=25602\n");
    test::write_file(work / "My Pack" / "paper-1.21.1-1.jar", "jar");
    test::write_file(work / "My Pack" / "world" / "level.dat", std::string(600000, 'L'));
    auto zipped = test::run_program({"sh", "-c", "cd '" + work.string() + "' && zip -qr 'My Pack.zip' 'My Pack'"});
    EXPECT_TRUE(zipped.status.success()) << zipped.err;
    return work / "My Pack.zip";
  }
};

TEST_F(TransferTest, AnArchiveBecomesAServerFolderOnTheHost) {
  fs::path zip = make_pack();
  auto view = import_remote_archive(app, "h1", zip.string(), std::nullopt);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.path, root.string() + "/my_pack");
  EXPECT_EQ(view->instance.remoteHost, "h1");
  EXPECT_EQ(view->instance.name, "My Pack");
  EXPECT_EQ(view->instance.port, 25602);
  EXPECT_EQ(test::read_file(root / "my_pack" / "world" / "level.dat").size(), 600000u);
  std::vector<std::string> seen;
  {
    std::lock_guard held(lock);
    seen = stages;
  }
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), "reading");
  EXPECT_EQ(seen[1], "uploading");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "unpacking"), 1);
  EXPECT_EQ(seen.back(), "done");
  // the upload file is gone from the host
  for (const auto& entry : fs::directory_iterator(root)) EXPECT_EQ(entry.path().extension(), "") << entry.path();

  // a second time: refused before any byte is sent
  {
    std::lock_guard held(lock);
    stages.clear();
  }
  auto again = import_remote_archive(app, "h1", zip.string(), std::nullopt);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), root.string() + "/my_pack에 이미 무언가 있어요. 다른 이름을 골라주세요.");
  std::lock_guard held(lock);
  EXPECT_EQ(stages, (std::vector<std::string>{"reading", "done"}));
}

TEST_F(TransferTest, ALocalServerIsCopiedWholeAndStaysHere) {
  test::write_file(folder / "server.properties", "server-port=25603\n");
  test::write_file(folder / "paper-1.21.1-1.jar", "jar");
  fs::create_directories(folder / ".ostrivelkane-trash");
  test::write_file(folder / ".ostrivelkane-trash" / "x", "x");
  ServerInstance s;
  s.id = "local1", s.name = "Lobby", s.path = folder.string();
  ASSERT_TRUE(test::add_instances({s}));
  auto view = upload_instance_to_host(app, "local1", "h1");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->instance.path, root.string() + "/lobby");
  EXPECT_EQ(test::read_file(root / "lobby" / "server.properties"), "server-port=25603\n");
  EXPECT_FALSE(fs::exists(root / "lobby" / ".ostrivelkane-trash"));
  EXPECT_TRUE(fs::exists(folder / "server.properties"));
  EXPECT_EQ(upload_instance_to_host(app, view->instance.id, "h1").error(), "이미 SSH 서버에 있는 서버예요.");
}

TEST_F(TransferTest, AServerHoldingOneFolderKeepsItsShape) {
  test::write_file(folder / "world" / "level.dat", "level");
  ServerInstance s;
  s.id = "local2", s.name = "Only World", s.path = folder.string();
  ASSERT_TRUE(test::add_instances({s}));
  auto view = upload_instance_to_host(app, "local2", "h1");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(test::read_file(root / "only_world" / "world" / "level.dat"), "level");
  EXPECT_FALSE(fs::exists(root / "only_world" / "level.dat"));
}

// The side-by-side unpack, run here with an unzip that refuses the one-shot
// form only the fall-back uses: every name comes out through the shares,
// however it reads as a pattern.
TEST_F(TransferTest, APackedServerUnpacksSideBySideWhateverItsNames) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: the one unzip does it";
  const std::vector<std::string> names = {"a*b.txt", "x[1].dat", "back\\slash", "-dash", "sp ace", "q'uote",
                                          "한글.yml", "br]ack", "star?/in[side]/deep*.mca", "plain/file.txt"};
  for (size_t i = 0; i < names.size(); ++i)
    test::write_file(folder / names[i], names[i] + std::string(1000 * i, static_cast<char>('a' + i)));
  test::write_file(folder / "world" / "region" / "r.0.0.mca", std::string(3u << 20, 'r'));
  fs::create_directories(folder / "empty");
  auto packed = create_backup_zip(folder, "올리기", home() / "pack", false);
  ASSERT_TRUE(packed) << packed.error();
  fs::path zip = home() / "pack" / packed->fileName;
  fs::path bin = home() / "bin";
  test::write_file(bin / "unzip",
                   "#!/bin/sh\n"
                   "if [ \"$#\" = 5 ] && [ \"$1\" = -q ] && [ \"$4\" = -d ]; then echo one-shot >&2; exit 99; fi\n"
                   "exec /usr/bin/unzip \"$@\"\n");
  fs::permissions(bin / "unzip", fs::perms::owner_all);
  fs::path target = home() / "unpacked";
  auto ran = test::run_program({"sh", "-c", unpack_script(target.string(), zip.string(), OneFolder::Keep)},
                               std::chrono::seconds(30), {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  ASSERT_TRUE(ran.status.success()) << ran.err;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(test::read_file(target / names[i]), names[i] + std::string(1000 * i, static_cast<char>('a' + i)))
        << names[i];
  EXPECT_EQ(test::read_file(target / "world" / "region" / "r.0.0.mca").size(), 3u << 20);
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_FALSE(fs::exists(zip.string() + ".parts"));
}

// Gone, or a zombie that nothing waits for any more.
bool ended(pid_t pid) {
  std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
}

// The host's unzip ends with the unpack's channel, as sshd runs a command (a
// session of its own), with GNU's tools and with BusyBox's first on the PATH.
TEST(UnpackOnTheHost, EndsWhenItsChannelEnds) {
  for (bool busybox : {false, true}) {
    SCOPED_TRACE(busybox ? "BusyBox" : "GNU");
    test::TempDir scratch;
    fs::path dir = scratch.path() / (busybox ? "unpack-busybox" : "unpack-gnu");
    fs::create_directories(dir / "bin");
    if (busybox) {
      auto listed = test::run_program({"busybox", "--list"});
      ASSERT_TRUE(listed.status.success()) << listed.err;
      std::istringstream applets(listed.out);
      for (std::string applet; std::getline(applets, applet);)
        if (!applet.empty() && applet != "unzip") fs::create_symlink("/bin/busybox", dir / "bin" / applet);
    }
    // an unzip that takes its time, noting who it is
    test::write_file(dir / "bin" / "unzip", "#!/bin/sh\necho $$ > '" + (dir / "unzip.pid").string() + "'\nexec sleep 60\n");
    fs::permissions(dir / "bin" / "unzip", fs::perms::owner_all);
    platform::SpawnRequest request;
    request.argv = {"/bin/sh", "-s"};
    request.env = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}};
    request.pipe_stderr = false;
    auto host = platform::Child::spawn(request);
    ASSERT_TRUE(host) << host.error();
    ASSERT_TRUE(host->write_stdin(unpack_script((dir / "target").string(), (dir / "a.zip").string(), OneFolder::Lift)));
    pid_t unzip = 0;
    for (int i = 0; i < 500 && unzip == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      unzip = std::atoi(test::read_file(dir / "unzip.pid").c_str());
    }
    ASSERT_GT(unzip, 0) << "the unzip never began";
    // the channel goes: its input ends, and its output can no longer be written
    host->close_stdin();
    ::close(host->release_stdout());
    for (int i = 0; i < 500 && !ended(unzip); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ended(unzip)) << "the unzip still runs with nobody to tell";
    host->kill_tree();
    host->wait();
  }
}

// An archive that would put a name of the app's own work into the new
// server (the host's file trash above all) is refused, as an unzip here
// refuses it, before anything reaches the host.
TEST_F(TransferTest, AnArchiveHoldingTheAppsOwnNamesPlantsNothingOnTheHost) {
  const std::string own = ": 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
  struct Case {
    std::string what;
    std::vector<test::ZipItem> items;
    std::string error;
  } cases[] = {
      {"the trash at the top",
       {{test::ZipItem::File, "server.properties", "server-port=25604\n"},
        {test::ZipItem::Folder, ".ostrivelkane-trash/", ""},
        {test::ZipItem::File, ".ostrivelkane-trash/evil.txt", "planted"}},
       "압축 파일 안의 .ostrivelkane-trash/" + own},
      {"the trash inside the one folder that is lifted",
       {{test::ZipItem::File, "Pack/server.properties", "x"}, {test::ZipItem::File, "Pack/.ostrivelkane-trash/evil.txt", "p"}},
       "압축 파일 안의 Pack/.ostrivelkane-trash/evil.txt" + own},
      {"a working folder deeper down",
       {{test::ZipItem::File, "server.properties", "x"}, {test::ZipItem::File, "world/.ostrivelkane-part-1/r.mca", "r"}},
       "압축 파일 안의 world/.ostrivelkane-part-1/r.mca" + own},
      {"no zip at all", {}, "zip 형식의 압축 파일만 가져올 수 있어요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path zip = home() / "Evil.zip";
    if (c.items.empty()) test::write_file(zip, "not a zip");
    else test::write_zip(zip, c.items);
    {
      std::lock_guard held(lock);
      stages.clear();
    }
    auto made = import_remote_archive(app, "h1", zip.string(), std::nullopt);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), c.error);
    EXPECT_EQ(test::names_in(root), std::vector<std::string>{}) << "nothing was sent";
    std::lock_guard held(lock);
    EXPECT_EQ(stages, (std::vector<std::string>{"reading", "done"}));
  }
  auto listed = load_instances();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

// A host disk that takes the packed server but not what it unpacks to, or
// not even the packed server: each says so in Korean and the host is left
// as it was, no zip, no half-unpacked folder, no new server.
TEST_F(TransferTest, AFullDiskOfTheHostIsSaidInKoreanAndLeavesNothing) {
  test::SmallDisk disk;
  if (!disk.mount(root, "12m")) GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  test::write_file(folder / "server.properties", "server-port=25605\n");
  test::write_file(folder / "world" / "region" / "r.0.0.mca", std::string(6u << 20, '\0'));
  fs::path noisy = home() / "noisy";
  test::write_file(noisy / "server.properties", "server-port=25607\n");
  test::write_file(noisy / "noise.bin", test::noise(3u << 20, 5));
  ServerInstance s, t;
  s.id = "local3", s.name = "Full", s.path = folder.string();
  t.id = "local4", t.name = "Noisy", t.path = noisy.string();
  ASSERT_TRUE(test::add_instances({s, t}));
  fs::path zip = home() / "Zeros.zip";
  test::write_zip(zip, {{test::ZipItem::File, "server.properties", "server-port=25606\n"},
                        {test::ZipItem::File, "world/region/r.0.0.mca", std::string(6u << 20, '\0')}});
  // 600 KiB are left: room for a zip of zeros, not for what it holds
  ASSERT_TRUE(disk.leave_only(600u << 10));
  const auto before = disk.contents();
  const std::string full = "SSH 서버의 디스크 공간이 부족해요.";
  // the zip's name on the host is the call's own: only its place is known
  const std::string zip_on_host = root.string() + "/.ostrivelkane-upload-";
  struct Case {
    const char* what;
    std::function<Result<InstanceView>()> run;
    std::string said;
  };
  const Case cases[] = {
      {"a server of this computer", [&] { return upload_instance_to_host(app, "local3", "h1"); },
       "압축을 풀 수 없어요: " + full},
      {"a zip of this computer", [&] { return import_remote_archive(app, "h1", zip.string(), std::nullopt); },
       "압축을 풀 수 없어요: " + full},
      {"a server whose zip is too big", [&] { return upload_instance_to_host(app, "local4", "h1"); },
       zip_on_host + "….zip에 쓸 수 없어요: " + full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = c.run();
    std::string said = made ? "ok" : made.error();
    if (said.starts_with(zip_on_host) && said.find(".zip에") != std::string::npos)
      said = zip_on_host + "…" + said.substr(said.find(".zip에"));
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(disk.contents(), before) << "nothing left on the host";
  }
  auto listed = load_instances();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u) << "no server was registered";
  EXPECT_EQ(test::read_file(folder / "world" / "region" / "r.0.0.mca").size(), 6u << 20);
}

TEST_F(TransferTest, AMissingArchiveIsRefused) {
  EXPECT_EQ(import_remote_archive(app, "h1", (home() / "none.zip").string(), std::nullopt).error(),
            "선택한 압축 파일을 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
