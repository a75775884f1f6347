/*
 * Asks Modrinth's API about add-ons and turns its JSON replies into the program's own records.
 * Requests meet in modrinth_request, which sends, reads the body up to the limit and parses it;
 * modrinth_get and json_post prepare what it sends. The functions above it read fields leniently:
 * an entry lacking something needed is passed over, while a failed main request comes back as a
 * failure or an empty optional. Identification comes before the update check, which looks just at
 * add-ons that already carry a projectId. resolve_addon_dependencies runs its title and dependency
 * requests in parallel, sharing one client between the threads.
 */
#include "addons/modrinth_client.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "core/workers.hpp"
#include "records/catalog.hpp"
#include "records/reply_fields.hpp"

namespace ov::addons {
namespace {

// Replies of the API are small; a project's whole version list stays well
// below this, and a runaway body cannot fill memory.
constexpr size_t kModrinthReplyLimit = 64u * 1024 * 1024;

// An empty set is answered without a request, and a reply that is not an array gives an empty
// table rather than a failure. The ids travel as the text of a JSON array, encoded whole: a and b
// become ["a","b"] and then %5B%22a%22%2C%22b%22%5D.
Result<ProjectTable> fetch_projects(const http::Client& client, const std::set<std::string>& ids,
                                    bool with_server_side) {
  ProjectTable table;
  if (ids.empty()) return table;
  json::Value list = json::Value::array();
  for (const std::string& id : ids) list.push_back(id);
  auto reply = modrinth_get(client, "/v2/projects?ids=" + url_segment(list.dump()), "");
  if (!reply) return fail(reply.error());
  if (!reply->is_array()) return table;
  for (const json::Value& project : *reply) {
    auto id = reply::text(project, "id");
    auto title = reply::text(project, "title");
    // A project without an id or title gets no row, so callers must expect that an id they asked
    // for is missing from the table.
    if (!id || !title) continue;
    ProjectRow row{*title, "unknown", reply::non_empty_text(project, "icon_url")};
    if (with_server_side) row.serverSide = reply::text(project, "server_side").value_or("unknown");
    table[*id] = std::move(row);
  }
  return table;
}

// Takes pointers so that a caller can pass a chosen subset without copying records. The hashes
// keep the order of the list, and equal ones are not merged.
json::Value sha512_list(const std::vector<const InstalledAddon*>& addons) {
  json::Value hashes = json::Value::array();
  for (const InstalledAddon* addon : addons) hashes.push_back(addon->sha512);
  return hashes;
}

http::Request json_post(std::string_view path, const json::Value& body) {
  http::Request request;
  request.method = "POST";
  request.url = modrinth_api_base() + std::string(path);
  request.headers.push_back({"Content-Type", "application/json"});
  // json::Value keeps its members in byte order, which is the order the
  // service's examples use (algorithm, game_versions, hashes, loaders).
  request.body = body.dump();
  return request;
}

}  // namespace

std::string modrinth_api_base() {
  return "https://api.modrinth.com";
}

// Encodes byte by byte, so a character of several UTF-8 bytes becomes several escapes: "a b" gives
// a%20b and "가" gives %EA%B0%80.
std::string url_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: as a negative char, c >> 4 would index before the start of kHex.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      // High half first, then low: '/' is 0x2F, so it gives digits 2 and 15, written %2F.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<json::Value> modrinth_request(const http::Client& client, http::Request request, std::string_view prefix) {
  std::string url = request.url;
  auto response = client.send(std::move(request));
  if (!response) return fail(std::string(prefix) + response.error().why());
  if (auto status = response->error_for_status(); !status) return fail(status.error().message);
  std::string body;
  char buffer[65536];
  // Reads pieces of at most 64 KiB until a read of zero bytes marks the end of the body.
  for (;;) {
    auto got = response->read(buffer);
    if (!got) return fail(std::string(prefix) + got.error().why());
    if (*got == 0) break;
    // Tested before the append, so body cannot grow past the limit; a body of exactly 64 MiB still
    // passes.
    if (body.size() + *got > kModrinthReplyLimit) return fail("error decoding response body: the body is too large");
    body.append(buffer, *got);
  }
  // The false turns exceptions off: bad JSON, an empty body included, yields a discarded value
  // that the next line turns into a failure.
  json::Value value = json::Value::parse(body, nullptr, false);
  if (value.is_discarded()) return fail("error decoding response body: expected value");
  return value;
}

// The path is appended as it is, so callers must pass ids and other free text through url_segment
// first.
Result<json::Value> modrinth_get(const http::Client& client, std::string_view path_and_query,
                                 std::string_view prefix) {
  http::Request request;
  request.url = modrinth_api_base() + std::string(path_and_query);
  return modrinth_request(client, std::move(request), prefix);
}

