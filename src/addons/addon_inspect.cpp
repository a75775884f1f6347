/*
 * Answers three questions about a server's add-ons: what is installed and clashing, how each looks
 * as a card, and which updates fit. The commands resolve the id, take the list of a remote server
 * up front, and pass both to a network worker that scans the local folder when no list was given.
 * An absent list therefore means "scan here", while an empty one means "nothing installed". Once
 * scanned, the add-ons are identified through Modrinth, and the later steps read what that lookup
 * filled in.
 */
#include "addons/addon_inspect.hpp"

#include "addons/addon_notes.hpp"
#include "addons/jar_metadata.hpp"
#include "addons/modrinth_client.hpp"
#include "addons/installed_elsewhere.hpp"
#include "core/addon_target.hpp"
#include "core/http_client.hpp"
#include "core/workers.hpp"
#include "servers/instance_store.hpp"

namespace ov::addons {
namespace {

// Only an absent list leads to a scan of `server.path`; an empty list is returned as it stands, so
// a remote server without add-ons is not mistaken for a local one.
std::vector<InstalledAddon> addons_of(const ServerInstance& server, std::optional<std::vector<InstalledAddon>> given) {
  if (given) return std::move(*given);
  return scan_addon_jars(server.path);
}

Result<AddonReport> build_addon_report(const std::string& id, std::optional<std::vector<InstalledAddon>> given) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  AddonReport report;
  report.addons = addons_of(*server, std::move(given));
  if (!report.addons.empty()) {
    auto client = http::http_client();
    // A missing client or a failed lookup only marks the report offline. The conflicts are still
    // worked out from what the jars themselves say.
    report.offline = !client || !lookup_modrinth_versions(*client, report.addons);
  }
  // Counted after the lookup, because that is what can give an add-on its project id.
  report.unknown = size_t(std::count_if(report.addons.begin(), report.addons.end(),
                                        [](const InstalledAddon& a) { return !a.projectId; }));
  report.conflicts = find_addon_conflicts(report.addons);
  return report;
}

Result<std::vector<AddonCard>> build_addon_cards(const std::string& id,
                                                 std::optional<std::vector<InstalledAddon>> given) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::vector<InstalledAddon> addons = addons_of(*server, std::move(given));
  std::vector<AddonCard> cards;
  if (addons.empty()) return cards;
  auto client = http::http_client();
  if (!client) return fail(client.error());
  // Cards only decorate the list, so a failed lookup gives none instead of an error.
  if (!lookup_modrinth_versions(*client, addons)) return cards;
  // A set, so two jars of one project ask for its summary once.
  std::set<std::string> ids;
  for (const InstalledAddon& addon : addons)
    if (addon.projectId) ids.insert(*addon.projectId);
  ProjectTable projects = fetch_project_summaries(*client, ids).value_or(ProjectTable{});
  CardVerdict verdict = [&](const InstalledAddon& addon, const ProjectRow& project) {
    return detect_client_only_mods(addon, project, *server);
  };
  for (const InstalledAddon& addon : addons)
    if (auto card = addon_card_for_entry(addon, projects, verdict)) cards.push_back(std::move(*card));
  return cards;
}

}  // namespace

std::optional<std::vector<InstalledAddon>> remote_addon_list(App& app, const ServerInstance& server,
                                                             bool with_digests) {
  if (is_local_server(server)) return std::nullopt;
  return scan_remote_addons(app, server, with_digests);
}

// With `empty_early` an empty list returns before `client` is built, so such a caller must not
// dereference it. Without it, success guarantees a client.
Result<std::vector<AddonUpdate>> find_addon_updates(const ServerInstance& server, std::string_view loader,
                                                    std::optional<std::vector<InstalledAddon>> given,
                                                    std::optional<http::Client>& client, bool empty_early) {
  std::vector<InstalledAddon> addons = addons_of(server, std::move(given));
  if (addons.empty() && empty_early) return std::vector<AddonUpdate>{};
  auto built = http::http_client();
  if (!built) return fail(built.error());
  client = std::move(*built);
  if (auto found = lookup_modrinth_versions(*client, addons); !found) return fail(found.error());
  return check_modrinth_updates(*client, addons, loader, server.version);
}

Result<AddonReport> inspect_addons(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto given = remote_addon_list(app, *server);
  return run_on_network_worker([&] { return build_addon_report(id, std::move(given)); });
}

Result<std::vector<AddonCard>> enrich_addons(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto given = remote_addon_list(app, *server);
  return run_on_network_worker([&] { return build_addon_cards(id, std::move(given)); });
}

Result<std::vector<AddonUpdate>> check_addon_updates(App& app, std::string id) {
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  auto given = remote_addon_list(app, *found, true);
  return run_on_network_worker([&]() -> Result<std::vector<AddonUpdate>> {
    // Looked up again so that core, version and path are those in the store when the worker runs,
    // not those from before the remote listing.
    auto server = find_instance(id);
    if (!server) return fail(server.error());
    auto target = addon_target_for_core(server->core);
    if (!target) return fail(target.error());
    std::optional<http::Client> client;
    return find_addon_updates(*server, target->loader, std::move(given), client, true);
  });
}

}  // namespace ov::addons
