// The web panel's tunnel through the whole program: cloudflared fetched
// from the release host (routed to a loopback fake by the test tool), its
// digest checked and recorded, then run for the public address.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/checksums.hpp"
#include "e2e/call_driver.hpp"
#include "support/https_fake.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;

class TunnelEndToEnd : public test::TempHomeTest {};

TEST_F(TunnelEndToEnd, TheFetchedCloudflaredGivesThePublicAddress) {
  // A real program, padded past the smallest size a real cloudflared has.
  std::string program = test::read_file(OV_BINARY_DIR "/fake-cloudflared");
  program.resize(std::max<size_t>(program.size(), 1200 * 1024), '\0');
  fs::create_directories(home());
  test::write_file(home() / "asset", program);
  std::string digest = *file_digest(home() / "asset", DigestKind::Sha256);

  test::HttpsFake fake;
  std::string release = Json{{"assets", {{{"name", "cloudflared-linux-amd64"}, {"digest", "sha256:" + digest}}}}}.dump();
  fake.route("/repos/cloudflare/cloudflared/releases/tags/2024.12.2",
             [release](test::Exchange& e) { e.respond(200, release); });
  fake.route("/cloudflare/cloudflared/releases/download/2024.12.2/cloudflared-linux-amd64",
             [program](test::Exchange& e) { e.respond(200, program); });
  test::write_file(home() / "ca.pem", test::test_pki().ca_pem);

  uint16_t port = test::closed_port();
  auto run = test::call(home() / "run",
                        {test::window("set_web_panel", {{"on", true}, {"port", port}}),
                         test::window("set_web_tunnel", {{"on", true}}), test::window("web_panel_state"),
                         test::window("set_web_tunnel", {{"on", false}})},
                        std::chrono::seconds(60),
                        {{"OSTRIVELKANE_CALL_CONNECT_TO", ":443:127.0.0.1:" + std::to_string(fake.tls_port())},
                         {"OSTRIVELKANE_CALL_CA", (home() / "ca.pem").string()}});
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 4u) << run.err;
  EXPECT_EQ(replies[1]["ok"]["tunnel"], true) << replies[1];
  EXPECT_EQ(replies[1]["ok"]["tunnelAddress"], "https://abc-def.trycloudflare.com");
  EXPECT_EQ(replies[2]["ok"]["tunnelAddress"], "https://abc-def.trycloudflare.com");
  EXPECT_EQ(replies[3]["ok"]["tunnel"], false);

  fs::path kept = app_dir() / "tunnel" / "cloudflared";
  EXPECT_EQ(test::read_file(kept), program);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(test::read_file(app_dir() / "tunnel" / "cloudflared.sha256"), digest + "\n");
  // told the tunnel's own loopback listener, never the LAN port
  std::string argv = test::read_file(app_dir() / "tunnel" / "cloudflared.argv");
  const std::string prefix = "tunnel\n--no-autoupdate\n--url\nhttp://127.0.0.1:";
  ASSERT_TRUE(argv.starts_with(prefix)) << argv;
  std::string told = argv.substr(prefix.size(), argv.size() - prefix.size() - 1);
  EXPECT_TRUE(!told.empty() && told.find_first_not_of("0123456789") == std::string::npos) << told;
  EXPECT_NE(told, std::to_string(port));
}

}  // namespace
}  // namespace ov