// Two requests: the hashes give the versions, then the project ids found in them give the titles.
// The add-ons are written to after both are over.
Result<> lookup_modrinth_versions(const http::Client& client, std::vector<InstalledAddon>& addons) {
  if (addons.empty()) return {};
  std::vector<const InstalledAddon*> all;
  for (const InstalledAddon& addon : addons) all.push_back(&addon);
  json::Value body = {{"algorithm", "sha512"}, {"hashes", sha512_list(all)}};
  auto reply = modrinth_request(client, json_post("/v2/version_files", body), "Modrinth 조회에 실패했어요: ");
  if (!reply) return fail(reply.error());
  if (!reply->is_object()) return {};
  // A set, so a project that several jars share is asked for once.
  std::set<std::string> ids;
  for (const auto& [hash, version] : reply->items())
    if (auto id = reply::text(version, "project_id")) ids.insert(*id);
  // Titles are an extra: if this request fails the table is empty, and the add-ons still get their
  // ids, loaders and game versions.
  ProjectTable titles = fetch_project_titles(client, ids).value_or(ProjectTable{});
  for (InstalledAddon& addon : addons) {
    // The reply is keyed by the hashes that were sent. An add-on whose hash is absent keeps the
    // fields it came with, including a projectId from before.
    const json::Value* version = reply::find(*reply, addon.sha512);
    if (!version) continue;
    addon.projectId = reply::text(*version, "project_id");
    // Cleared first, so that a title from before cannot stay beside a new projectId when the table
    // has no title for it.
    addon.projectTitle.reset();
    if (addon.projectId)
      if (auto known = titles.find(*addon.projectId); known != titles.end()) addon.projectTitle = known->second.title;
    addon.loaders = reply::texts(*version, "loaders");
    addon.gameVersions = reply::texts(*version, "game_versions");
    if (addon.version.empty()) addon.version = reply::text(*version, "version_number").value_or("");
  }
  return {};
}

Result<ProjectTable> fetch_project_titles(const http::Client& client, const std::set<std::string>& ids) {
  return fetch_projects(client, ids, false);
}

Result<ProjectTable> fetch_project_summaries(const http::Client& client, const std::set<std::string>& ids) {
  return fetch_projects(client, ids, true);
}

// The checks run in the order address, name, SHA-512, so a file lacking all three is reported as
// BadUrl.
std::expected<PrimaryFile, FileFault> pick_primary_file(const json::Value& version) {
  const json::Value* files = reply::find(version, "files");
  if (!files || !files->is_array() || files->empty()) return std::unexpected(FileFault::NoFiles);
  // The first file stands unless one is marked: with a, b (primary) and c (primary), b is chosen.
  // The pointer leads into `version`, which must stay alive while it is used.
  const json::Value* chosen = &(*files)[0];
  for (const json::Value& file : *files)
    if (reply::flag(file, "primary") == true) {
      chosen = &file;
      break;
    }
  auto url = reply::text(*chosen, "url");
  if (!url) return std::unexpected(FileFault::BadUrl);
  auto name = reply::text(*chosen, "filename");
  if (!name) return std::unexpected(FileFault::BadName);
  // A view into `name`, copied when the result is built. Trailing slashes go before the split:
  // "dir/a.jar/" gives a.jar, and "///" ends up empty.
  std::string_view last = *name;
  while (!last.empty() && last.back() == '/') last.remove_suffix(1);
  last = split_last_slash(last).second;
  // The name later becomes a file inside the add-on folder, so "." and "..", which name
  // directories, are refused.
  if (last.empty() || last == "." || last == ".." || !is_valid_utf8(last)) return std::unexpected(FileFault::BadName);
  const json::Value* hashes = reply::find(*chosen, "hashes");
  auto sha512 = hashes ? reply::text(*hashes, "sha512") : std::nullopt;
  if (!sha512) return std::unexpected(FileFault::NoSha512);
  return PrimaryFile{std::string(last), *url, *sha512};
}

// For callers that treat an unusable version as simply absent; the reason is dropped, so use
// pick_primary_file where the user must be told which it was.
std::optional<PrimaryFile> primary_version_file(const json::Value& version) {
  auto file = pick_primary_file(version);
  if (!file) return std::nullopt;
  return std::move(*file);
}

Result<json::Value> find_project_version(const http::Client& client, std::string_view project,
                                         std::string_view loader, std::string_view game_version) {
  auto reply = modrinth_get(client, "/v2/project/" + url_segment(project) + "/version", "배포 목록을 가져올 수 없어요: ");
  if (!reply) return fail(reply.error());
  // The match is on whole strings, so 1.20 does not match a version listing just 1.20.1. A reply
  // that is not an array ends in the same failure as no match.
  if (reply->is_array())
    for (const json::Value& version : *reply) {
      auto games = reply::texts(version, "game_versions");
      auto loaders = reply::texts(version, "loaders");
      if (std::find(games.begin(), games.end(), game_version) != games.end() &&
          std::find(loaders.begin(), loaders.end(), loader) != loaders.end())
        return version;
    }
  return fail(std::string(game_version) + " · " + std::string(loader) + "와 맞는 배포본이 없어요.");
}

