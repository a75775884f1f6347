// Creating a server from a jar, the suggested name and the folder claim.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/paths.hpp"
#include "servers/create.hpp"
#include "servers/instance_store.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/fuse_disk.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Runs server creation in a temporary home: a made-up jar goes through create_instance_from_jar,
// and the checks then read the returned view, the stored list, the audit entry and the files on
// disk. Core detection reads the jar's manifest, so a test steers it with the main class and
// version it passes to jar(). The suggested name comes from the names in the list, while the
// folder is a slug of the name, moved on when the root already holds it. The later tests call
// those two helpers and the id maker directly.
class CreateServer : public test::TempHomeTest {
 protected:
  App app;
  fs::path jar(const std::string& name, const std::string& main_class = "net.minecraft.bundler.Main",
               const std::string& version = "1.21.4") {
    fs::path file = home() / name;
    fs::create_directories(home());
    test::write_server_jar(file, main_class, version);
    return file;
  }
};

TEST_F(CreateServer, FromTheFixtureJarGivesServer1ThenServer2InItsOwnFolder) {
  fs::path source = jar("paper.jar");
  // The spaces round the path are dropped before it is used: the audit detail below must equal the
  // bare path.
  auto first = create_instance_from_jar(app, "  " + source.string() + "  ");
  ASSERT_TRUE(first) << first.error();
  const ServerInstance& s = first->instance;
  EXPECT_EQ(s.name, "서버 1");
  EXPECT_EQ(s.port, 25565);
  EXPECT_EQ(s.launchMode, "jar");
  // detected from the copy, server.jar: its manifest names the vanilla bundler
  EXPECT_EQ(s.core, "Vanilla");
  EXPECT_EQ(s.version, "1.21.4");
  EXPECT_EQ(s.javaPath, "java");
  EXPECT_EQ(s.maxMemoryMib, 4096u);
  EXPECT_EQ(s.minMemoryMib, 4096u);
  EXPECT_EQ(first->status, "stopped");
  fs::path folder = s.path;
  // The stored path is the canonical one, so it is compared with the resolved folder, not with the
  // root as spelt.
  EXPECT_EQ(folder, fs::canonical(*servers_root() / "server_1"));
  EXPECT_EQ(*s.serverJar, (folder / "server.jar").string());
  EXPECT_EQ(test::read_file(folder / "eula.txt"), "eula=true\n");
  EXPECT_TRUE(s.id.starts_with("instance-"));

  auto audit = test::last_audit(app, s.id);
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->action, "코어 파일로 생성");
  EXPECT_EQ(audit->detail, source.string());

  // The same jar can serve twice because create copies it and leaves the source in place. "서버 1"
  // is in the list by now, so the second server becomes "서버 2" and its folder server_2.
  auto second = create_instance_from_jar(app, source.string());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->instance.name, "서버 2");
  EXPECT_EQ(fs::path(second->instance.path).filename(), "server_2");
  EXPECT_NE(second->instance.id, s.id);
  EXPECT_EQ(test::stored_instances().size(), 2u);
}

// A create whose step fails on the disk (the server list, the jar's copy or
// the EULA, the disk full or failing): it says so in Korean with the
// system's reason after it, and takes away the folder it made, so the next
// create gets the first name again.
TEST_F(CreateServer, AFailedCreateSaysWhyAndLeavesNoFolder) {
  // Mounted over the data home before anything is stored there, so that the server list and the
  // server folders both lie on the failing disk.
  test::FuseDisk disk;
  if (!disk.mount(data_home())) GTEST_SKIP() << "no FUSE mount here";
  fs::path source = jar("paper.jar");
  struct Case {
    std::string rule, file;
    int error;
    std::string said;
  };
  // A full disk is told in Korean alone, while EIO also carries the system's own text in brackets.
  // The rename case fails the save at its last step, when instances.json is put in place.
  for (const Case& c : {Case{"fail-write", "instances.json", ENOSPC, "서버 목록을 저장할 수 없어요: 디스크 공간이 부족해요."},
                        Case{"fail-rename", "instances.json", EIO, "서버 목록을 저장할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)"},
                        Case{"fail-write", "server.jar", ENOSPC, "코어 파일을 복사할 수 없어요: 디스크 공간이 부족해요."},
                        Case{"fail-write", "eula.txt", EIO, "EULA 파일을 생성할 수 없어요: 디스크에서 읽거나 쓰지 못했어요. (Input/output error)"}}) {
    SCOPED_TRACE(c.rule + " " + c.file);
    disk.fail(c.rule, c.file, c.error);
    auto created = create_instance_from_jar(app, source.string());
    // Lifted before the checks, so that they read the list and the root from a working disk and
    // the next case meets only its own rule.
    disk.lift(c.rule);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), c.said);
    EXPECT_EQ(test::names_in(*servers_root()), std::vector<std::string>{}) << "no folder of it is left";
    EXPECT_TRUE(load_instances().value().empty());
  }
  // Four creates have failed by now. Had one left its folder or its record behind, this one would
  // not be server_1.
  auto created = create_instance_from_jar(app, source.string());
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(fs::path(created->instance.path).filename(), "server_1");
}

