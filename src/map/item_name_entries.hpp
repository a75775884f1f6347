#pragma once
// The entries of a Minecraft language file that name items and blocks.
#include <string>
#include <unordered_map>

#include "json/value.hpp"

namespace ov::map {

// Every entry whose key begins with "item.minecraft." or "block.minecraft."
// and whose value is a text, under its whole key. Anything else is left out.
std::unordered_map<std::string, std::string> item_name_entries(const json::Value& language);

}  // namespace ov::map
