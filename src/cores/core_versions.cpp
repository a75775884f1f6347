/*
 * Lists the versions a user can choose for a core. fetch_core_versions picks a reader by core
 * name, which fetches the publisher's document and reduces it to plain texts; list_core_versions
 * runs the same on a network worker. Some readers sort by version, while others rely on the order
 * the publisher gives. An unexpected document is an error for some cores and an empty list for
 * others, so callers must handle both.
 */
#include "cores/core_versions.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/helpers.hpp"
#include "core/workers.hpp"
#include "cores/publishers.hpp"
#include "servers/core_detect.hpp"

namespace ov::cores {
namespace {

using Versions = std::vector<std::string>;

// Newest first by version order; equal neighbours become one.
void sort_newest_unique(Versions& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return compare_versions(a, b) > 0; });
  // std::unique drops neighbours only, which is why the sort comes first. It compares the texts
  // themselves, not their version order.
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Keeps releases only, in the manifest's own order, without sorting. A document of another shape
// gives an empty list instead of an error.
Result<Versions> vanilla_versions(const http::Client& client) {
  auto doc = get_json(client, std::string(kMojangMeta) + "/mc/game/version_manifest_v2.json",
                      {"버전 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  Versions out;
  if (!doc->is_object() || !doc->contains("versions") || !(*doc)["versions"].is_array()) return out;
  for (const json::Value& entry : (*doc)["versions"]) {
    if (!entry.is_object()) continue;
    auto type = entry.find("type");
    auto id = entry.find("id");
    if (type != entry.end() && *type == "release" && id != entry.end() && id->is_string())
      out.push_back(id->get<std::string>());
  }
  return out;
}

Result<Versions> papermc_versions(const http::Client& client, const std::string& project) {
  auto doc = get_json(client, std::string(kPaperFill) + "/v3/projects/" + project,
                      {project + " 버전 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  if (!doc->is_object() || !doc->contains("versions") || !(*doc)["versions"].is_object())
    return fail(project + " 버전 목록 형식이 형식이 맞지 않아요.");
  Versions out;
  // The family names are ignored and their lists run together; the order comes from the sort
  // afterwards.
  for (const auto& [family, list] : (*doc)["versions"].items()) {
    if (!list.is_array()) continue;
    for (const json::Value& item : list)
      if (item.is_string() && item.get<std::string>().find('-') == std::string::npos)
        out.push_back(item.get<std::string>());
  }
  sort_newest_unique(out);
  return out;
}

Result<Versions> purpur_versions(const http::Client& client) {
  auto doc = get_json(client, std::string(kPurpurApi) + "/v2/purpur", {"Purpur 버전 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  Versions out;
  if (!doc->is_object() || !doc->contains("versions") || !(*doc)["versions"].is_array()) return out;
  const json::Value& list = (*doc)["versions"];
  // Walked from the back, so ["1.20.6", "1.21"] comes out as 1.21, 1.20.6. Nothing is sorted here:
  // the result is newest first only as long as the publisher lists the oldest first.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->is_string()) out.push_back(it->get<std::string>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<Versions> fabric_game_versions(const http::Client& client) {
  auto doc = get_json(client, std::string(kFabricMeta) + "/v2/versions/game",
                      {"Fabric 버전 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  Versions out;
  if (!doc->is_array()) return out;
  for (const json::Value& entry : *doc) {
    if (!entry.is_object()) continue;
    auto stable = entry.find("stable");
    auto version = entry.find("version");
    // Comparing the JSON value with true is false for any other type, so an odd "stable" field
    // leaves the version out and does not throw.
    if (stable != entry.end() && *stable == true && version != entry.end() && version->is_string())
      out.push_back(version->get<std::string>());
  }
  return out;
}

Result<Versions> forge_versions(const http::Client& client) {
  auto doc = get_json(client, std::string(kForgeFiles) + "/net/minecraftforge/forge/promotions_slim.json",
                      {"Forge 버전 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  if (!doc->is_object() || !doc->contains("promos") || !(*doc)["promos"].is_object())
    return fail("Forge 버전 목록 형식이 형식이 맞지 않아요.");
  Versions out;
  // The keys join a game version and a promotion name, so "1.20.1-latest" and "1.20.1-recommended"
  // both give 1.20.1, and sort_newest_unique makes them one. A key without a dash is skipped.
  for (const auto& [key, value] : (*doc)["promos"].items())
    if (size_t dash = key.find('-'); dash != std::string::npos) out.push_back(key.substr(0, dash));
  sort_newest_unique(out);
  return out;
}

Result<Versions> neoforge_versions(const http::Client& client) {
  auto builds = fetch_neoforge_builds(client);
  if (!builds) return fail(builds.error());
  Versions out;
  for (const std::string& build : *builds) {
    if (is_snapshot_build(build)) continue;
    auto game = neoforge_game_version(build);
    // Many builds belong to one game version, so it is added once. Builds whose game version
    // cannot be told are passed over.
    if (!game || std::find(out.begin(), out.end(), *game) != out.end()) continue;
    out.push_back(*game);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return compare_versions(a, b) > 0; });
  return out;
}

Result<Versions> pumpkin_versions(const http::Client& client) {
  // Asks for one page, so at most 30 releases can appear in the list.
  auto doc = get_json(client, std::string(kGithubApi) + "/repos/Pumpkin-MC/Pumpkin/releases?per_page=30",
                      {"Pumpkin 배포 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  if (!doc->is_array()) return fail("Pumpkin 배포 목록이 형식이 맞지 않아요.");
  Versions releases, previews;
  for (const json::Value& entry : *doc) {
    if (!entry.is_object()) continue;
    auto tag = entry.find("tag_name");
    if (tag == entry.end() || !tag->is_string()) continue;
    auto pre = entry.find("prerelease");
    // The "nightly" tag counts as a preview even when the publisher does not mark it as one.
    bool preview = (pre != entry.end() && *pre == true) || *tag == "nightly";
    (preview ? previews : releases).push_back(tag->get<std::string>());
  }
  // Previews follow the releases whatever their age: nightly, v2, v1 is listed as v2, v1, nightly.
  // The tags are kept unaltered because resolve_pumpkin_download puts them in its address.
  releases.insert(releases.end(), previews.begin(), previews.end());
  if (releases.empty()) return fail("Pumpkin 배포 버전을 하나도 찾지 못했어요.");
  return releases;
}

}  // namespace

// The match is case-sensitive and may lie anywhere in the text.
bool is_snapshot_build(std::string_view version) { return version.find("SNAPSHOT") != std::string_view::npos; }

// On success there is at least one build, in the publisher's order. Snapshots are included, so a
// caller that does not want them has to filter, as neoforge_versions does.
Result<std::vector<std::string>> fetch_neoforge_builds(const http::Client& client) {
  auto doc = get_json(client, std::string(kNeoForgeMaven) + "/api/maven/versions/releases/net/neoforged/neoforge",
                      {"NeoForge 빌드 목록을 가져올 수 없어요: ", std::nullopt, "NeoForge 빌드 목록을 읽을 수 없어요: "});
  if (!doc) return fail(doc.error());
  std::vector<std::string> builds;
  if (doc->is_object() && doc->contains("versions") && (*doc)["versions"].is_array())
    for (const json::Value& item : (*doc)["versions"])
      if (item.is_string()) builds.push_back(item.get<std::string>());
  if (builds.empty()) return fail("NeoForge 빌드 목록이 비어 있어요.");
  return builds;
}

Result<std::vector<std::string>> fetch_core_versions(std::string_view core) {
  auto client = catalog_client();
  if (!client) return fail(client.error());
  // An empty list here is a success: there is no Minecraft version to choose for these proxies.
  if (core == "Velocity" || core == "BungeeCord") return Versions{};
  if (core == "Paper") return papermc_versions(*client, "paper");
  if (core == "Folia") return papermc_versions(*client, "folia");
  if (core == "Purpur") return purpur_versions(*client);
  if (core == "Fabric") return fabric_game_versions(*client);
  if (core == "Forge") return forge_versions(*client);
  if (core == "NeoForge") return neoforge_versions(*client);
  if (core == "Pumpkin") return pumpkin_versions(*client);
  // Any name not matched above gets the Vanilla list, whereas install_server_core refuses a name
  // it does not know.
  return vanilla_versions(*client);
}

Result<std::vector<std::string>> list_core_versions(std::string core) {
  // The lambda borrows `core`, which this function holds by value until the call has returned its
  // result.
  return run_on_network_worker([&] { return fetch_core_versions(core); });
}

}  // namespace ov::cores
