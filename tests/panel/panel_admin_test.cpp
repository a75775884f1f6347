// The window's panel tools against the loopback panel.
#include <gtest/gtest.h>

#include "commands/registry.hpp"
#include "core/audit_log.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_admin.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using test::FakePanel;
using Json = nlohmann::json;

class PanelAdminTest : public test::TempHomeTest {
 protected:
  // Members are destroyed in reverse order of declaration, so app is gone before the panel it may
  // be talking to.
  FakePanel fake;
  App app;
};

// The rows cover the method, the path, the body and the host's role in turn, and each must fail on
// this side: the empty log afterwards shows that no request went out. The method is matched
// without trimming, so " GET" is refused, while lower-case "post" and "get" pass further down.
TEST_F(PanelAdminTest, PassThroughChecksBeforeItSends) {
  fake.register_server();
  struct Case {
    std::string method, path;
    std::optional<std::string> body;
    std::string error;
  } refused[] = {
      {"HEAD", "/api/client/account", std::nullopt, "그런 요청은 보낼 수 없어요."},
      {" GET", "/api/client/account", std::nullopt, "그런 요청은 보낼 수 없어요."},
      {"GET", "/api/client/../x", std::nullopt, "패널 API 경로가 아니에요."},
      {"GET", "/api/client/a b", std::nullopt, "패널 API 경로가 아니에요."},
      {"GET", "/other", std::nullopt, "패널 API 경로가 아니에요."},
      {"POST", "/api/client/account", "{", "보낼 값이 JSON이 아니에요."},
      {"GET", "/api/application/users", std::nullopt,
       "사용자로 등록한 패널이에요. 서버를 만들려면 관리자로 다시 등록해주세요."},
  };
  for (const Case& c : refused)
    EXPECT_EQ(panel_call("p1", c.method, c.path, c.body).error(), c.error) << c.method << " " << c.path;
  // Three things are wrong here: the host is unregistered, the path is no API path and the body is
  // broken JSON. The body's message wins, so that check runs before the other two.
  EXPECT_EQ(panel_call("nobody", "GET", "/x", "{").error(), "보낼 값이 JSON이 아니에요.");
  EXPECT_TRUE(fake.log().empty());

  // Two spaces are not JSON either, yet a blank body counts as no body: it skips the check and
  // reaches the panel as an empty string.
  EXPECT_EQ(*panel_call("p1", "post", "/api/client/servers/wings/abc123/command", "  "), "null");
  auto sent = fake.requests_to("/api/client/servers/wings/abc123/command");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"], "");
  auto account = panel_call("p1", "get", "/api/client/account", std::nullopt);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(Json::parse(*account)["attributes"]["username"], "mira");

  EXPECT_EQ(web_invoke(app, "panel_call", {{"hostId", "p1"}, {"method", "GET"}, {"path", "/api/client/account"}}).error(),
            "웹에서는 할 수 없는 일이에요.");
  EXPECT_EQ(web_invoke(app, "sync_panel_servers", Json::object()).error(), "웹에서는 할 수 없는 일이에요.");
}

TEST_F(PanelAdminTest, PassThroughHandsOnTheAnswerInThePanelsOrder) {
  fake.register_server();
  // image labels out of alphabetical order: the screens take the first the panel lists
  std::string startup = R"({"object":"list","meta":{"docker_images":{"Java 21":"j21","Java 17":"j17"}},"data":[]})";
  // The padding around the body must go while the text inside stays byte for byte. Parsing it into
  // Json and dumping it would sort the keys, putting "Java 17" before "Java 21". The second answer
  // is HTML with status 200, so a good status alone does not make a call succeed.
  fake.configure({{"forced",
                   {{"/api/client/servers/wings/abc123/startup", {{"status", 200}, {"body", "  " + startup + "\n"}}},
                    {"/api/client/servers/wings/abc123/activity", {{"status", 200}, {"body", "<html>"}}}}}});
  auto answer = panel_call("p1", "GET", "/api/client/servers/wings/abc123/startup", std::nullopt);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, startup);
  EXPECT_EQ(panel_call("p1", "GET", "/api/client/servers/wings/abc123/activity", std::nullopt).error(),
            "패널이 준 답이 JSON이 아니에요. 주소가 패널 것인지 확인해주세요.");
}

