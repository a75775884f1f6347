// The web panel's commands from the window: the switches, the remembered
// choices, the accounts, and the start from the setup hook.
#include <gtest/gtest.h>

#include <regex>

#include "app/setup.hpp"
#include "commands/registry.hpp"
#include "web/secrets.hpp"
#include "tools/fake_server_process.hpp"
#include "tunnels/tunnel_fakes.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using test::Client;

// Runs the panel's commands through `window_invoke` and compares the returned text with the stored
// settings and the live server. `window` folds both outcomes into one string, with "error " before
// a failure, so a test can compare either directly; `state` parses the panel's status for single
// fields. Tests that also play a browser use the inherited `port`, which must be set by
// `start_server` or by hand before `sign_in` or `post` can connect.
class WebCommands : public test::WebServerTest {
 protected:
  // Arguments as the window sends them: JSON text.
  std::string window(std::string_view name, std::string_view args) {
    auto r = window_invoke(app, name, nlohmann::json::parse(args));
    return r ? *r : "error " + r.error();
  }
  // An "error " reply is not JSON, so the parse throws and the test fails instead of comparing an
  // empty state.
  nlohmann::json state() { return nlohmann::json::parse(window("web_panel_state", "{}")); }
};

TEST_F(WebCommands, TheSwitchStartsStopsAndRemembersTheServer) {
  EXPECT_EQ(window("set_web_panel", R"({"on":true,"port":1023})"), "error 포트는 1024보다 큰 번호로 골라주세요.");
  EXPECT_FALSE(load_app_settings().value().webPanel);
  EXPECT_EQ(window("set_web_tunnel", R"({"on":true})"), "error 먼저 폰에서 보기를 켜주세요.");
  EXPECT_FALSE(load_app_settings().value().webTunnel);
  // 70000 does not fit in 16 bits, so it fails while the arguments are decoded, with another
  // message than 1023, which decodes and is then refused by the port rule.
  EXPECT_EQ(window("set_web_panel", R"({"on":true,"port":70000})"),
            "error invalid args `port` for command `set_web_panel`: invalid value: integer `70000`, expected u16");

  uint16_t p = test::closed_port();
  nlohmann::json on = nlohmann::json::parse(window("set_web_panel", R"({"on":true,"port":)" + std::to_string(p) + "}"));
  EXPECT_EQ(on["on"], true);
  EXPECT_EQ(on["port"], p);
  // The host depends on the machine, so only its dotted form is checked; the port must match
  // exactly.
  EXPECT_TRUE(std::regex_match(on["address"].get<std::string>(),
                               std::regex(R"(http://\d+\.\d+\.\d+\.\d+:)" + std::to_string(p) + "/")));
  EXPECT_EQ(on["key"], "");
  EXPECT_EQ(Client(p).connected(), true);
  add_accounts({{"root", "admin password", "관리자", {}}});
  // The command started this server, not `start_server`, so the fixture's port is still 0 and
  // `sign_in` would connect to the wrong place.
  port = p;
  std::string session = sign_in("root", "admin password");
  EXPECT_EQ(state()["viewers"], 0) << "signed in, and no page looking yet";
  {
    // a page looks by polling its events
    Client page(p);
    page.send(test::request_text("GET", "/api-events?after=1000000", "", session, false));
    // The server counts the viewer some time after the request is sent, hence the wait. `page`
    // must stay open meanwhile, so it lives in this block.
    EXPECT_TRUE(wait_until([&] { return state()["viewers"] == 1; }));
  }

  test::place_program(app_dir() / "tunnel" / "cloudflared", test::kServingCloudflared);
  nlohmann::json outside = nlohmann::json::parse(window("set_web_tunnel", R"({"on":true})"));
  EXPECT_EQ(outside["wantOutside"], true);
  EXPECT_EQ(outside["tunnel"], true);

  nlohmann::json restarted = nlohmann::json::parse(window("set_web_panel", R"({"on":true,"port":)" + std::to_string(p) + "}"));
  EXPECT_EQ(restarted["viewers"], 0) << "switching on again ends every session";
  // `wantOutside` is the remembered choice and `tunnel` is whether one runs now, so the two can
  // differ after a restart.
  EXPECT_EQ(restarted["wantOutside"], true);
  EXPECT_EQ(restarted["tunnel"], false) << "switching on again never restarts the tunnel";

  // Port 80 is accepted and remembered here although 1023 was refused above: the lower limit holds
  // for switching on, not for switching off.
  nlohmann::json off = nlohmann::json::parse(window("set_web_panel", R"({"on":false,"port":80})"));
  EXPECT_EQ(off, (nlohmann::json{{"on", false}, {"port", 80}, {"key", ""}, {"address", ""}, {"tunnel", false},
                                 {"tunnelAddress", ""}, {"wantOutside", true}, {"accounts", 1}, {"viewers", 0},
                                 {"direct", false}}));
  EXPECT_FALSE(Client(p).connected());
  AppSettings stored = load_app_settings().value();
  EXPECT_FALSE(stored.webPanel);
  EXPECT_EQ(stored.webPanelPort, 80);
  // Unlike the tunnel, this choice can be changed while the panel is off.
  EXPECT_EQ(nlohmann::json::parse(window("set_web_direct", R"({"on":true})"))["direct"], true);
  EXPECT_TRUE(load_app_settings().value().webDirect);
}

