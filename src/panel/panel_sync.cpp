/*
 * Brings the local server list in line with what the registered panels report. For each panel it
 * lists the servers, compares them with a snapshot of the local list and probes the new or unclear
 * ones. Only then does it take the instance lock, reload the list and apply the differences, so
 * the slow requests run outside the lock. A background loop repeats this, and showing a hidden
 * server again starts a run at once.
 */
#include <nlohmann/json.hpp>

#include "panel/panel_sync.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "core/addon_target.hpp"
#include "core/audit_log.hpp"
#include "panel/panel_detect.hpp"
#include "panel/panel_records.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "servers/core_detect.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "ssh/host_store.hpp"

namespace ov::panel {
namespace {

constexpr auto kSyncPause = std::chrono::seconds(300);

// Held for a whole run, so the loop and the commands take turns.
std::mutex g_sync_run;

uint64_t epoch_millis() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge number.
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

uint64_t epoch_seconds() { return epoch_millis() / 1000; }

ServerInstance new_panel_instance(const PanelHost& host, const PanelServer& server, std::string daemon,
                                  const DetectedPanelServer& found) {
  ServerInstance made;
  // Two servers made in the same millisecond get the same id here; sync_host settles that when it
  // appends them.
  made.id = "instance-" + std::to_string(epoch_millis());
  made.name = server.name;
  // This is a mark and not a folder: prune_unlinked_instances knows panel records by the "panel:"
  // prefix.
  made.path = "panel:" + server.identifier;
  made.core = found.core;
  made.version = found.version;
  made.launchMode = "jar";
  if (!found.jar.empty()) made.serverJar = found.jar;
  made.javaPath = "java";
  made.maxMemoryMib = server.memoryLimitMib;
  made.minMemoryMib = server.memoryLimitMib;
  made.port = server.port;
  made.createdAt = epoch_seconds();
  made.linked = true;
  made.panelHost = host.id;
  made.panelServer = server.identifier;
  made.panelDaemon = std::move(daemon);
  return made;
}

struct Update {
  std::string id;
  DetectedPanelServer found;
};

// Steps of one host; the counts go into `result`.
void sync_host(App& app, const PanelHost& host, PanelSync& result) {
  auto api = panel_api_for_host(host.id);
  // The listing needs the account key, so a panel with only an Application key is skipped without
  // an entry in `failed`.
  if (!api || !api->account_key) return;
  auto listing = list_client_servers(*api, "");
  if (!listing) {
    result.failed.push_back(host.name + ": " + listing.error());
    return;
  }
  std::vector<PanelServer> eligible;
  // For an admin panel only servers the account owns count; for a user panel every listed one
  // does. Removals are decided from this same list, so a server an admin no longer owns goes too.
  for (PanelServer& server : listing->servers)
    if (host.role != PanelRole::Admin || server.owner) eligible.push_back(std::move(server));

  // Without a snapshot the host's servers are unknown: adding would make
  // duplicates and removing could not be decided.
  auto loaded = load_instances();
  if (!loaded) return;
  std::vector<ServerInstance> snapshot;
  for (ServerInstance& server : *loaded)
    if (server.panelHost == host.id) snapshot.push_back(std::move(server));
  auto in_snapshot = [&](const std::string& identifier) {
    return std::any_of(snapshot.begin(), snapshot.end(), [&](const auto& s) { return s.panelServer == identifier; });
  };

  std::vector<ServerInstance> added;
  std::set<std::string> seen;  // an identifier listed twice comes in once
  for (const PanelServer& server : eligible) {
    if (in_snapshot(server.identifier) || !seen.insert(server.identifier).second) continue;
    // Hiding only stops a server from being added; one already in the local list is not removed by
    // this.
    if (std::find(host.hidden.begin(), host.hidden.end(), server.identifier) != host.hidden.end()) continue;
    auto daemon = api->server_daemon_type(server.identifier);
    // A failed or empty answer falls back to "elytra", so the server is still added.
    std::string daemon_name = daemon && !daemon->empty() ? *daemon : std::string("elytra");
    DetectedPanelServer found = detect_panel_server(*api, ServerRef{server.identifier, daemon_name});
    added.push_back(new_panel_instance(host, server, daemon_name, found));
  }

  std::vector<Update> updates;
  for (const ServerInstance& server : snapshot) {
    // Servers with a settled core and version are not probed, which saves their requests on every
    // round.
    if (!version_needs_check(server)) continue;
    DetectedPanelServer found = detect_panel_server(*api, ServerRef{server.panelServer, server.panelDaemon});
    if (found.core != server.core || found.version != server.version) updates.push_back({server.id, std::move(found)});
  }

  std::set<std::string> removals;
  // A listing cut at the page limit does not show every server: nothing is
  // taken as gone from it.
  if (!listing->cut)
    for (const ServerInstance& server : snapshot)
      if (std::none_of(eligible.begin(), eligible.end(), [&](const auto& e) { return e.identifier == server.panelServer; }))
        removals.insert(server.id);

  // Gives the listed row whether or not the name differs. An empty listed name gives null, so it
  // never replaces a local one.
  auto renamed = [&](const ServerInstance& server) -> const PanelServer* {
    for (const PanelServer& listed : eligible)
      if (listed.identifier == server.panelServer) return listed.name.empty() ? nullptr : &listed;
    return nullptr;
  };
  bool names_differ = std::any_of(snapshot.begin(), snapshot.end(), [&](const ServerInstance& s) {
    const PanelServer* listed = renamed(s);
    return listed && listed->name != s.name;
  });
  if (added.empty() && removals.empty() && updates.empty() && !names_differ) return;

  // The snapshot is old by now, as the requests took time. Loading again under the lock keeps
  // changes made meanwhile from being overwritten by the save.
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return;
  std::vector<std::string> removed_ids;
  for (const ServerInstance& server : *list)
    if (removals.contains(server.id)) removed_ids.push_back(server.id);
  std::erase_if(*list, [&](const ServerInstance& s) { return removals.contains(s.id); });
  for (ServerInstance& server : *list) {
    if (server.panelHost != host.id) continue;
    if (const PanelServer* listed = renamed(server)) server.name = listed->name;
    auto update = std::find_if(updates.begin(), updates.end(), [&](const Update& u) { return u.id == server.id; });
    if (update == updates.end()) continue;
    const DetectedPanelServer& found = update->found;
    // Each field is replaced only by a usable finding: with a core found but the version unknown,
    // the core changes and the version stays. For Pumpkin any version text other than the unknown
    // mark is accepted.
    if (found.core != kUnknownCore) server.core = found.core;
    if (looks_like_version(found.version) || (found.core == "Pumpkin" && found.version != kUnknownVersion))
      server.version = found.version;
    if (!found.jar.empty()) server.serverJar = found.jar;
  }
  uint32_t appended = 0;
  for (ServerInstance& made : added) {
    // another run, or another road, may have brought it in meanwhile
    bool present = std::any_of(list->begin(), list->end(), [&](const ServerInstance& s) {
      return s.panelHost == host.id && s.panelServer == made.panelServer;
    });
    if (present) continue;
    // The first 9 characters are "instance-", so "instance-1700000000000" gives 1700000000000,
    // which counts up until the id is free. Servers appended earlier in this loop are in the list
    // and are counted as taken.
    uint64_t millis = std::stoull(made.id.substr(9));
    while (find_in(*list, made.id)) made.id = "instance-" + std::to_string(++millis);
    list->push_back(std::move(made));
    ++appended;
  }
  result.added += appended;
  result.removed += static_cast<uint32_t>(removed_ids.size());
  // The audit entries come after the save, so they tell only of removals that reached the store.
  if (!save_instances(*list)) return;
  for (const std::string& id : removed_ids) append_audit_entry(app, id, "서버", "목록에서 제거 (패널에 없음)", host.name);
}

// Servers whose SSH host or panel is no longer registered; silent.
void prune_unlinked_instances(App& app) {
  auto ssh_hosts = load_ssh_hosts();
  auto panel_hosts = load_panel_hosts();
  // If either list cannot be read, nothing is pruned; taken as empty, it would make all of its
  // servers look unregistered.
  if (!ssh_hosts || !panel_hosts) return;
  std::set<std::string> ssh_ids, panel_ids;
  for (const auto& host : *ssh_hosts) ssh_ids.insert(host.id);
  for (const auto& host : *panel_hosts) panel_ids.insert(host.id);
  (void)unlink_instances(app, [&](const ServerInstance& s) {
    if (!s.remoteHost.empty() && !ssh_ids.contains(s.remoteHost)) return true;
    if (!s.panelHost.empty() && !panel_ids.contains(s.panelHost)) return true;
    // What remains is a record marked as a panel server that names no host at all.
    return s.remoteHost.empty() && s.panelHost.empty() && s.path.starts_with("panel:");
  });
}

}  // namespace

Result<ClientListing> list_client_servers(const Api& api, std::string_view extra_query) {
  constexpr uint64_t kListingPages = 20;
  ClientListing listing;
  for (uint64_t page = 1; page <= kListingPages; ++page) {
    auto answer = api.client("?include=allocations&per_page=100&page=" + std::to_string(page) + std::string(extra_query));
    // A failure on a later page drops the whole listing, so servers on unread pages are not taken
    // as gone.
    if (!answer) return fail(answer.error());
    size_t rows = 0;
    if (answer->is_object() && answer->contains("data") && (*answer)["data"].is_array()) {
      for (const json::Value& row : (*answer)["data"]) {
        // Rows that do not parse count too, so a page full of them does not end the listing early.
        ++rows;
        if (auto server = parse_panel_server(row)) listing.servers.push_back(std::move(*server));
      }
    }
    // Tested before the limit: with 20 pages in total the listing is complete, with 21 it stops
    // after page 20 and is marked as cut.
    if (page >= total_pages(*answer) || rows == 0) break;
    if (page == kListingPages) listing.cut = true;
  }
  return listing;
}

bool version_needs_check(const ServerInstance& server) {
  // Pumpkin is judged by the unknown mark alone. Its version text may not look like a version, and
  // the general test below would then probe it every round.
  if (server.core == "Pumpkin") return server.version == kUnknownVersion;
  if (server.core == kUnknownCore) return true;
  return !looks_like_version(server.version);
}

PanelSync run_panel_sync(App& app) {
  std::lock_guard one_at_a_time(g_sync_run);
  PanelSync result;
  auto hosts = load_panel_hosts();
  if (!hosts) return result;
  for (const PanelHost& host : *hosts) sync_host(app, host, result);
  // Only new servers give the console watcher a reason to wake early.
  if (result.added > 0) panel_state(app).wake.signal();
  return result;
}

void sync_panel_servers_loop(App& app, std::stop_token stop) {
  while (!stop.stop_requested()) {
    prune_unlinked_instances(app);
    (void)run_panel_sync(app);
    std::mutex pause;
    std::unique_lock held(pause);
    // The condition is never true, so this sleeps the full pause unless the stop token ends it.
    // The mutex is local and guards nothing; the wait merely requires one.
    std::condition_variable_any().wait_for(held, stop, kSyncPause, [] { return false; });
  }
}

Result<PanelSync> sync_panel_servers(App& app) { return run_panel_sync(app); }

Result<PanelSync> panel_unhide(App& app, std::string host_id, std::string identifier) {
  // This must come before the run, which loads the hosts afresh and would skip a server that is
  // still hidden.
  if (auto shown = unhide_panel_server(host_id, identifier); !shown) return fail(shown.error());
  return run_panel_sync(app);
}

}  // namespace ov::panel
