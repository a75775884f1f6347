// Panel servers through the window's road of build/ostrivelkane-call,
// against the loopback fake panel: the host registered, its servers synced
// into the list, then a console line, a file and a backup on one of them.
#include <gtest/gtest.h>

#include "e2e/call_driver.hpp"
#include "panel/fake_panel.hpp"

namespace ov {
namespace {

using test::call;
using test::Json;
using test::window;

class PanelRoads : public test::TempHomeTest {
 protected:
  test::FakePanel fake;
  std::filesystem::path dir() const { return home() / "scratch"; }
};

TEST_F(PanelRoads, AHostsServerIsSyncedThenTypedIntoReadAndBackedUp) {
  fake.configure({{"servers", {{{"identifier", "abc12345"}, {"name", "Lobby"}, {"server_owner", true}}}},
                  {"files", {{"/server.properties", "motd=hi\n"}}},
                  {"backups_live", true}});
  auto first = call(dir(), {window("save_panel_host", {{"host", {{"id", "p1"}, {"name", "Test panel"}, {"url", fake.url()},
                                                                 {"role", "user"}, {"hidden", Json::array()}}},
                                                       {"key", "acct-KEY-5521"}, {"app_key", nullptr}}),
                            window("sync_panel_servers"), window("list_instances")});
  auto replies = first.replies();
  ASSERT_EQ(replies.size(), 3u) << first.err;
  EXPECT_EQ(replies[0], (Json{{"ok", nullptr}}));
  // the program's own sync at its start may bring the server in first, once
  // the host is saved: then this one finds it there
  EXPECT_EQ(replies[1]["ok"]["failed"], Json::array());
  EXPECT_EQ(replies[1]["ok"]["removed"], 0);
  EXPECT_LE(replies[1]["ok"]["added"].get<int>(), 1) << replies[1];
  ASSERT_EQ(replies[2]["ok"].size(), 1u) << replies[2];
  Json server = replies[2]["ok"][0];
  EXPECT_EQ(server["path"], "panel:abc12345");
  std::string id = server["id"];

  auto second = call(dir(), {window("send_console_command", {{"id", id}, {"command", "say hi"}}),
                             window("read_editable_file", {{"id", id}, {"path", "server.properties"}}),
                             window("create_backup", {{"id", id}, {"note", "e2e"}}),
                             window("list_backups", {{"id", id}})});
  replies = second.replies();
  ASSERT_EQ(replies.size(), 4u) << second.err;
  EXPECT_EQ(replies[0], (Json{{"ok", nullptr}}));
  EXPECT_EQ(replies[1], (Json{{"ok", "motd=hi\n"}}));
  EXPECT_EQ(replies[2]["ok"]["note"], "e2e · 만드는 중");
  ASSERT_EQ(replies[3]["ok"].size(), 1u) << replies[3];
  EXPECT_EQ(replies[3]["ok"][0]["note"], "e2e");
  auto sent = fake.requests_to("/api/client/servers/wings/abc12345/command");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), (Json{{"command", "say hi"}}));
}

}  // namespace
}  // namespace ov