TEST_F(WebCommands, AFailedStartChangesNoSetting) {
  start_server();
  // A second App shares the settings but not the running server, so its attempt meets a port that
  // is already taken.
  App other;
  auto r = window_invoke(other, "set_web_panel", nlohmann::json::parse(R"({"on":true,"port":)" + std::to_string(port) + "}"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::to_string(port) + " 포트로 웹 화면을 열 수 없어요: Address already in use");
  EXPECT_FALSE(load_app_settings().value().webPanel);
}

TEST_F(WebCommands, AccountsAreCheckedInTheOrderOfTheirFields) {
  struct Case {
    std::string args, reply;
  } cases[] = {
      {R"({"name":"  ","password":"","role":"직원","servers":[]})", "error 계정 이름을 입력해주세요."},
      {R"({"name":"kim","password":"","role":"관리자 ","servers":[]})", "error 권한은 관리자 또는 매니저예요."},
      {R"({"name":"kim","password":"  ","role":"매니저","servers":[]})", "error 새 계정에는 비밀번호가 필요해요."},
      {R"({"name":"kim","password":"    abc     ","role":"매니저","servers":[]})",
       "error 비밀번호는 8자 이상으로 정해주세요."},
      {R"({"name":"kim","password":"비밀번호칠자요","role":"매니저","servers":[]})",
       "error 비밀번호는 8자 이상으로 정해주세요."},
      {R"({"name":" kim ","password":"비밀번호여덟자요","role":"매니저","servers":["A","B"]})", "null"},
      {R"({"name":"kim","password":"","role":"매니저","servers":["B"]})", "null"},
      {R"({"name":"root","password":"admin password","role":"관리자","servers":["A"]})", "null"},
  };
  // The cases run in order against one store: the seventh changes the kim that the sixth created,
  // replacing servers A and B with B alone. Length is counted in characters without the outer
  // spaces, so "    abc     " counts as 3, and seven Korean letters are too short although they
  // take 21 bytes.
  for (const auto& c : cases) EXPECT_EQ(window("save_web_account", c.args), c.reply) << c.args;
  // The name was stored without its outer spaces, and the administrator's list is empty although
  // "A" was sent with it.
  EXPECT_EQ(window("list_web_accounts", "{}"),
            R"([{"name":"kim","role":"매니저","servers":["B"]},{"name":"root","role":"관리자","servers":[]}])");
  AppSettings stored = load_app_settings().value();
  EXPECT_TRUE(web::password_matches(stored.webAccounts[0].hash, "비밀번호여덟자요")) << "an empty password keeps it";
  // Deleting a name that matches no account still answers null, so the count below is what shows
  // that kim stayed.
  EXPECT_EQ(window("delete_web_account", R"({"name":" kim"})"), "null");
  EXPECT_EQ(load_app_settings().value().webAccounts.size(), 2u) << "deleting compares names exactly";
  EXPECT_EQ(window("delete_web_account", R"({"name":"kim"})"), "null");
  EXPECT_EQ(window("list_web_accounts", "{}"), R"([{"name":"root","role":"관리자","servers":[]}])");
}

TEST_F(WebCommands, TheLastAdministratorCanNeitherGoNorBecomeAManager) {
  const std::string refused =
      "error 마지막 관리자 계정은 지우거나 매니저로 바꿀 수 없어요. 다른 관리자를 먼저 만들어주세요.";
  add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
  const std::string accounts = R"([{"name":"root","role":"관리자","servers":[]},{"name":"mia","role":"매니저","servers":["A"]}])";
  // Deleting and demoting are separate commands that could each remove the last administrator, so
  // both are tried, here from the window and below from a browser.
  EXPECT_EQ(window("delete_web_account", R"({"name":"root"})"), refused);
  EXPECT_EQ(window("save_web_account", R"({"name":"root","password":"","role":"매니저","servers":[]})"), refused);
  EXPECT_EQ(window("list_web_accounts", "{}"), accounts) << "nothing changed";

  // from a browser, the administrator's own session: refused, and still signed in
  start_server();
  std::string admin = sign_in("root", "admin password");
  test::HttpReply reply = post("/api/delete_web_account", {{"name", "root"}}, admin);
  EXPECT_EQ(reply.body, R"({"error":"마지막 관리자 계정은 지우거나 매니저로 바꿀 수 없어요. 다른 관리자를 먼저 만들어주세요."})");
  reply = post("/api/save_web_account", {{"name", "root"}, {"password", ""}, {"role", "매니저"}, {"servers", {"A"}}}, admin);
  EXPECT_NE(reply.body.find("마지막 관리자"), std::string::npos) << reply.body;
  EXPECT_EQ(call("POST", "/whoami", "", admin).status, 200) << "a refused change signs nobody out";
  EXPECT_EQ(window("list_web_accounts", "{}"), accounts);

  // with a second administrator either may go, and a manager always may
  EXPECT_EQ(window("save_web_account", R"({"name":"lee","password":"lee password","role":"관리자","servers":[]})"), "null");
  // With lee stored, root is no longer the last administrator and may be demoted. That makes lee
  // the last one, so the next deletion is refused, while root can go later as a manager.
  EXPECT_EQ(window("save_web_account", R"({"name":"root","password":"","role":"매니저","servers":[]})"), "null");
  EXPECT_EQ(window("delete_web_account", R"({"name":"lee"})"), refused);
  EXPECT_EQ(window("delete_web_account", R"({"name":"mia"})"), "null");
  EXPECT_EQ(window("delete_web_account", R"({"name":"root"})"), "null");
  EXPECT_EQ(window("list_web_accounts", "{}"), R"([{"name":"lee","role":"관리자","servers":[]}])");
}

TEST_F(WebCommands, ALeftoverListWithoutAdministratorsStillChanges) {
  // Writing the accounts straight into the settings bypasses the commands' checks, which is how a
  // list without an administrator comes about here.
  add_accounts({{"mia", "manager password", "매니저", {"A"}}, {"kim", "manager password", "매니저", {}}});
  // No administrator remains after this either, but none is being removed, so the rule does not
  // apply.
  EXPECT_EQ(window("delete_web_account", R"({"name":"kim"})"), "null");
  EXPECT_EQ(window("save_web_account", R"({"name":"root","password":"admin password","role":"관리자","servers":[]})"),
            "null");
}

TEST_F(WebCommands, TheSetupHookStartsTheServerThatWasLeftOn) {
  uint16_t p = test::closed_port();
  // The settings are written directly, so no server runs until `setup_app` reads them.
  ASSERT_TRUE(update_app_settings([&](AppSettings& s) -> Result<> {
    s.webPanel = true;
    s.webPanelPort = p;
    return {};
  }));
  setup_app(app);
  ASSERT_TRUE(web::panel_status(app));
  EXPECT_EQ(web::panel_status(app)->port, p);
  EXPECT_TRUE(app.web_panel_running());

  // It reads the same settings and so tries the port that `app` still holds.
  App second;
  setup_app(second);  // the port is taken: silently off
  EXPECT_FALSE(web::panel_status(second));
}

}  // namespace
}  // namespace ov
