/*
 * Turns decimal text into a 16-bit port; the server.properties reader puts each candidate value
 * through the same parser.
 */
#include "core/port_text.hpp"

#include <string>

#include "base/text.hpp"

namespace ov {

std::optional<uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value never passes 655359 and a long run of digits cannot wrap
    // back into range.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::optional<uint16_t> properties_text_port(std::string_view text) {
  for (const std::string& raw : split_lines(text)) {
    std::string line = trim(raw);
    size_t eq = line.find('=');
    if (eq == std::string::npos || trim(line.substr(0, eq)) != "server-port") continue;
    // A value that does not parse leaves the search running, so a later server-port line can still
    // answer.
    if (auto port = parse_port(trim(line.substr(eq + 1)))) return port;
  }
  return std::nullopt;
}

}  // namespace ov
