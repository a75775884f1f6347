#pragma once
// Which Minecraft versions a core can really produce, asked of its publisher
// on every call; and the NeoForge build list the other core areas share.
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace ov::cores {

// Builds whose text holds "SNAPSHOT" (upper case exactly).
bool is_snapshot_build(std::string_view version);

// Every NeoForge build the Maven repository lists, in its order.
Result<std::vector<std::string>> fetch_neoforge_builds(const http::Client& client);

// One request per call (none for Velocity and BungeeCord); an unknown name
// is asked as Vanilla.
Result<std::vector<std::string>> fetch_core_versions(std::string_view core);

// Command.
Result<std::vector<std::string>> list_core_versions(std::string core);

}  // namespace ov::cores
