#pragma once
// Browsing Modrinth for mods and plugins that fit one server: its core
// decides the project type and loader asked for, its Minecraft version the
// game versions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/catalog.hpp"

namespace ov::addons {

inline constexpr uint32_t kCatalogPageSize = 20;

// The facet groups of a search (outer list AND, inner lists OR).
std::vector<std::vector<std::string>> catalog_facets(std::string_view core, std::string_view loader,
                                                     const std::vector<std::string>& versions,
                                                     std::string_view environment,
                                                     const std::vector<std::string>& categories);

// Commands.
Result<CatalogPage> search_addon_catalog(std::string id, std::string query, std::optional<uint32_t> page,
                                         std::optional<std::vector<std::string>> categories,
                                         std::optional<std::string> environment,
                                         std::optional<std::vector<std::string>> versions,
                                         std::optional<std::string> loader);

}  // namespace ov::addons
