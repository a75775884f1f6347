#pragma once
// The live side of panel servers: a five-second poll of every panel
// server's figures, and one console websocket per server that is not
// "offline", whose lines take the road of local console lines.
#include <stop_token>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::panel {

// The poller: a cycle at once, then one 5 s after each (or on a wake-up).
void watch_panel_consoles(App& app, std::stop_token stop);
// One polling cycle (the poller's body).
void poll_panel_servers_once(App& app);

// Starts the server's console session unless one runs.
void attach_panel_console(App& app, const ServerInstance& server);

// {"args":…,"event":…} written compactly, members in byte order.
std::string panel_socket_message(std::string_view event, const json::Value& args);

// Loopback, private and link-local addresses and home-network names.
bool is_home_network_host(std::string_view host);

// Whether one resolved address may carry a ws:// session's key: every address
// a home name resolves to must pass, or the key would cross the internet bare.
bool is_home_address(std::string_view address);

}  // namespace ov::panel
