/*
 * Filters a parsed language file down to its item and block names in one pass. Anything but an
 * object gives an empty map, not an error.
 */
#include "map/item_name_entries.hpp"

#include <nlohmann/json.hpp>

namespace ov::map {

std::unordered_map<std::string, std::string> item_name_entries(const json::Value& language) {
  std::unordered_map<std::string, std::string> entries;
  if (!language.is_object()) return entries;
  for (const auto& [key, value] : language.items()) {
    if (!value.is_string()) continue;
    if (key.starts_with("item.minecraft.") || key.starts_with("block.minecraft."))
      entries.emplace(key, value.get<std::string>());
  }
  return entries;
}

}  // namespace ov::map
