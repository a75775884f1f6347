#pragma once
// The panel's server, egg and marketplace rows read into records, and the
// body that creates a server through the Application API.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/value.hpp"
#include "panel/panel_api.hpp"
#include "records/panel.hpp"

namespace ov::panel {

// A row of the Client API's server list; nothing without an identifier.
std::optional<PanelServer> parse_panel_server(const json::Value& row);
// The attributes of a row of the Application API's server list.
std::optional<PanelServer> parse_panel_app_server(const json::Value& attributes);
PanelEgg parse_panel_eggs(std::string_view nest, const json::Value& attributes);
json::Value create_panel_server(const PanelNewServer& server);

// The server's marketplace records; any failure reads as none.
std::vector<MarketInstall> marketplace_installed(const Api& api, std::string_view identifier);
Result<> send_market_install(const Api& api, std::string_view identifier, const MarketInstall& install);
Result<> remove_market_install(const Api& api, std::string_view identifier, const MarketInstall& install);

}  // namespace ov::panel