Result<std::vector<AddonUpdate>> check_modrinth_updates(const http::Client& client,
                                                        const std::vector<InstalledAddon>& addons,
                                                        std::string_view loader, std::string_view game_version) {
  std::vector<AddonUpdate> updates;
  std::vector<const InstalledAddon*> known;
  // Add-ons without a projectId are left out, so lookup_modrinth_versions, or whatever else sets
  // it, has to come first. `known` points into `addons`, which must not change meanwhile.
  for (const InstalledAddon& addon : addons)
    if (addon.projectId) known.push_back(&addon);
  if (known.empty()) return updates;
  json::Value body = {{"algorithm", "sha512"},
                      {"game_versions", json::Value::array({std::string(game_version)})},
                      {"hashes", sha512_list(known)},
                      {"loaders", json::Value::array({std::string(loader)})}};
  auto reply =
      modrinth_request(client, json_post("/v2/version_files/update", body), "업데이트 확인에 실패했어요: ");
  if (!reply) return fail(reply.error());
  if (!reply->is_object()) return updates;
  for (const InstalledAddon* addon : known) {
    const json::Value* version = reply::find(*reply, addon->sha512);
    if (!version) continue;
    auto file = primary_version_file(*version);
    // An equal hash means the offered file is the one already installed, so there is no update to
    // list.
    if (!file || file->sha512 == addon->sha512) continue;
    updates.push_back({addon->fileName, addon->projectTitle.value_or(addon->displayName), addon->version,
                       reply::text(*version, "version_number").value_or(""), file->file_name, file->url,
                       file->sha512});
  }
  return updates;
}

// Makes its own client, and a failure at any step, from the client to the file's fields, gives
// nothing.
std::optional<std::string> download_url_for_hash(std::string_view sha512) {
  auto client = http::http_client();
  if (!client) return std::nullopt;
  auto reply = modrinth_get(*client, "/v2/version_file/" + url_segment(sha512) + "?algorithm=sha512", "");
  if (!reply) return std::nullopt;
  auto file = primary_version_file(*reply);
  if (!file) return std::nullopt;
  return file->url;
}

Result<InstallPlan> resolve_addon_dependencies(const http::Client& client, std::string_view project,
                                               std::string_view loader, std::string_view game_version,
                                               const std::set<std::string>& installed) {
  auto version = find_project_version(client, project, loader, game_version);
  if (!version) return fail(version.error());
  auto main = primary_version_file(*version);
  if (!main) return fail("배포 파일을 찾지 못했어요.");
  // Project id and whether it is required, in the order of the version's list; entries for which
  // modrinth_dependency gives nothing do not appear.
  std::vector<std::pair<std::string, bool>> refs;
  if (const json::Value* deps = reply::find(*version, "dependencies"); deps && deps->is_array())
    for (const json::Value& dep : *deps)
      if (auto ref = modrinth_dependency(dep)) refs.push_back(std::move(*ref));

  // `ids` merges duplicates for the title request, while `dep_ids` keeps one entry per ref so that
  // versions[i] belongs to refs[i].
  std::set<std::string> ids;
  std::vector<std::string> dep_ids;
  for (const auto& [id, required] : refs) {
    ids.insert(id);
    dep_ids.push_back(id);
  }
  // The titles and every dependency's version are asked at once, so the
  // wait is that of the slowest request, not their sum.
  ProjectTable titles;
  std::vector<std::optional<std::optional<json::Value>>> versions;
  {
    // The thread writes `titles` through a reference, and leaving this block joins it. Reading
    // `titles` inside the block would race with that write.
    std::jthread title_thread;
    if (!ids.empty())
      title_thread = start_thread([&](std::stop_token) { titles = fetch_project_titles(client, ids).value_or(ProjectTable{}); });
    versions = parallel_map(dep_ids, [&](const std::string& id) -> std::optional<json::Value> {
      auto found = find_project_version(client, id, loader, game_version);
      if (!found) return std::nullopt;
      return std::move(*found);
    });
  }
  InstallPlan plan;
  // This is the name of the version, not of the project; the project as given by the caller stands
  // in when it has none.
  plan.title = reply::text(*version, "name").value_or(std::string(project));
  plan.fileName = main->file_name;
  plan.downloadUrl = main->url;
  plan.sha512 = main->sha512;
  for (size_t i = 0; i < refs.size(); ++i) {
    // Both layers need testing: the outer is the slot of parallel_map, the inner is empty when no
    // fitting version was found. For A, B and C with B not found, the plan lists A and C.
    if (!versions[i] || !*versions[i]) continue;
    const json::Value& dep_version = **versions[i];
    auto file = primary_version_file(dep_version);
    if (!file) continue;
    const std::string& id = refs[i].first;
    auto known = titles.find(id);
    DependencyInfo info;
    info.projectId = id;
    // If the title request failed or skipped this project, the row shows the bare id and has no
    // icon.
    info.title = known != titles.end() ? known->second.title : id;
    info.iconUrl = known != titles.end() ? known->second.iconUrl : std::nullopt;
    info.versionName = reply::text(dep_version, "version_number").value_or("");
    info.required = refs[i].second;
    info.alreadyInstalled = installed.contains(id);
    info.fileName = file->file_name;
    info.downloadUrl = file->url;
    info.sha512 = file->sha512;
    plan.dependencies.push_back(std::move(info));
  }
  return plan;
}

}  // namespace ov::addons
