// Duplicating a server: the copy's folder, record and port.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/working_folders.hpp"
#include "power/process_table.hpp"
#include "servers/duplicate.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"
#include "support/working_folder.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Copies a small server tree with duplicate_instance and checks the new folder, the new record and
// the untouched source. The fixture stores three servers whose ports, sort numbers and jar paths
// are picked so that the copy's values can be worked out by hand. Failures are provoked from
// inside the copy through a process-wide step hook, and refusals through the list and the process
// table of the App. Tests that add or change records do so through change_instances, so
// duplicate_instance finds them in the stored list.
class DuplicateServer : public test::TempHomeTest {
 protected:
  App app;
  fs::path lobby;
  void SetUp() override {
    TempHomeTest::SetUp();
    lobby = home() / "games" / "lobby";
    fs::create_directories(lobby / "world");
    fs::create_directories(lobby / ".ostrivelkane-backups");
    test::write_file(lobby / "server.jar", "jar");
    test::write_file(lobby / "world" / "level.dat", "level");
    test::write_file(lobby / ".ostrivelkane-backups" / "old.zip", "backup");
    // Written with CRLF line ends so that the test can tell the copy's rewritten file, which has
    // LF, from the source's, which must stay as it is.
    test::write_file(lobby / "server.properties", "motd=Lobby\r\nserver-port=25565\r\nquery.port=25565\r\n");
    // Ports 25565 to 25567 are taken in a row, and the highest sort number, 7, is not the
    // source's. The order of the calls matters too: a later test reaches other2 as list[2].
    add("lobby", "Lobby", lobby.string(), 25565, (lobby / "server.jar").string(), 3);
    add("other1", "o1", "panel:x", 25566, std::nullopt, 0, "panel-1");
    add("other2", "o2", "/elsewhere", 25567, "/opt/shared/server.jar", 7);
  }
  // Returns void because ASSERT_TRUE can only be used in a function that does.
  void add(const std::string& id, const std::string& name, const std::string& path, uint16_t port,
           std::optional<std::string> jar, uint32_t sort, const std::string& panel = "") {
    ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
      ServerInstance s;
      s.id = id;
      s.name = name;
      s.path = path;
      s.core = "Paper";
      s.port = port;
      s.serverJar = jar;
      s.sortOrder = sort;
      s.panelHost = panel;
      s.jvmArgs = "-Dkeep=1";
      list.push_back(s);
      return {};
    }));
  }
};

TEST_F(DuplicateServer, CopyGetsTheNextFreePortAndItsOwnFolder) {
  auto copy = duplicate_instance(app, "lobby");
  ASSERT_TRUE(copy) << copy.error();
  const ServerInstance& s = copy->instance;
  EXPECT_EQ(s.name, "Lobby 복사본");
  // The source's 25565 and the next two are in use, so the search goes up to 25568.
  EXPECT_EQ(s.port, 25568);
  EXPECT_EQ(s.jvmArgs, "-Dkeep=1");
  // One above the highest in the list (7), not one above the source's 3, so the copy goes last.
  EXPECT_EQ(s.sortOrder, 8u);
  fs::path copied = home() / "games" / "lobby - 복사본";
  EXPECT_EQ(s.path, copied.string());
  // A jar inside the source folder is pointed at the same file in the copy; otherwise the copy
  // would start from the original's jar.
  EXPECT_EQ(*s.serverJar, (copied / "server.jar").string());
  // beside its source, outside the servers root: in place, as the list says
  EXPECT_TRUE(s.linked);
  for (const ServerInstance& stored : test::stored_instances()) {
    if (stored.id == s.id) {
      EXPECT_TRUE(stored.linked);
    }
  }
  EXPECT_EQ(test::read_file(copied / "world" / "level.dat"), "level");
  EXPECT_FALSE(fs::exists(copied / ".ostrivelkane-backups"));
  // Both port keys follow the new port, and the other line is kept.
  EXPECT_EQ(test::read_file(copied / "server.properties"), "motd=Lobby\nserver-port=25568\nquery.port=25568\n");
  EXPECT_EQ(test::read_file(lobby / "server.properties"), "motd=Lobby\r\nserver-port=25565\r\nquery.port=25565\r\n");

  // The first copy now counts as well: its folder name is taken, which gives the " 2", and so is
  // 25568, which gives 25569.
  auto second = duplicate_instance(app, "lobby");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(fs::path(second->instance.path).filename(), "lobby - 복사본 2");
  EXPECT_EQ(second->instance.port, 25569);
  EXPECT_EQ(test::stored_instances().size(), 5u);
}

TEST_F(DuplicateServer, AJarOutsideTheFolderStaysWhereItIs) {
  fs::path elsewhere = home() / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    // The fixture's path for other2 is not in the temporary home, so it is given a real folder to
    // copy. Its jar stays outside that folder, and such a path is kept as it is.
    list[2].path = elsewhere.string();
    return {};
  }));
  auto copy = duplicate_instance(app, "other2");
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(*copy->instance.serverJar, "/opt/shared/server.jar");
}

