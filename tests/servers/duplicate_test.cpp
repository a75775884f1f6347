// Duplicating a server: the copy's folder, record and port.
#include <gtest/gtest.h>

#include "power/process_table.hpp"
#include "servers/duplicate.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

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
    test::write_file(lobby / "server.properties", "motd=Lobby\r\nserver-port=25565\r\nquery.port=25565\r\n");
    add("lobby", "Lobby", lobby.string(), 25565, (lobby / "server.jar").string(), 3);
    add("other1", "o1", "panel:x", 25566, std::nullopt, 0, "panel-1");
    add("other2", "o2", "/elsewhere", 25567, "/opt/shared/server.jar", 7);
  }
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
  EXPECT_EQ(s.port, 25568);
  EXPECT_EQ(s.jvmArgs, "-Dkeep=1");
  EXPECT_EQ(s.sortOrder, 8u);
  fs::path copied = home() / "games" / "lobby - 복사본";
  EXPECT_EQ(s.path, copied.string());
  EXPECT_EQ(*s.serverJar, (copied / "server.jar").string());
  EXPECT_EQ(test::read_file(copied / "world" / "level.dat"), "level");
  EXPECT_FALSE(fs::exists(copied / ".ostrivelkane-backups"));
  EXPECT_EQ(test::read_file(copied / "server.properties"), "motd=Lobby\nserver-port=25568\nquery.port=25568\n");
  EXPECT_EQ(test::read_file(lobby / "server.properties"), "motd=Lobby\r\nserver-port=25565\r\nquery.port=25565\r\n");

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
  EXPECT_EQ(next_free_port(80, ports({80})), 1024);
  EXPECT_EQ(next_free_port(80, ports({80, 1024})), 1025);
  EXPECT_EQ(next_free_port(65535, ports({65535})), 65534);
  EXPECT_EQ(next_free_port(65534, ports({65534, 65535})), 65533);
  std::vector<ServerInstance> full;
  for (unsigned p = 1024; p <= 65535; ++p) {
    ServerInstance s;
    s.port = static_cast<uint16_t>(p);
    full.push_back(s);
  }
  EXPECT_EQ(next_free_port(25565, full), std::nullopt);
}

TEST_F(DuplicateServer, RefusesRunningPanelAndUnknownServers) {
  app.processes().with([](auto& table) { table["lobby"].server_id = "lobby"; });
  EXPECT_EQ(duplicate_instance(app, "lobby").error(), "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");
  EXPECT_EQ(duplicate_instance(app, "other1").error(), "서버 복제은(는) 아직 패널 서버에서 할 수 없어요.");
  EXPECT_EQ(duplicate_instance(app, "nobody").error(), "서버를 찾을 수 없어요.");
  EXPECT_FALSE(fs::exists(home() / "games" / "lobby - 복사본"));
  app.processes().with([](auto& table) { table.clear(); });
}

}  // namespace
}  // namespace ov
