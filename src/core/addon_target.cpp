/*
 * Finds a core's add-on folder and loader in a fixed table, and separately tests a text for the
 * shape of a dotted version.
 */
#include "core/addon_target.hpp"

#include <array>
#include <utility>

#include "base/text.hpp"

namespace ov {

Result<AddonTarget> addon_target_for_core(std::string_view core) {
  // The size must follow the rows: a spare slot would hold an empty name and match an empty
  // `core`.
  static constexpr std::array<std::pair<std::string_view, AddonTarget>, 8> kTargets = {{
      {"Paper", {"plugins", "paper"}},
      {"Folia", {"plugins", "paper"}},
      {"Purpur", {"plugins", "paper"}},
      {"Velocity", {"plugins", "velocity"}},
      {"BungeeCord", {"plugins", "bungeecord"}},
      {"Forge", {"mods", "forge"}},
      {"NeoForge", {"mods", "neoforge"}},
      {"Fabric", {"mods", "fabric"}},
  }};
  for (const auto& [name, target] : kTargets)
    if (name == core) return target;
  return fail(std::string(kNoAddonManagement));
}

bool looks_like_version(std::string_view text) {
  std::string trimmed = trim(text);
  if (trimmed.find('.') == std::string::npos) return false;
  // front() needs a character, which the dot test above guarantees. ".5" is refused here, while
  // "1..2" passes the whole check.
  if (trimmed.front() < '0' || trimmed.front() > '9') return false;
  for (char c : trimmed)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

}  // namespace ov