TEST_F(PanelAdminTest, EveryPanelToolIsTheWindowsAloneAndTheWebRoadSendsNothing) {
  std::string id = fake.register_server();
  // Filled in completely, so that a missing field cannot be what gets panel_create_server refused.
  Json new_server = {{"name", "Lobby"}, {"owner", 1}, {"egg", 1}, {"dockerImage", "j21"}, {"startup", "java"},
                     {"environment", Json::object()}, {"memoryMib", 1024}, {"diskMib", 1024}, {"cpu", 100},
                     {"allocation", 1}};
  struct Case {
    std::string command;
    Json args;
  } cases[] = {
      {"list_panel_hosts", Json::object()},
      {"save_panel_host", {{"host", {{"id", "p2"}, {"name", "x"}, {"url", fake.url()}, {"role", "user"}}}}},
      {"delete_panel_host", {{"id", "p1"}}},
      {"test_panel_host", {{"url", fake.url()}, {"key", "acct-KEY-5521"}, {"role", "user"}}},
      {"panel_create_options", {{"hostId", "p1"}}},
      {"sync_panel_servers", Json::object()},
      {"panel_unhide", {{"hostId", "p1"}, {"identifier", "abc123"}}},
      {"panel_call", {{"hostId", "p1"}, {"method", "GET"}, {"path", "/api/client/account"}}},
      {"panel_startup", {{"id", id}}},
      {"set_panel_variable", {{"id", id}, {"env", "MINECRAFT_VERSION"}, {"value", "1.21.4"}}},
      {"panel_free_allocations", {{"hostId", "p1"}, {"node", 1}}},
      {"panel_create_server", {{"hostId", "p1"}, {"server", new_server}}},
  };
  // Taken as a baseline rather than assumed to be zero. Reading the log does not add to it, or the
  // second count would be higher by itself.
  size_t before = fake.log().size();
  for (const Case& c : cases)
    EXPECT_EQ(web_invoke(app, c.command, c.args).error(), "웹에서는 할 수 없는 일이에요.") << c.command;
  EXPECT_EQ(fake.log().size(), before) << "nothing reached the panel";
  // An unchanged log cannot show whether delete_panel_host acted, since removing a registration
  // may need no request, so the host itself is looked up.
  EXPECT_TRUE(find_panel_host("p1")) << "the host is still registered";
}

TEST_F(PanelAdminTest, StartupVariablesAreReadAndChanged) {
  std::string id = fake.register_server();
  // Two rows go in and one comes out, because the row without attributes is skipped. The values
  // are turned into text: the number 25565 becomes "25565" and the null server_value an empty
  // string.
  fake.configure({{"startup", {{"abc123", {{"data", {{{"attributes", {{"env_variable", "SERVER_PORT"}, {"default_value", 25565}, {"server_value", nullptr}, {"is_editable", true}}}}, {{"no", 1}}}},
                                           {"meta", {{"startup_command", "java -jar x"}, {"docker_image", "img"}}}}}}}});
  auto startup = panel_startup(id);
  ASSERT_TRUE(startup) << startup.error();
  EXPECT_EQ(startup->command, "java -jar x");
  EXPECT_EQ(startup->dockerImage, "img");
  ASSERT_EQ(startup->variables.size(), 1u);
  EXPECT_EQ(startup->variables[0].defaultValue, "25565");
  EXPECT_EQ(startup->variables[0].value, "");

  ASSERT_TRUE(set_panel_variable(app, id, "MINECRAFT_VERSION", "1.21.4"));
  auto put = fake.requests_to("/api/client/servers/wings/abc123/startup/variable");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0]["method"], "PUT");
  EXPECT_EQ(Json::parse(put[0]["body"].get<std::string>()), Json({{"key", "MINECRAFT_VERSION"}, {"value", "1.21.4"}}));
  auto audit = read_audit_entries().value().back();
  EXPECT_EQ(audit.action, "시작 변수 변경 (패널)");
  EXPECT_EQ(audit.detail, "MINECRAFT_VERSION=1.21.4");
  EXPECT_EQ(audit.category, "설정");

  ServerInstance local;
  local.id = "here";
  local.name = "Here";
  local.path = (data_home() / "srv").string();
  ASSERT_TRUE(test::add_instances({local}));
  EXPECT_EQ(set_panel_variable(app, "here", "A", "b").error(), "패널 서버가 아니에요.");
  EXPECT_EQ(panel_startup("unknown").error(), "패널 서버가 아니에요.");
}

