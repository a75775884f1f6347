#pragma once
// Where files may be downloaded from: HTTPS only, and only from the known
// distributors. Addresses are read by the same URL parser that the HTTP
// client connects with, so the check and the connection see the same host.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// Registrable domains of the distributors, in lower case, in this order:
// Modrinth, PaperMC, PurpurMC, FabricMC, NeoForged, Minecraft Forge, Mojang,
// Minecraft, Adoptium, GitHub, GitHub's user content, Spiget, SpigotMC.
inline constexpr std::array<std::string_view, 13> kDistributorDomains = {
    "modrinth.com",    "papermc.io",      "purpurmc.org", "fabricmc.net",          "neoforged.net",
    "minecraftforge.net", "mojang.com",   "minecraft.net", "adoptium.net",         "github.com",
    "githubusercontent.com", "spiget.org", "spigotmc.org",
};

// The scheme (lower case) and host (as written; empty when there is none) of
// a URL; nothing when the text is not a URL.
struct UrlParts {
  std::string scheme;
  std::string host;
};
std::optional<UrlParts> url_parts(std::string_view url);

// Every address handed to the download routines passes here first.
Result<> check_download_url(std::string_view url);

// Loopback, private and link-local addresses, and the names of the local
// network ("localhost", "*.local", "*.lan", "*.home.arpa"). Brackets around
// an IPv6 address are allowed.
bool is_local_network_host(std::string_view host);

}  // namespace ov
