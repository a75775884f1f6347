/*
 * Fetches the builds that publishers offer for a server core and brings JSON, Maven metadata text
 * and plain version lists into one CoreBuild shape. fetch_core_builds picks the reader by core
 * name; list_core_builds and check_core_build both reach it through a network worker. Order within
 * a list carries meaning, because check_core_build compares the installed build with the first
 * stable entry from the front. A failed download is passed on as an error, whereas a reply of an
 * unexpected shape gives an empty or shorter list.
 */
#include "cores/core_builds.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/workers.hpp"
#include "cores/core_versions.hpp"
#include "cores/publishers.hpp"
#include "json/types.hpp"
#include "servers/core_detect.hpp"
#include "servers/instance_store.hpp"

OV_DEFINE_RECORD(ov::CoreBuild,
  "코어가 한 마인크래프트 버전에 내놓은 빌드 하나예요. 마인크래프트 버전과는 달라요: Paper의 한 버전에도 "
  "빌드가 224개나 있고, 그중 몇은 아직 시험 중이에요. 막 고쳐진 빌드를 먼저 써 보거나 문제가 생겼을 때 "
  "이전 빌드로 돌아갈 수 있게 골라요. 예전에는 늘 가장 최신 안정 빌드만 받았어요.",
  OV_FIELD(id, Required, "받을 때 쓰는 값이에요. Paper는 빌드 번호, Fabric은 로더 버전, Forge는 전체 Maven 버전이에요."),
  OV_FIELD(label, Required, "배포처가 보여 주는 그대로의 이름이에요."),
  OV_FIELD(channel, Required, "배포처가 부르는 채널 이름이에요. 없으면 비어 있어요."),
  OV_FIELD(stable, Required, "시험 빌드가 아니에요."),
  OV_FIELD(when, Required, "배포처가 적은 배포 시각이에요. 없으면 비어 있어요."))

