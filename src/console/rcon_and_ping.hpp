#pragma once
// The command bodies of RCON and the server-list ping.
#include <string>

#include "core/result.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::console {

// One command over RCON to a local server (also one this application did
// not start); the answer unchanged. The audit entry never holds the text.
Result<std::string> send_rcon_command(App& app, std::string id, std::string command);
Result<RconStatus> get_rcon_status(App& app, std::string id);

// The player counts of a server this application runs.
Result<PingSnapshot> get_server_ping(App& app, std::string id);

}  // namespace ov::console
