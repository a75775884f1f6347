#pragma once
// A game port as text says it: a value, and the one a server.properties
// text names. The place of the text (this computer, a host) is the caller's.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

// 0..65535 in decimal, one leading "+" allowed, nothing else.
std::optional<uint16_t> parse_port(std::string_view text);

// The port of the first `server-port` line of a server.properties text
// that reads as one.
std::optional<uint16_t> properties_text_port(std::string_view text);

}  // namespace ov
