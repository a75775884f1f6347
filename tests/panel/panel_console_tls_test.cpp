// The console websocket over TLS: a wss address of the node is reached with
// the certificate checked against the trusted authorities and the name the
// address gives; a node whose certificate is not trusted never sees the token.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "console/console_log.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_console.hpp"
#include "panel/panel_state.hpp"
#include "state/app.hpp"
#include "support/https_fake.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Runs a console session against the TLS port of the fake panel and checks it from both ends: the
// frames the node received and the lines that reached the app's console log. SetUp writes the test
// certificate, key and authority into the temporary home and hands the first two to the fake. Each
// test then points SSL_CERT_FILE at an authority file, present or absent, before it attaches, so
// the handshake is made under that setting. The variable belongs to the whole process, so TearDown
// puts back what SetUp found.
class PanelConsoleTls : public test::TempHomeTest {
 protected:
  test::FakePanel fake;
  App app;
  std::string id;

  void SetUp() override {
    test::TempHomeTest::SetUp();
    id = fake.register_server();
    const test::TestPki& pki = test::test_pki();
    test::write_file(home() / "cert.pem", pki.cert_pem);
    test::write_file(home() / "key.pem", pki.key_pem);
    test::write_file(home() / "ca.pem", pki.ca_pem);
    Json answer = fake.fetch("POST", "/__config",
                             Json{{"tls", {{"cert", (home() / "cert.pem").string()}, {"key", (home() / "key.pem").string()}}},
                                  {"states", {{"abc123", "running"}}},
                                  {"ws_script", {{{"event", "console output"}, {"args", {"over tls\r\n"}}}}}}
                                 .dump());
    ASSERT_TRUE(answer["tls_port"].is_number()) << answer;
    if (const char* before = ::getenv("SSL_CERT_FILE")) saved_cert_file = before;
  }
  void TearDown() override {
    if (saved_cert_file) ::setenv("SSL_CERT_FILE", saved_cert_file->c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");
    // A session may still be running when a test ends, so the workers stop before the base class
    // tears down the home.
    app.panel().stop_and_join();
    test::TempHomeTest::TearDown();
  }

  Json frames() {
    Json out = Json::array();
    for (const auto& entry : fake.log())
      if (entry["method"] == "WS") out.push_back(Json::parse(entry["body"].get<std::string>()));
    return out;
  }
  // Also true for a server that has had no session yet, so it is asked only after
  // attach_panel_console.
  bool session_ended() {
    return !app.panel().sessions.with([&](auto& set) { return set.contains(id); });
  }

  std::optional<std::string> saved_cert_file;
};

TEST_F(PanelConsoleTls, ATrustedNodeIsReachedOverWss) {
  ::setenv("SSL_CERT_FILE", (home() / "ca.pem").c_str(), 1);
  attach_panel_console(app, *find_instance(id));
  bool arrived = false;
  for (int i = 0; i < 200 && !arrived; ++i) {
    auto lines = console::get_console_logs(app, id);
    // The script sends "over tls\r\n"; the log holds the line without its ending.
    arrived = !lines.empty() && lines.back().line == "over tls";
    if (!arrived) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(arrived);
  ASSERT_FALSE(frames().empty());
  EXPECT_EQ(frames()[0].dump(), R"({"args":["tok"],"event":"auth"})");
}

TEST_F(PanelConsoleTls, AnUntrustedNodeNeverGetsTheToken) {
  ::setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
  attach_panel_console(app, *find_instance(id));
  bool ended = false;
  // Up to 400 waits of 25 ms, 10 s, twice what the trusted case gets.
  for (int i = 0; i < 400 && !ended; ++i) {
    ended = session_ended();
    if (!ended) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(ended) << "the session gives up on the handshake";
  EXPECT_TRUE(frames().empty()) << frames();
  EXPECT_TRUE(console::get_console_logs(app, id).empty());
}

}  // namespace
}  // namespace ov::panel
