/*
 * Searches Modrinth for add-ons that suit one server and turns the reply into a page of hits. The
 * server's core and version supply the filters the caller leaves out, and catalog_facets shapes
 * them all into groups. The request and the reading of its reply then run on a network worker,
 * whose result is handed back as the search's own.
 */
#include "addons/addon_catalog.hpp"

#include <nlohmann/json.hpp>

#include "addons/modrinth_client.hpp"
#include "base/text.hpp"
#include "core/addon_target.hpp"
#include "core/http_client.hpp"
#include "core/workers.hpp"
#include "records/reply_fields.hpp"
#include "servers/instance_store.hpp"

namespace ov::addons {
namespace {

constexpr uint64_t kSearchWaitSecs = 20;

// The first character after trimming must be a digit, but the whole entry is tested for visible
// ASCII: "1.20.1" passes, while "latest" and " 1.20.1" with its leading space don't.
bool looks_like_game_version(std::string_view entry) {
  std::string trimmed = trim(entry);
  if (trimmed.empty() || trimmed[0] < '0' || trimmed[0] > '9') return false;
  return std::all_of(entry.begin(), entry.end(), [](char c) { return c >= 33 && c <= 126; });
}

// Two types in one group mean that either will do. A core in neither list, such as Fabric,
// searches mods only.
std::vector<std::string> project_type_group(std::string_view core) {
  static constexpr std::string_view kPluginCores[] = {"Paper", "Folia", "Purpur", "Spigot", "Bukkit"};
  static constexpr std::string_view kHybridCores[] = {"Mohist", "Banner", "Magma", "Ketting", "Arclight",
                                                      "CatServer", "Cardboard"};
  if (std::find(std::begin(kPluginCores), std::end(kPluginCores), core) != std::end(kPluginCores))
    return {"project_type:plugin"};
  if (std::find(std::begin(kHybridCores), std::end(kHybridCores), core) != std::end(kHybridCores))
    return {"project_type:mod", "project_type:plugin"};
  return {"project_type:mod"};
}

}  // namespace

// Modrinth needs a match in every group, and any one entry of a group is enough. Quilt with
// version "1.20.1" and environment "server" gives project_type:mod, categories:quilt,
// versions:1.20.1, and a last group of server_side:required or server_side:optional.
std::vector<std::vector<std::string>> catalog_facets(std::string_view core, std::string_view loader,
                                                     const std::vector<std::string>& versions,
                                                     std::string_view environment,
                                                     const std::vector<std::string>& categories) {
  std::vector<std::vector<std::string>> groups = {project_type_group(core)};
  std::string asked = trim(loader);
  // A loader the caller names wins over the core's own, and "all" adds no loader group at all.
  // Only an empty one falls back to the core.
  if (!asked.empty()) {
    if (asked != "all") groups.push_back({"categories:" + asked});
  } else if (core == "Quilt") {
    groups.push_back({"categories:quilt"});
  } else if (auto target = addon_target_for_core(core)) {
    groups.push_back({"categories:" + std::string(target->loader)});
  }
  std::vector<std::string> version_group;
  for (const std::string& v : versions)
    if (looks_like_game_version(v)) version_group.push_back("versions:" + v);
  // When no entry looks like a version the group is left out, and the search spans all versions.
  if (!version_group.empty()) groups.push_back(std::move(version_group));
  if (!environment.empty())
    groups.push_back({std::string(environment) + "_side:required", std::string(environment) + "_side:optional"});
  if (!categories.empty()) {
    // One group for all categories, so a hit needs only one of them.
    std::vector<std::string> group;
    for (const std::string& c : categories) group.push_back("categories:" + c);
    groups.push_back(std::move(group));
  }
  return groups;
}

Result<CatalogPage> search_addon_catalog(std::string id, std::string query, std::optional<uint32_t> page,
                                         std::optional<std::vector<std::string>> categories,
                                         std::optional<std::string> environment,
                                         std::optional<std::vector<std::string>> versions,
                                         std::optional<std::string> loader) {
  std::string trimmed = trim(query);
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  uint32_t page_number = page.value_or(0);
  // Leaving versions out means the server's own version, while an empty list given on purpose
  // means no version filter.
  auto facets = catalog_facets(server->core, loader.value_or(""),
                               versions.value_or(std::vector<std::string>{server->version}),
                               environment.value_or(""), categories.value_or(std::vector<std::string>{}));
  return run_on_network_worker([&]() -> Result<CatalogPage> {
    auto client = http::http_client_with_timeout(kSearchWaitSecs);
    if (!client) return fail(client.error());
    // Pages count from 0, so page 2 skips two full pages. The product is widened to 64 bits first,
    // since a large page number would wrap in 32.
    std::string path = "/v2/search?query=" + url_segment(trimmed) + "&limit=" + std::to_string(kCatalogPageSize) +
                       "&offset=" + std::to_string(uint64_t(kCatalogPageSize) * page_number) +
                       "&facets=" + url_segment(json::Value(facets).dump()) + "&index=downloads";
    auto reply = modrinth_get(*client, path, "Modrinth 검색에 실패했어요: ");
    if (!reply) return fail(reply.error());
    CatalogPage result;
    result.page = page_number;
    const json::Value* hits = reply->is_object() ? reply::find(*reply, "hits") : nullptr;
    // A reply without a list of hits gives an empty page, not a failure.
    if (!hits || !hits->is_array()) return result;
    // A hit that can't be mapped is skipped and the rest of the page is kept.
    for (const json::Value& hit : *hits)
      if (auto mapped = modrinth_catalog_hit(hit)) result.hits.push_back(std::move(*mapped));
    // a page that came back full has another after it, whatever was dropped
    result.hasMore = hits->size() >= kCatalogPageSize;
    return result;
  });
}

}  // namespace ov::addons
