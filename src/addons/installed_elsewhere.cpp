/*
 * Builds the add-on list of a server reached through a panel or over SSH; a non-empty panel host
 * picks the panel. The SSH route gets names and hashes from a script run on the host. The panel
 * route makes two passes: the first hashes jars the panel has no record of, looks them up on
 * Modrinth and registers the matches with the panel, and the second re-reads those records and
 * turns the file listing into rows. Both passes share the digest cache `market`, guarded by
 * `market_lock`. Failures shorten the list or leave fields blank instead of being reported.
 */
#include "addons/installed_elsewhere.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>

#include "addons/modrinth_client.hpp"
#include "core/checksums.hpp"
#include "core/http_client.hpp"
#include "panel/panel_records.hpp"
#include "panel/panel_store.hpp"
#include "records/reply_fields.hpp"
#include "records/transfer.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/jars.hpp"
#include "ssh/shell_text.hpp"

namespace ov::addons {
namespace {

// Removes the suffix as often as it occurs, so "a.jar.disabled.disabled" becomes "a.jar". The
// suffix must not be empty: every string ends with an empty one, and the loop would never finish.
std::string strip_suffixes(std::string name, std::string_view suffix) {
  while (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

std::vector<InstalledAddon> scan_ssh_addons(const ServerInstance& server) {
  std::vector<InstalledAddon> addons;
  auto connection = ssh_connect(server.remoteHost);
  if (!connection) return addons;
  // every jar hashed on the host, so no jar travels over the network
  for (std::string_view folder : {"mods", "plugins"}) {
    // The folders are asked for separately, so a failed run or a bad exit for "mods" still leaves
    // "plugins" to be listed.
    auto run = ssh_run(**connection, remote_jar_script(server.path, folder));
    if (!run) continue;
    auto out = check_ssh_output(std::move(*run));
    if (!out) continue;
    size_t at = 0;
    while (at < out->size()) {
      size_t end = out->find('\n', at);
      if (end == std::string::npos) end = out->size();
      // Output lines that do not parse as a hash row are passed over without ending the scan.
      if (auto row = parse_jar_hash_line(std::string_view(*out).substr(at, end - at))) {
        InstalledAddon addon;
        addon.fileName = row->fileName;
        // The outer suffix has to go first: "a.jar.disabled" becomes "a.jar" and then "a". In the
        // other order ".jar" would not be at the end and would stay.
        addon.displayName = strip_suffixes(strip_suffixes(row->fileName, ".disabled"), ".jar");
        addon.enabled = row->fileName.ends_with(".jar");
        addon.sha512 = row->sha512;
        addons.push_back(std::move(addon));
      }
      // After a last line without a newline this lands one past the size, which ends the loop.
      at = end + 1;
    }
  }
  return addons;
}

// Panel files downloaded and hashed in this run of the application, by
// "<server>/<folder>/<name>/<size>/<modified>", with their SHA-512: each is
// fetched once while it stays the same, even when Modrinth does not know it.
std::mutex market_lock;
std::map<std::string, std::string> market;

// Size and time are part of the key, so a replaced file misses the cache and is fetched afresh.
// The full name counts too: switching "a.jar" to "a.jar.disabled" also makes a new key.
std::string market_key(const ServerInstance& server, std::string_view folder, const FileRow& row) {
  return server.panelServer + "/" + std::string(folder) + "/" + row.name + "/" + std::to_string(row.sizeBytes) + "/" +
         std::to_string(row.modifiedAt);
}

// Returns a copy made under the lock, so the caller holds nothing that a later write to the map
// could change.
std::optional<std::string> market_digest(const std::string& key) {
  std::lock_guard guard(market_lock);
  auto found = market.find(key);
  if (found == market.end()) return std::nullopt;
  return found->second;
}

// 100 MiB, used both to skip files by their listed size and as the limit handed to the download
// itself.
constexpr uint64_t kPanelHashLimit = 100u * 1024 * 1024;
constexpr size_t kPanelHashesPerScan = 30;

struct AddonFolder {
  std::string_view name;
  std::string_view type;
};
// Folder name on the panel, then the add-on type written into a marketplace record. The order here
// is also the order of the rows.
constexpr AddonFolder kAddonFolders[] = {{"mods", "mod"}, {"plugins", "plugin"}};

struct HashEntry {
  std::string type, base_name, sha512;
};

// Files only, named *.jar or *.jar.disabled; a failure gives no rows.
std::vector<FileRow> list_addon_dir(const panel::PanelTarget& panel, std::string_view folder) {
  std::vector<FileRow> rows;
  auto listed = panel.api.list_files(panel.ref, folder);
  if (!listed) return rows;
  for (FileRow& row : *listed)
    if (!row.directory && (row.name.ends_with(".jar") || row.name.ends_with(".jar.disabled")))
      rows.push_back(std::move(row));
  return rows;
}

// Any JSON answer counts, whatever its status.
std::optional<json::Value> any_json_answer(const http::Client& client, http::Request request) {
  auto response = client.send(std::move(request));
  if (!response) return std::nullopt;
  auto text = response->text();
  if (!text) return std::nullopt;
  // With exceptions off, a body that is not JSON comes back as a discarded value and is turned
  // into no answer.
  json::Value value = json::Value::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// (version answer, project answer) for the hashes, or nothing.
std::optional<std::pair<json::Value, json::Value>> lookup_modrinth_hashes(const std::vector<std::string>& hashes) {
  auto client = http::http_client();
  if (!client) return std::nullopt;
  http::Request post;
  post.method = "POST";
  post.url = modrinth_api_base() + "/v2/version_files";
  post.headers.push_back({"Content-Type", "application/json"});
  post.body = json::Value{{"algorithm", "sha512"}, {"hashes", hashes}}.dump();
  auto versions = any_json_answer(*client, std::move(post));
  if (!versions || !versions->is_object()) return std::nullopt;
  // The first answer is an object keyed by hash. Its project ids feed the second request, which is
  // needed only for the titles; two jars of one project simply repeat the id.
  json::Value ids = json::Value::array();
  for (const auto& [hash, version] : versions->items())  // keys in byte order
    if (version.is_object())
      if (auto id = reply::text(version, "project_id")) ids.push_back(*id);
  http::Request get;
  // The ids travel as JSON array text such as ["a","b"], so the brackets and quotes must be
  // escaped for the query.
  get.url = modrinth_api_base() + "/v2/projects?ids=" + url_segment(ids.dump());
  auto projects = any_json_answer(*client, std::move(get));
  if (!projects) return std::nullopt;
  return std::pair{std::move(*versions), std::move(*projects)};
}

// Downloads one listed file and keeps its digest in `market`.
std::optional<std::string> fetch_digest(const panel::PanelTarget& panel, std::string_view folder, const FileRow& row,
                                        const std::string& key) {
  auto bytes = panel.api.download_file(panel.ref, std::string(folder) + "/" + row.name, kPanelHashLimit);
  if (!bytes) return std::nullopt;
  std::string sha512 = bytes_digest(*bytes, DigestKind::Sha512);
  // Locked only after the download and the hashing, so a slow transfer does not hold up other
  // users of the cache.
  std::lock_guard guard(market_lock);
  market[key] = sha512;
  return sha512;
}

std::vector<InstalledAddon> scan_panel_addons(const ServerInstance& server, bool with_digests) {
  std::vector<InstalledAddon> addons;
  auto panel = panel::resolve_panel_target(server);
  if (!panel) return addons;
  // Refers into `panel`, which therefore has to outlive every use below.
  const std::string& identifier = panel->ref.server;
  std::vector<MarketInstall> records = panel::marketplace_installed(panel->api, identifier);

  std::vector<HashEntry> hashed;
  for (const AddonFolder& folder : kAddonFolders)
    for (const FileRow& row : list_addon_dir(*panel, folder.name)) {
      std::string base = strip_suffixes(row.name, ".disabled");
      if (base.empty() || !base.ends_with(".jar")) continue;
      // Records hold the name without ".disabled", so the comparison uses `base`. A record from
      // any source is enough to skip the file here.
      if (std::any_of(records.begin(), records.end(), [&](const MarketInstall& r) { return r.filename == base; }))
        continue;
      std::string key = market_key(server, folder.name, row);
      // A file whose digest is held is not downloaded again, so a jar unknown to Modrinth does not
      // cost a transfer at each scan.
      if (market_digest(key)) continue;
      // The count is of files hashed successfully; a failed download does not use up one of the 30
      // places.
      if (row.sizeBytes > kPanelHashLimit || hashed.size() >= kPanelHashesPerScan) continue;
      auto sha512 = fetch_digest(*panel, folder.name, row, key);
      if (!sha512) continue;
      hashed.push_back({std::string(folder.type), std::move(base), std::move(*sha512)});
    }

  if (!hashed.empty()) {
    std::vector<std::string> hashes;
    for (const HashEntry& entry : hashed) hashes.push_back(entry.sha512);
    if (auto answer = lookup_modrinth_hashes(hashes)) {
      const auto& [versions, projects] = *answer;
      for (const HashEntry& entry : hashed) {
        // A hash Modrinth did not match has no member in the answer, and its file stays
        // unregistered.
        const json::Value* version = reply::find(versions, entry.sha512);
        auto project_id = version ? reply::text(*version, "project_id") : std::nullopt;
        if (!project_id) continue;
        // The file name serves as title unless the project list holds this id with a title of its
        // own.
        std::string title = strip_suffixes(entry.base_name, ".jar");
        if (projects.is_array())
          for (const json::Value& project : projects)
            if (reply::text(project, "id") == *project_id) {
              if (auto named = reply::text(project, "title")) title = *named;
              break;
            }
        // Registered under the name without ".disabled", so the record fits the file in either
        // state.
        MarketInstall install{entry.type, "modrinth", *project_id, title, reply::text(*version, "id"),
                              reply::text(*version, "version_number"), entry.base_name};
        (void)panel::send_market_install(panel->api, identifier, install);
      }
    }
  }

  // Read again so that what was registered just above already shows in this listing.
  records = panel::marketplace_installed(panel->api, identifier);
  size_t fetched = 0;  // digests fetched for this listing, within the same caps as the scan's
  for (const AddonFolder& folder : kAddonFolders)
    for (const FileRow& row : list_addon_dir(*panel, folder.name)) {
      std::string base = strip_suffixes(row.name, ".disabled");
      // Stricter than the test in the first pass: only a Modrinth record may supply the project
      // id, title and version.
      auto record = std::find_if(records.begin(), records.end(), [&](const MarketInstall& r) {
        return r.filename == base && r.source == "modrinth";
      });
      InstalledAddon addon;
      addon.fileName = row.name;
      addon.enabled = row.name.ends_with(".jar");
      addon.displayName = strip_suffixes(base, ".jar");
      if (record != records.end()) {
        addon.projectId = record->project_id;
        addon.projectTitle = record->project_title;
        if (record->project_title) addon.displayName = *record->project_title;
        addon.version = record->version_name.value_or("");
      }
      if (with_digests) {
        std::string key = market_key(server, folder.name, row);
        auto sha512 = market_digest(key);
        // Here attempts are counted, not successes. A file beyond the caps is still listed, with
        // an empty digest.
        if (!sha512 && row.sizeBytes <= kPanelHashLimit && fetched < kPanelHashesPerScan) {
          ++fetched;
          sha512 = fetch_digest(*panel, folder.name, row, key);
        }
        addon.sha512 = sha512.value_or("");
      }
      addons.push_back(std::move(addon));
    }
  return addons;
}

}  // namespace

std::vector<InstalledAddon> scan_remote_addons(App&, const ServerInstance& server, bool with_digests) {
  if (!server.panelHost.empty()) return scan_panel_addons(server, with_digests);
  return scan_ssh_addons(server);
}

}  // namespace ov::addons