TEST_F(DuplicateServer, PortSearchEndsAndGoesBelowTheStart) {
  auto ports = [](std::initializer_list<uint16_t> used) {
    std::vector<ServerInstance> list;
    for (uint16_t p : used) {
      ServerInstance s;
      s.port = p;
      list.push_back(s);
    }
    return list;
  };
  // A search from below 1024 begins at 1024, so 80 does not lead to 81.
  EXPECT_EQ(next_free_port(80, ports({80})), 1024);
  EXPECT_EQ(next_free_port(80, ports({80, 1024})), 1025);
  // Nothing lies above 65535, so the search turns and goes down from the start: 65534 here, and
  // 65533 when both top ports are taken.
  EXPECT_EQ(next_free_port(65535, ports({65535})), 65534);
  EXPECT_EQ(next_free_port(65534, ports({65534, 65535})), 65533);
  std::vector<ServerInstance> full;
  // Counted in an unsigned, since a uint16_t would wrap from 65535 to 0 and the loop would not
  // end.
  for (unsigned p = 1024; p <= 65535; ++p) {
    ServerInstance s;
    s.port = static_cast<uint16_t>(p);
    full.push_back(s);
  }
  EXPECT_EQ(next_free_port(25565, full), std::nullopt);
}

// What the copy reads is swapped once its first file is in: a folder of the
// server for a link to a decoy folder, or the files of a folder for FIFOs.
// The copy fails, nothing named like a copy is left nor a working folder,
// and the decoy keeps its files.
TEST_F(DuplicateServer, AFolderSwappedDuringTheCopyFailsItAndLeavesNothing) {
  fs::path decoy = home() / "decoy";
  test::write_file(decoy / "canary.txt", "canary");
  struct Swap {
    const char* what;
    void (*swap)(const fs::path& lobby, const fs::path& decoy);
  };
  const Swap swaps[] = {
      {"a link to a folder outside",
       [](const fs::path& lobby, const fs::path& decoy) {
         // The real folder is moved away and the link takes its name, so a copy that went by path
         // again would walk into the decoy.
         fs::rename(lobby / "world", lobby / "world-moved");
         fs::create_directory_symlink(decoy, lobby / "world");
       }},
      {"FIFOs for files",
       [](const fs::path& lobby, const fs::path&) {
         // A FIFO opened for reading waits for a writer, and none comes here, so a copy that
         // simply opened these would hang. Twenty files make sure some are still to be read after
         // the first.
         for (int i = 0; i < 20; ++i) {
           fs::path file = lobby / "world" / ("r" + std::to_string(i) + ".mca");
           fs::remove(file);
           ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }
       }},
  };
  // Static, so the hook's lambda can use it without a capture and each round can give it another
  // swap.
  static std::function<void()> at_first_file;
  set_working_step_hook([](std::string_view job, int step) {
    if (job == "duplicate" && step == 1 && at_first_file) at_first_file();
  });
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    // remove_all takes away the link the last round left, not what it points to, so the decoy
    // survives the clean-up.
    fs::remove_all(lobby / "world");
    fs::remove_all(lobby / "world-moved");
    for (int i = 0; i < 20; ++i) test::write_file(lobby / "world" / ("r" + std::to_string(i) + ".mca"), "region");
    at_first_file = [&] { swap.swap(lobby, decoy); };
    auto copy = duplicate_instance(app, "lobby");
    // The function refers to this round's swap, so it is emptied before the round ends.
    at_first_file = nullptr;
    // The message is only evaluated when a copy was made after all, so a failed result is not read
    // through.
    EXPECT_FALSE(copy) << copy->instance.path;
    EXPECT_EQ(test::entries_named(home() / "games", "lobby - 복사본"), std::vector<std::string>{});
    EXPECT_EQ(test::entries_named(home() / "games", std::string(kWorkingPrefix)), std::vector<std::string>{});
    EXPECT_EQ(test::entries_named(app_dir() / "working-jobs", ""), std::vector<std::string>{});
    EXPECT_EQ(test::read_file(decoy / "canary.txt"), "canary");
    EXPECT_EQ(test::stored_instances().size(), 3u);
  }
  // The hook belongs to the process, not to this test, and would otherwise be called by later
  // copies.
  set_working_step_hook(nullptr);
}

TEST_F(DuplicateServer, RefusesRunningPanelAndUnknownServers) {
  // An entry in the table is enough for the server to count as running; no process is started.
  app.processes().with([](auto& table) { table["lobby"].server_id = "lobby"; });
  EXPECT_EQ(duplicate_instance(app, "lobby").error(), "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");
  EXPECT_EQ(duplicate_instance(app, "other1").error(), "서버 복제은(는) 아직 패널 서버에서 할 수 없어요.");
  EXPECT_EQ(duplicate_instance(app, "nobody").error(), "서버를 찾을 수 없어요.");
  // The refusal comes before any folder is made.
  EXPECT_FALSE(fs::exists(home() / "games" / "lobby - 복사본"));
  app.processes().with([](auto& table) { table.clear(); });
}

}  // namespace
}  // namespace ov
