// Browsers reach a server's files only where their account may: the
// reading commands too, so that server.properties and its RCON password do
// not reach managers of other servers.
#include <gtest/gtest.h>

#include "servers/instance_store.hpp"
#include "web/web_testing.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class FilesGate : public test::WebServerTest {};

TEST_F(FilesGate, ManagersReadAndChangeOnlyTheFilesOfTheirServers) {
  std::vector<ServerInstance> servers;
  // Each file holds its own server's id in the password, so a reply shows whose file was read.
  for (const char* id : {"A", "B"}) {
    ServerInstance s;
    s.id = id;
    s.name = id;
    s.path = (home() / id).string();
    fs::create_directories(s.path);
    test::write_file(home() / id / "server.properties", std::string("rcon.password=secret-") + id + "\n");
    servers.push_back(s);
  }
  ASSERT_TRUE(save_instances(servers));
  // The last field lists the servers an account may handle: mia has A. The administrator's list is
  // empty, and B is still readable to that account below.
  add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
  start_server();
  std::string admin = sign_in("root", "admin password");
  std::string manager = sign_in("mia", "manager password");
  // Returns the whole reply body, so the checks compare exact JSON.
  auto body = [&](std::string_view session, std::string_view name, const std::string& args) {
    return call("POST", "/api/" + std::string(name), args, session).body;
  };
  const std::string not_yours = R"({"error":"이 서버를 다룰 권한이 없어요."})";
  // server.properties is neither a picture nor a folder, so some of these commands would refuse it
  // anyway. Expecting the permission message from all five shows that the account is checked
  // first.
  for (std::string_view name : {"read_editable_file", "read_server_file_download", "read_server_image",
                                "read_texture_animation", "browse_server_files"}) {
    SCOPED_TRACE(name);
    std::string args = R"({"id":"B","path":"server.properties"})";
    EXPECT_EQ(body(manager, name, args), not_yours);
    // A request without an id must be refused like one for a foreign server.
    EXPECT_EQ(body(manager, name, R"({"path":"server.properties"})"), not_yours);
  }
  EXPECT_EQ(body(manager, "save_editable_file", R"({"id":"B","path":"server.properties","content":""})"), not_yours);
  EXPECT_EQ(body(manager, "read_editable_file", R"({"id":"A","path":"server.properties"})"),
            R"({"value":"rcon.password=secret-A\n"})");
  EXPECT_EQ(body(admin, "read_editable_file", R"({"id":"B","path":"server.properties"})"),
            R"({"value":"rcon.password=secret-B\n"})");
  EXPECT_EQ(body(manager, "create_server_folder", R"({"id":"A","path":"","name":"world"})"), R"({"value":"world"})");
  // The refused save carried empty content; B's file must still hold its line.
  EXPECT_EQ(test::read_file(home() / "B" / "server.properties"), "rcon.password=secret-B\n");
}

}  // namespace
}  // namespace ov
