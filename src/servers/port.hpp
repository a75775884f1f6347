#pragma once
// A server's game port, read from and written to the configuration file of
// its core: server.properties, velocity.toml, config.yml or pumpkin.toml.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/port_text.hpp"
#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

// The port the server listens on; the record's `port` when no file says.
uint16_t read_server_port(const ServerInstance& server);

// The port a server's card shows: read_server_port as the start and the ping
// read it, the file of a local server read again at most once a second (the
// list is asked for many times a second by the window and browsers).
uint16_t listed_server_port(const ServerInstance& server);

// Writes the port into the file of `core` in the folder.
Result<> write_server_port(const std::filesystem::path& folder, std::string_view core, uint16_t port);

// Replaces the first line whose text (after its indentation) begins with
// `key` + " =" or `key` + ":", or appends `line`; lines end with "\n".
std::string set_config_line(std::string_view text, std::string_view key, std::string_view line);

}  // namespace ov
