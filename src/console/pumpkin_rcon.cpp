// Pumpkin keeps its RCON settings in pumpkin.toml; only reading is needed, so
// a full TOML parser is fine here (the layout-keeping editor lives elsewhere).
#define TOML_EXCEPTIONS 0  // a bad file is an answer, not an error
#include <toml++/toml.h>

#include "base/text.hpp"
#include "console/rcon.hpp"
#include "core/whole_file.hpp"
#include "servers/port.hpp"

namespace ov::console {

std::optional<RconSettings> parse_pumpkin_rcon(std::string_view text) {
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) return std::nullopt;
  const toml::table& root = parsed.table();
  if (root.at_path("networking.rcon.enabled").value<bool>() != true) return std::nullopt;
  RconSettings settings;
  if (auto address = root.at_path("networking.rcon.address").value<std::string>()) {
    std::string_view value = *address;
    if (size_t colon = value.rfind(':'); colon != std::string_view::npos) value.remove_prefix(colon + 1);
    else value = {};
    if (auto port = parse_port(trim(value))) settings.port = *port;
  }
  settings.password = root.at_path("networking.rcon.password").value_or(std::string());
  return settings;
}

std::optional<RconSettings> pumpkin_rcon_settings(const std::filesystem::path& folder) {
  auto text = read_utf8_file(folder / "pumpkin.toml");
  if (!text) return std::nullopt;
  return parse_pumpkin_rcon(*text);
}

std::optional<RconSettings> read_rcon_settings(const ServerInstance& server) {
  const std::filesystem::path folder = server.path;
  if (server.core == "Pumpkin") return pumpkin_rcon_settings(folder);
  return read_rcon_properties(folder / "server.properties");
}

}  // namespace ov::console
