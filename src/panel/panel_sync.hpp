#pragma once
// Keeps the server list in step with what each registered panel lists:
// new servers come in (detected), gone ones leave, names follow the panel.
#include <stop_token>
#include <string>

#include "panel/panel_api.hpp"
#include "records/instance.hpp"
#include "records/panel.hpp"

namespace ov {
class App;
}

namespace ov::panel {

// The Client API's server list, 100 a page, at most 20 pages.
struct ClientListing {
  std::vector<PanelServer> servers;
  bool cut = false;  // the panel had more pages than are read
};
Result<ClientListing> list_client_servers(const Api& api, std::string_view extra_query);

// One pass over every registered panel; never fails. One pass runs at a
// time: a second caller waits for the first, then runs its own.
PanelSync run_panel_sync(App& app);

// Whether a panel server's core or version is still to be found.
bool version_needs_check(const ServerInstance& server);

// Drops servers whose SSH host or panel is gone, syncs, sleeps 300 s.
void sync_panel_servers_loop(App& app, std::stop_token stop);

// Commands.
Result<PanelSync> sync_panel_servers(App& app);
Result<PanelSync> panel_unhide(App& app, std::string host_id, std::string identifier);

}  // namespace ov::panel
