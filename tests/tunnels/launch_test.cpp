// The start-up hook opens the tunnel and the playit agent that were left
// on; the exit steps end both with everything they started.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "commands/registry.hpp"
#include "core/settings_store.hpp"
#include "tools/fake_server_process.hpp"
#include "tunnels/playit_agent.hpp"
#include "tunnels/quick_tunnel.hpp"
#include "tunnels/tunnel_fakes.hpp"
#include "web/server.hpp"

namespace ov {
namespace {

// Leaves a web panel with its tunnel and a linked playit agent switched on, then checks that one
// start-up brings both up and one exit ends them. The order matters: settings, programs and key go
// to disk first, then setup_app acts on them, then the checks poll until the children have
// reported. The process ids read while both run are what the exit is judged by at the end.
class TunnelLaunch : public test::TempHomeTest {};

TEST_F(TunnelLaunch, TheLaunchStartsWhatWasLeftOnAndTheExitEndsIt) {
  uint16_t port = test::closed_port();
  ASSERT_TRUE(update_app_settings([&](AppSettings& s) -> Result<> {
    s.webPanel = true;
    s.webPanelPort = port;
    s.webTunnel = true;
    return {};
  }));
  test::place_program(app_dir() / "tunnel" / "cloudflared", test::kServingCloudflared);
  test::place_program(app_dir() / "playit" / "playitd-1.0.10", test::fake_playit_agent());
  test::write_file(app_dir() / "playit" / "playit.toml", "secret_key = \"k3y_ABC\"\n");

  App app;
  setup_app(app);
  // Read before shutdown_app, because the last two checks ask for these groups by number.
  pid_t cloudflared = test::fake_pid(app_dir() / "tunnel");
  pid_t agent = test::fake_pid(app_dir() / "playit");
  std::optional<std::string> address;
  for (int i = 0; i < 250 && !(address = tunnel::running_address(app)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(address, "https://abc-def.trycloudflare.com");
  ASSERT_TRUE(web::panel_status(app));
  EXPECT_EQ(web::panel_status(app)->port, port);
  // The last argument must carry tunnel_port, not the panel's own port.
  EXPECT_TRUE(test::read_file(app_dir() / "tunnel" / "argv")
                  .ends_with("http://127.0.0.1:" + std::to_string(web::panel_status(app)->tunnel_port) + "\n"));
  bool running = false;
  for (int i = 0; i < 250 && !(running = playit::playit_agent_running(app)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(running);

  shutdown_app(app);
  EXPECT_FALSE(tunnel::running_address(app));
  EXPECT_FALSE(playit::playit_agent_running(app));
  EXPECT_FALSE(platform::process_group_alive(cloudflared));
  EXPECT_FALSE(platform::process_group_alive(agent));
}

}  // namespace
}  // namespace ov
