// The whole program's web panel, started as a desktop session starts it (a
// soft limit of 1,024 descriptors), taking a browser's files the way the web
// page sends them: a 40 MB modpack streamed to /upload and then previewed by
// its reference; a name of nothing but removed characters; and a manager's
// list of removed servers, which holds only its own.
#include <gtest/gtest.h>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "power/local_servers.hpp"
#include "servers/trash.hpp"
#include "support/descriptors.hpp"
#include "support/tiny_zip.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::Json;
using test::window;

class WebFiles : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    backend.emplace(test::desktop_descriptor_limit());
    port = test::free_game_port();
    for (auto [name, role, servers] : {std::tuple{"root", "관리자", Json::array()}, {"mia", "매니저", Json::array({"A"})}})
      ASSERT_TRUE(backend->run(window("save_web_account", {{"name", name}, {"password", std::string(name) + " password"},
                                                           {"role", role}, {"servers", servers}}))
                      .contains("ok"))
          << backend->errors();
    ASSERT_TRUE(backend->run(window("set_web_panel", {{"on", true}, {"port", port}})).contains("ok")) << backend->errors();
  }
  void TearDown() override {
    backend.reset();
    TempHomeTest::TearDown();
  }

  HttpReply send(const std::string& request) {
    test::Client client(port);
    client.send(request);
    return client.read_reply(60s);
  }
  std::string sign_in(std::string_view name) {
    HttpReply reply = send(test::request_text(
        "POST", "/login", Json{{"name", name}, {"password", std::string(name) + " password"}}.dump()));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("session", "");
  }
  // What the web bridge's uploadFile sends.
  HttpReply upload(std::string_view query, const std::string& bytes, std::string_view session) {
    return send(test::request_text("POST", "/upload" + std::string(query), bytes, session, true,
                                   "Content-Type: application/octet-stream\r\n"));
  }
  Json command(std::string_view name, const Json& args, std::string_view session) {
    return send(test::request_text("POST", "/api/" + std::string(name), args.dump(), session)).json();
  }

  std::optional<test::LiveCall> backend;
  uint16_t port = 0;
};

TEST_F(WebFiles, A40MBModpackSentAsTheModpackSheetSendsItIsPreviewed) {
  const std::string index = R"({"formatVersion":1,"game":"minecraft","versionId":"1.0","name":"pack",)"
                            R"("files":[{"path":"mods/lithium.jar","env":{"client":"required","server":"required"},)"
                            R"("downloads":["https://cdn.modrinth.com/data/a/lithium.jar"],"fileSize":10}],)"
                            R"("dependencies":{"minecraft":"1.21.4"}})";
  std::string textures(40'000'000, '\0');
  for (size_t i = 0; i < textures.size(); ++i) textures[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string pack = test::zip_of({{"modrinth.index.json", index}, {"overrides/config/textures.bin", textures}});
  std::string session = sign_in("mia");
  HttpReply uploaded = upload("?name=pack.mrpack", pack, session);
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  std::string reference = uploaded.json().value("value", "");
  EXPECT_EQ(command("preview_mrpack", {{"path", reference}}, session).dump(),
            R"({"value":[{"compatibility":"서버용","downloadCount":1,"path":"mods/lithium.jar"}]})");
}

TEST_F(WebFiles, AManagersRemovedServersHoldNothingOfAnotherAndANameOfRemovedCharactersIsNo500) {
  std::vector<TrashEntry> trashed;
  for (const char* id : {"A", "B"}) {
    ServerInstance s;
    s.id = id;
    s.name = std::string("server ") + id;
    s.path = (home() / id).string();
    s.jvmArgs = std::string("-Dsecret.of=") + id;
    trashed.push_back({id, s.name, s.path, (home() / "trash" / id).string(), 100, s});
  }
  ASSERT_TRUE(save_instance_trash(trashed));
  std::string manager = sign_in("mia");
  Json listed = command("list_trash_instances", Json::object(), manager);
  ASSERT_EQ(listed["value"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["value"][0]["id"], "A");
  EXPECT_FALSE(listed.dump().contains("secret.of=B"));
  EXPECT_EQ(command("list_trash_instances", Json::object(), sign_in("root"))["value"].size(), 2u);

  for (std::string query : {"?name=***", "?name=%00", "?name=%2A%3F"}) {
    HttpReply reply = upload(query, "bytes", manager);
    EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
    EXPECT_TRUE(reply.json().value("value", "").ends_with("/upload")) << query << " " << reply.body;
  }
}

}  // namespace
}  // namespace ov