namespace ov::cores {
namespace {

using BuildList = std::vector<CoreBuild>;

// Serves both Paper and Folia, which differ only in the project segment of the URL. Entries keep
// the order of the reply, and one without an integer id or a string channel is dropped without
// failing the rest.
Result<BuildList> papermc_builds(const http::Client& client, const std::string& project, const std::string& version) {
  auto doc = get_json(client,
                      std::string(kPaperFill) + "/v3/projects/" + project + "/versions/" + path_segment(version) +
                          "/builds",
                      {project + " 빌드 목록을 가져올 수 없어요: ", project + "은(는) Minecraft " + version + "용 빌드가 없어요."});
  if (!doc) return fail(doc.error());
  BuildList out;
  if (!doc->is_array()) return out;
  for (const json::Value& entry : *doc) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    auto channel = entry.find("channel");
    if (id == entry.end() || !id->is_number_integer() || channel == entry.end() || !channel->is_string()) continue;
    // an id past the signed range reads as unsigned: skipped, as the publisher never sends one
    if (id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(INT64_MAX)) continue;
    std::string number = std::to_string(id->get<int64_t>());
    std::string word = channel->get<std::string>();
    auto time = entry.find("time");
    // The channel keeps the publisher's spelling while the test ignores case: "STABLE" gives
    // stable = true, "BETA" gives false. A missing or non-string time becomes empty.
    out.push_back({number, number, word, equal_ignoring_ascii_case(word, "stable"),
                   time != entry.end() && time->is_string() ? time->get<std::string>() : ""});
  }
  return out;
}

Result<BuildList> purpur_builds(const http::Client& client, const std::string& version) {
  auto doc = get_json(client, std::string(kPurpurApi) + "/v2/purpur/" + path_segment(version),
                      {"Purpur 빌드 목록을 가져올 수 없어요: ", "Purpur는 Minecraft " + version + "용 빌드가 없어요."});
  if (!doc) return fail(doc.error());
  BuildList out;
  const json::Value::json_pointer all("/builds/all");
  // at() throws on a path that does not resolve, so contains() has to come first.
  if (!doc->contains(all) || !doc->at(all).is_array()) return out;
  const json::Value& list = doc->at(all);
  // Walked from the back, so ["10", "11"] is listed as 11, 10. The list holds bare strings, so
  // channel and time stay empty and each build counts as stable.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->is_string()) out.push_back({it->get<std::string>(), it->get<std::string>(), "", true, ""});
  return out;
}

// Takes no game version: the same loader list comes back whatever version the caller asked about.
Result<BuildList> fabric_loaders(const http::Client& client) {
  auto doc = get_json(client, std::string(kFabricMeta) + "/v2/versions/loader",
                      {"Fabric 로더 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  BuildList out;
  if (!doc->is_array()) return out;
  for (const json::Value& entry : *doc) {
    if (!entry.is_object()) continue;
    auto version = entry.find("version");
    if (version == entry.end() || !version->is_string()) continue;
    auto stable_flag = entry.find("stable");
    // Comparing with true instead of converting means a "stable" that is not a boolean reads as
    // false and does not throw.
    bool stable = stable_flag != entry.end() && *stable_flag == true;
    std::string name = version->get<std::string>();
    out.push_back({name, name, stable ? "" : "unstable", stable, ""});
  }
  return out;
}

Result<BuildList> forge_builds(const http::Client& client, const std::string& version) {
  auto text = get_text(client, std::string(kForgeMaven) + "/net/minecraftforge/forge/maven-metadata.xml",
                       {"Forge 빌드 목록을 가져올 수 없어요: "});
  if (!text) return fail(text.error());
  constexpr std::string_view kOpen = "<version>", kClose = "</version>";
  // The dash keeps longer versions out: "1.20-" does not match "1.20.1-47.1.0". For version 1.20.1
  // that entry gets the whole text as id and "47.1.0" as label.
  const std::string prefix = version + "-";
  BuildList out;
  size_t at = text->find(kOpen);
  while (at != std::string::npos) {
    size_t start = at + kOpen.size();
    size_t next = text->find(kOpen, start);
    // The piece stops at the next opening tag, so an element with no closing tag is skipped and
    // cannot swallow its neighbour.
    std::string_view piece = std::string_view(*text).substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (size_t close = piece.find(kClose); close != std::string_view::npos) {
      std::string full(piece.substr(0, close));
      if (full.starts_with(prefix)) out.push_back({full, full.substr(prefix.size()), "", true, ""});
    }
    at = next;
  }
  // Puts the entry that stood last in the metadata at the front.
  std::reverse(out.begin(), out.end());
  return out;
}

Result<BuildList> neoforge_builds(const http::Client& client, const std::string& version) {
  auto builds = fetch_neoforge_builds(client);
  if (!builds) return fail(builds.error());
  BuildList out;
  // The fetched list spans game versions, so it is filtered here, back to front. A "-beta" ending
  // marks a build as not stable.
  for (auto it = builds->rbegin(); it != builds->rend(); ++it)
    if (neoforge_game_version(*it) == version) out.push_back({*it, *it, "", !it->ends_with("-beta"), ""});
  return out;
}

}  // namespace

// Core names match exactly, case included. An unknown name yields an empty list, not an error,
// though a client that cannot be made fails first.
Result<std::vector<CoreBuild>> fetch_core_builds(std::string_view core, std::string_view version) {
  auto client = catalog_client();
  if (!client) return fail(client.error());
  std::string v(version);
  if (core == "Paper") return papermc_builds(*client, "paper", v);
  if (core == "Folia") return papermc_builds(*client, "folia", v);
  if (core == "Forge") return forge_builds(*client, v);
  if (core == "Purpur") return purpur_builds(*client, v);
  if (core == "Fabric") return fabric_loaders(*client);
  if (core == "NeoForge") return neoforge_builds(*client, v);
  return BuildList{};
}

Result<std::vector<CoreBuild>> list_core_builds(std::string core, std::string version) {
  return run_on_network_worker([&] { return fetch_core_builds(core, version); });
}

Result<CoreBuildNews> check_core_build(std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto builds = run_on_network_worker([&] { return fetch_core_builds(server->core, server->version); });
  if (!builds) return fail(builds.error());
  // Must precede the search below, whose fallback dereferences begin(). With nothing to compare,
  // the installed build is returned with blank fields and both flags false.
  if (builds->empty()) return CoreBuildNews{server->coreBuild, "", "", false, false};
  auto reference = std::find_if(builds->begin(), builds->end(), [](const CoreBuild& b) { return b.stable; });
  // With no stable build listed, the first entry stands in. For 12 (beta), 11 (stable) the
  // reference is 11; for 12 (beta) alone it is 12.
  if (reference == builds->end()) reference = builds->begin();
  return core_build_news(server->coreBuild, reference->id, reference->channel);
}

}  // namespace ov::cores
