#pragma once
// The client of Modrinth's API (version 2): installed jars identified by
// their SHA-512, project titles and icons, the version of a project that
// fits a loader and a game version, a version's primary file, newer
// versions of installed files, and install plans with their dependencies.
// Every call blocks: run it on a worker. Nothing is cached here.
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "json/value.hpp"
#include "records/addon.hpp"
#include "records/steps.hpp"

namespace ov::addons {

// "https://" and Modrinth's API host.
std::string modrinth_api_base();

// One path segment, percent-encoded: only RFC 3986's unreserved characters
// stay as they are, so an id can never add a segment or a query.
std::string url_segment(std::string_view text);

// The common reply handling of every request: a request that cannot be sent
// or whose answer does not arrive fails with `prefix` and the client's text;
// an error status, or a body that is not JSON, with the client's text alone.
Result<json::Value> modrinth_request(const http::Client& client, http::Request request, std::string_view prefix);
// GET of the API's base address followed by `path_and_query`.
Result<json::Value> modrinth_get(const http::Client& client, std::string_view path_and_query,
                                 std::string_view prefix);

struct PrimaryFile {
  std::string file_name;
  std::string url;
  std::string sha512;

  bool operator==(const PrimaryFile&) const = default;
};


// Fills projectId, projectTitle, loaders, gameVersions (and an empty
// version) of every add-on whose SHA-512 Modrinth knows. Changes nothing
// unless the whole answer arrived.
Result<> lookup_modrinth_versions(const http::Client& client, std::vector<InstalledAddon>& addons);

// Project id -> title and icon; the summaries add the server side
// ("unknown" when the service gives none).
Result<ProjectTable> fetch_project_titles(const http::Client& client, const std::set<std::string>& ids);
Result<ProjectTable> fetch_project_summaries(const http::Client& client, const std::set<std::string>& ids);

// What keeps a version's primary file from being used.
enum class FileFault { NoFiles, BadUrl, BadName, NoSha512 };

// The first file marked primary, else the first file, with its address,
// file name (the last component of `filename`) and SHA-512.
std::expected<PrimaryFile, FileFault> pick_primary_file(const json::Value& version);
// The same, nothing when any of them is missing.
std::optional<PrimaryFile> primary_version_file(const json::Value& version);

// The first version (in the service's order) listing exactly this game
// version and loader.
Result<json::Value> find_project_version(const http::Client& client, std::string_view project,
                                         std::string_view loader, std::string_view game_version);

Result<std::vector<AddonUpdate>> check_modrinth_updates(const http::Client& client,
                                                        const std::vector<InstalledAddon>& addons,
                                                        std::string_view loader, std::string_view game_version);

// The primary file's address of the version holding this SHA-512; nothing
// on any failure.
std::optional<std::string> download_url_for_hash(std::string_view sha512);

// The fitting version of a project with its required and optional
// dependencies resolved for the same loader and game version; a dependency
// that cannot be resolved is left out. `installed` only marks rows.
Result<InstallPlan> resolve_addon_dependencies(const http::Client& client, std::string_view project,
                                               std::string_view loader, std::string_view game_version,
                                               const std::set<std::string>& installed);

}  // namespace ov::addons