TEST_F(PanelAdminTest, ConnectionTestReportsWhatTheKeysReach) {
  // No host is registered in this test; the address and keys are passed in directly. The row
  // without an identifier is dropped, leaving one server of two.
  fake.configure({{"servers", {{{"identifier", "aaa11111"}, {"name", "Alpha"}}, {{"name", "no identifier"}}}}});
  auto probe = test_panel_host(fake.url(), "acct-KEY-5521", std::nullopt, PanelRole::User, std::nullopt);
  ASSERT_TRUE(probe) << probe.error();
  ASSERT_EQ(probe->servers.size(), 1u);
  EXPECT_EQ(probe->servers[0].identifier, "aaa11111");
  EXPECT_EQ(probe->daemon, "wings");
  EXPECT_EQ(probe->permissions, (std::vector<std::string>{"control.console", "file.read"}));
  EXPECT_EQ(probe->username, "mira");
  EXPECT_TRUE(probe->accountKey);

  // An admin host needs an application key. An account key is optional there, but if given its
  // owner must be a panel administrator, and mira is not.
  EXPECT_EQ(test_panel_host(fake.url(), "acct", std::nullopt, PanelRole::Admin, std::nullopt).error(),
            "Application API 키를 입력해주세요.");
  EXPECT_EQ(test_panel_host(fake.url(), "acct", "app", PanelRole::Admin, std::nullopt).error(),
            "계정 키의 주인(mira)이 패널 관리자가 아니에요. 관리자 계정으로 만든 계정 키를 넣거나 비워두세요.");
  size_t before = fake.log().size();
  // A key of two spaces counts as missing, and "p9" is not registered, so no stored key exists for
  // it. The refusal comes before a request is made, as the unchanged count shows.
  EXPECT_EQ(test_panel_host(fake.url(), "  ", std::nullopt, PanelRole::User, "p9").error(), "계정 API 키를 입력해주세요.");
  EXPECT_EQ(fake.log().size(), before);
}

TEST_F(PanelAdminTest, CreationChoicesAllocationsAndTheNewServer) {
  PanelHost host{"adm", "Admin panel", fake.url(), PanelRole::Admin, {}};
  ASSERT_TRUE(save_panel_host(host, std::nullopt, "app-KEY"));
  // Json keeps object keys sorted, so the fake sends "Java 17" first although "Java 21" is written
  // first here. That is why images[0] is "Java 17" below.
  Json egg = {{"id", 4}, {"name", "Paper"}, {"startup", "java"}, {"docker_images", {{"Java 21", "j21"}, {"Java 17", "j17"}}},
              {"relationships", {{"variables", {{"data", {{{"attributes", {{"env_variable", "V"}, {"default_value", true}}}}}}}}}}};
  fake.configure({{"app_lists", {{"/api/application/users", {{{"id", 3}, {"username", "u"}, {"email", "e"}}}},
                                 {"/api/application/nodes", {{{"id", 1}, {"name", "n1"}}}},
                                 {"/api/application/nests", {{{"id", 2}, {"name", "Minecraft"}}}},
                                 {"/api/application/nests/2/eggs", {egg}},
                                 {"/api/application/nodes/1/allocations",
                                  {{{"id", 5}, {"ip", "1.2.3.4"}, {"port", 25565}, {"assigned", true}},
                                   {{"id", 7}, {"ip", "1.2.3.4"}, {"port", 25566}, {"alias", nullptr}}}}}}});
  auto options = panel_create_options("adm");
  ASSERT_TRUE(options) << options.error();
  // The host was saved without an account key, so there is no account to look up: me stays 0 and
  // the account endpoint is not asked.
  EXPECT_EQ(options->me, 0u);
  EXPECT_TRUE(fake.requests_to("/api/client/account").empty());
  ASSERT_EQ(options->eggs.size(), 1u);
  EXPECT_EQ(options->eggs[0].nest, "Minecraft");
  ASSERT_EQ(options->eggs[0].images.size(), 2u);
  EXPECT_EQ(options->eggs[0].images[0].label, "Java 17");
  EXPECT_EQ(options->eggs[0].variables[0].defaultValue, "true");
  EXPECT_EQ(options->users[0].username, "u");
  EXPECT_EQ(options->nodes[0].name, "n1");

  // Allocation 5 is assigned and drops out. Allocation 7 has no assigned field at all and counts
  // as free, and its null alias becomes an empty string.
  auto free = panel_free_allocations("adm", 1);
  ASSERT_TRUE(free) << free.error();
  ASSERT_EQ(free->size(), 1u);
  EXPECT_EQ((*free)[0].id, 7u);
  EXPECT_EQ((*free)[0].alias, "");

  PanelNewServer server;
  // The outer spaces are cut before sending, so this arrives as "Lobby", and a name of spaces
  // alone is refused as empty.
  server.name = "  Lobby ";
  EXPECT_EQ(*panel_create_server("adm", server), "new12345");
  auto created = fake.requests_to("/api/application/servers");
  EXPECT_EQ(Json::parse(created.back()["body"].get<std::string>())["name"], "Lobby");
  server.name = "   ";
  EXPECT_EQ(panel_create_server("adm", server).error(), "서버 이름을 입력해주세요.");

  fake.register_server();
  EXPECT_EQ(panel_create_options("p1").error(), "사용자로 등록한 패널이에요. 서버를 만들려면 관리자로 다시 등록해주세요.");
  // server still has the blank name here, yet the answer is about the role, so the role is checked
  // before the name.
  EXPECT_EQ(panel_create_server("p1", server).error(), "사용자로 등록한 패널이에요. 서버를 만들려면 관리자로 다시 등록해주세요.");
}

}  // namespace
}  // namespace ov::panel