TEST_F(CreateServer, RefusesWhatIsNotAServerJar) {
  fs::create_directories(home() / "folder.jar");
  test::write_file(home() / "notes.jar", "just text");
  test::write_file(home() / "notes.txt", "just text");
  // The first four are refused as no jar file at all: a folder despite its name, a wrong
  // extension, a missing file and a blank path. Only notes.jar gets as far as a look at its
  // content, hence its different message.
  struct Case {
    std::string path, error;
  } cases[] = {
      {(home() / "folder.jar").string(), "jar 파일을 선택해주세요."},
      {(home() / "notes.txt").string(), "jar 파일을 선택해주세요."},
      {(home() / "missing.jar").string(), "jar 파일을 선택해주세요."},
      {"   ", "jar 파일을 선택해주세요."},
      {(home() / "notes.jar").string(),
       "다운로드한 파일이 정상적인 jar가 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요."},
  };
  for (const Case& c : cases) {
    auto made = create_instance_from_jar(app, c.path);
    ASSERT_FALSE(made) << c.path;
    EXPECT_EQ(made.error(), c.error) << c.path;
  }
  EXPECT_TRUE(test::stored_instances().empty());
  EXPECT_TRUE(fs::is_empty(*servers_root()));
}

TEST_F(CreateServer, CoreDecidesThePortAndAMissingVersionNeedsChecking) {
  struct Case {
    std::string file, main_class, version, core, stored_version;
    uint16_t port;
  } cases[] = {
      {"proxy.JAR", "com.velocitypowered.proxy.Velocity", "", "Velocity", "확인 필요", 25577},
      {"bungee-thing.jar", "net.md_5.bungee.Bootstrap", "", "BungeeCord", "확인 필요", 25565},
      {"server-x.jar", "net.minecraft.server.Main", "", "Vanilla", "확인 필요", 25565},
  };
  // The three servers land in one list, and both BungeeCord and Vanilla get 25565: create takes
  // the core's default port even when another server has it. The capital letters in proxy.JAR do
  // not stop it from counting as a jar.
  for (const Case& c : cases) {
    auto made = create_instance_from_jar(app, jar(c.file, c.main_class, c.version).string());
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->instance.core, c.core) << c.file;
    EXPECT_EQ(made->instance.version, c.stored_version) << c.file;
    EXPECT_EQ(made->instance.port, c.port) << c.file;
  }
}

TEST_F(CreateServer, SuggestedNameTakesTheFirstFreeNumber) {
  // Only records are stored, with no folders behind them, so the name must come from the list.
  // With 1 and 3 taken the answer is the gap, 2, and neither the count plus one (3) nor the
  // highest plus one (4).
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    for (const char* name : {"서버 1", "서버 3"}) {
      ServerInstance s;
      s.id = name;
      s.name = name;
      list.push_back(s);
    }
    return {};
  }));
  EXPECT_EQ(suggest_server_name(), "서버 2");
}

TEST_F(CreateServer, FolderClaimsNeverShareAFolder) {
  fs::path root = home() / "root";
  fs::create_directories(root);
  // A plain file blocks a name just as a folder does: "  Paper Test " becomes paper_test, which is
  // taken, so the claim moves on to paper_test_2.
  test::write_file(root / "paper_test", "a file already bears the slug");
  auto first = claim_server_folder(root, "  Paper Test ");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename(), "paper_test_2");
  EXPECT_EQ(claim_server_folder(root, "../x")->filename(), "x");
  EXPECT_EQ(claim_server_folder(root, "서버 2")->filename(), "server_2");
  // Text that leaves nothing usable for a slug falls back to "server".
  EXPECT_EQ(claim_server_folder(root, "한글만")->filename(), "server");

  // Sized before the threads start, so each one writes its own element and no lock is needed.
  std::vector<fs::path> claimed(16);
  {
    // The inner block ends the jthreads, which joins them, before the set below reads the paths.
    // Two equal claims would make the set smaller than 16.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < claimed.size(); ++i)
      threads.emplace_back([&, i] { claimed[i] = *claim_server_folder(root, "same"); });
  }
  EXPECT_EQ(std::set<fs::path>(claimed.begin(), claimed.end()).size(), claimed.size());
}

TEST_F(CreateServer, IdsAreUniqueEvenWithinOneMillisecond) {
  std::set<std::string> ids;
  // The loop makes many ids in the same millisecond, so the time alone cannot tell them apart; the
  // set would drop a repeat and fall short of 1000.
  for (int i = 0; i < 1000; ++i) ids.insert(new_instance_id());
  EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace ov
