/*
 * Resolves a core name, version and optional build to a publisher's file and puts it in the server
 * folder. install_server_core sends the name to one resolver; the resolver queries that
 * publisher's API and fills a DownloadSpec with an address and, where it finds one, a digest;
 * download_with_progress then fetches it. The Velocity resolver just picks a version and hands on
 * to the PaperMC one, while Forge and NeoForge leave this path for their installers. Failures
 * travel back as Result errors, so the "complete" stage is sent last, after the file is in place.
 */
#include "cores/core_download.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/event_hub.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/url_rules.hpp"
#include "cores/core_versions.hpp"
#include "cores/forge_install.hpp"
#include "cores/publishers.hpp"
#include "json/json.hpp"
#include "records/download.hpp"
#include "servers/launch_target.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

constexpr std::string_view kChecksumsAsset = "checksums.sha256";
constexpr std::string_view kSumsFailed = "Pumpkin 배포의 SHA-256 정보를 가져올 수 없어요: ";

// The first element of an array whose member `key` is the text `value`.
const json::Value* first_named(const json::Value& list, std::string_view key, std::string_view value) {
  // The result points into `list`, so the parsed document has to outlive it and stay unchanged
  // while the pointer is in use. A value that is no array counts as "not found", not as an error.
  if (!list.is_array()) return nullptr;
  for (const json::Value& item : list) {
    if (!item.is_object()) continue;
    auto found = item.find(key);
    if (found != item.end() && found->is_string() && found->get_ref<const std::string&>() == value) return &item;
  }
  return nullptr;
}

// The digest of the asset in a checksums file: the first line whose second
// word is the asset's name and whose first word has 64 characters.
std::optional<std::string> digest_line(std::string_view text, std::string_view asset) {
  for (const std::string& line : split_lines(text)) {
    std::vector<std::string_view> words;
    size_t at = 0;
    // Stops at two words, so anything after the name is ignored. When a word runs to the end of
    // the line, `end` is npos, and the next search from there finds nothing and leaves the loop
    // with a single word. The words are views into `line`, good for this pass alone.
    while (words.size() < 2) {
      at = line.find_first_not_of(" \t\v\f", at);
      if (at == std::string::npos) break;
      size_t end = line.find_first_of(" \t\v\f", at);
      words.push_back(std::string_view(line).substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    if (words.size() == 2 && words[1] == asset && words[0].size() == 64) return ascii_lower(words[0]);
  }
  return std::nullopt;
}

// The highest of the texts of `list` by version order, the first on a tie;
// only those that are not snapshots when `releases`.
std::optional<std::string> highest_version(const json::Value& list, bool releases) {
  // `best` borrows from `list` and is copied on return. Elements that are not text are passed
  // over, so an empty list, or one with no fitting text, gives none.
  const std::string* best = nullptr;
  for (const json::Value& item : list) {
    if (!item.is_string()) continue;
    const std::string& text = item.get_ref<const std::string&>();
    if (releases && is_snapshot_build(text)) continue;
    if (!best || compare_versions(text, *best) > 0) best = &text;
  }
  return best ? std::optional<std::string>(*best) : std::nullopt;
}

// The version a new Velocity server gets: the newest family (by its key's
// version, whatever order the document or the map keeps), and in it the
// newest release, or its newest version when it holds only snapshots.
std::optional<std::string> newest_velocity_version(const json::Value& families) {
  const json::Value* newest = nullptr;
  std::string_view newest_key;
  for (auto it = families.begin(); it != families.end(); ++it)
    if (!newest || compare_versions(it.key(), newest_key) > 0) {
      // The key is held by the document, not by the iterator, so the view in `newest_key` stays
      // good as the loop moves on. Comparing as versions matters because a map sorted by text
      // would put "10.0.0" before "3.0.0".
      newest = &it.value();
      newest_key = it.key();
    }
  // There is no falling back to an older family: if the newest one is no array or holds no text,
  // the result is none.
  if (!newest || !newest->is_array()) return std::nullopt;
  // For example, ["3.4.0-SNAPSHOT", "3.3.0"] gives 3.3.0 although the snapshot is higher, and
  // ["4.0.0-SNAPSHOT"] alone gives that snapshot through the second call.
  if (auto release = highest_version(*newest, true)) return release;
  return highest_version(*newest, false);
}

}  // namespace

void send_download_stage(EventHub& events, std::string_view stage, std::string_view core, std::string_view version) {
  events.emit("server-download",
              json::to_compact(ServerDownloadStage{std::string(stage), std::string(core), std::string(version)}));
}

// Takes two requests: the manifest gives the address of the version's own document, and that
// document gives the server file. `entry` points into `manifest`, which is why the manifest is
// kept until the address has been read.
Result<DownloadSpec> resolve_vanilla_download(const http::Client& client, const std::string& version) {
  auto manifest = get_json(client, std::string(kMojangMeta) + "/mc/game/version_manifest_v2.json",
                           {"Minecraft 버전 목록을 가져올 수 없어요: "});
  if (!manifest) return fail(manifest.error());
  const json::Value* versions = manifest->is_object() && manifest->contains("versions") ? &(*manifest)["versions"] : nullptr;
  const json::Value* entry = versions && !versions->empty() ? first_named(*versions, "id", version) : nullptr;
  auto address = entry ? text_at(*entry, "/url") : std::nullopt;
  if (!address) return fail("선택한 Minecraft 정식 버전을 찾을 수 없어요.");
  // The version's own document names the file and its digest: it comes
  // only from the publisher, over HTTPS.
  if (auto allowed = check_download_url(*address); !allowed) return fail(allowed.error());
  auto detail = get_json(client, *address, {"Minecraft 다운로드 정보를 가져올 수 없어요: "});
  if (!detail) return fail(detail.error());
  auto url = text_at(*detail, "/downloads/server/url");
  if (!url) return fail("이 Minecraft 버전은 전용 서버 파일을 제공하지 않아요.");
  DownloadSpec spec;
  spec.url = *url;
  // A missing digest is no error here; the spec then simply carries none.
  spec.sha1 = text_at(*detail, "/downloads/server/sha1");
  return spec;
}

// Serves Paper, Folia and Velocity alike, since they differ only in the project name within the
// address. With no build given it takes the first one marked STABLE in the publisher's order; with
// one given, the channel is not looked at.
Result<DownloadSpec> resolve_papermc_download(const http::Client& client, const std::string& project,
                                              const std::string& version, const std::optional<std::string>& build) {
  auto list = get_json(client,
                       std::string(kPaperFill) + "/v3/projects/" + project + "/versions/" + path_segment(version) +
                           "/builds",
                       {project + " 빌드 목록을 가져올 수 없어요: ",
                        project + "은(는) Minecraft " + version + "의 안정 빌드를 제공하지 않아요."});
  if (!list) return fail(list.error());
  const json::Value* chosen = nullptr;
  if (list->is_array()) {
    for (const json::Value& item : *list) {
      if (!item.is_object()) continue;
      if (!build) {
        auto channel = item.find("channel");
        if (channel != item.end() && *channel == "STABLE") {
          chosen = &item;
          break;
        }
      } else {
        auto id = item.find("id");
        if (id == item.end() || !id->is_number_integer()) continue;
        // The caller's build is text while the id is a JSON number, so the id is written out and
        // compared as text: 123 matches "123" but not "0123". Signed and unsigned numbers are read
        // apart so that a large id keeps its value.
        std::string text = id->is_number_unsigned() ? std::to_string(id->get<uint64_t>())
                                                    : std::to_string(id->get<int64_t>());
        if (text == *build) {
          chosen = &item;
          break;
        }
      }
    }
  }
  if (!chosen) {
    if (!build) return fail(project + "의 안정 빌드를 찾을 수 없어요.");
    return fail(project + " 빌드 " + *build + "을(를) 찾을 수 없어요.");
  }
  // "server:default" is one member name; the colon means nothing in a JSON pointer. The contains
  // test has to come before `at`, which throws when the path is absent.
  const json::Value::json_pointer server("/downloads/server:default");
  if (!chosen->contains(server) || !chosen->at(server).is_object())
    return fail(project + " 빌드의 다운로드 정보가 없어요.");
  const json::Value& download = chosen->at(server);
  auto url = text_at(download, "/url");
  if (!url) return fail(project + " 다운로드 주소가 형식이 맞지 않아요.");
  DownloadSpec spec;
  spec.url = *url;
  spec.sha256 = text_at(download, "/checksums/sha256");
  return spec;
}

// Takes no Minecraft version, because the proxy's own newest version is looked up here.
Result<DownloadSpec> resolve_velocity_download(const http::Client& client, const std::string& project) {
  auto doc = get_json(client, std::string(kPaperFill) + "/v3/projects/" + project,
                      {project + " 버전 목록을 가져올 수 없어요: "});
  if (!doc) return fail(doc.error());
  std::optional<std::string> version;
  if (doc->is_object() && doc->contains("versions") && (*doc)["versions"].is_object())
    version = newest_velocity_version((*doc)["versions"]);
  if (!version) return fail(project + "의 안정 버전을 찾을 수 없어요.");
  // No build is named, so the chosen version must have a STABLE build; if it has none, the error
  // comes from the PaperMC resolver.
  return resolve_papermc_download(client, project, *version, std::nullopt);
}

Result<DownloadSpec> resolve_purpur_download(const http::Client& client, const std::string& version,
                                             const std::optional<std::string>& build) {
  // "latest" is a word the API accepts in the place of a build number, so both cases share one
  // request.
  std::string wanted = build.value_or("latest");
  std::string base = std::string(kPurpurApi) + "/v2/purpur/" + path_segment(version) + "/";
  auto doc = get_json(client, base + path_segment(wanted),
                      {"Purpur 빌드 정보를 가져올 수 없어요: ",
                       "Purpur " + version + "의 빌드 " + wanted + "을(를) 찾을 수 없어요."});
  if (!doc) return fail(doc.error());
  auto number = text_at(*doc, "/build");
  if (!number) return fail("Purpur 빌드 정보가 형식이 맞지 않아요.");
  DownloadSpec spec;
  // The address uses the number from the reply, not `wanted`. Asking for "latest" and getting
  // build 2000 leads to ".../2000/download", so the file and the md5 below belong to the same
  // build even if a newer one appears in between.
  spec.url = base + path_segment(*number) + "/download";
  spec.md5 = text_at(*doc, "/md5");
  return spec;
}

// The server jar's address is put together from three parts: the game version, a loader that
// supports it and an installer. The loader is the caller's build, or the first one listed; the
// installer is chosen here and cannot be asked for. No digest is set.
Result<DownloadSpec> resolve_fabric_download(const http::Client& client, const std::string& version,
                                             const std::optional<std::string>& build) {
  std::string base = std::string(kFabricMeta) + "/v2/versions/loader/" + path_segment(version);
  auto loaders = get_json(client, base,
                          {"Fabric 버전 목록을 가져올 수 없어요: ", "Fabric은 Minecraft " + version + "을 지원하지 않아요."});
  if (!loaders) return fail(loaders.error());
  if (!loaders->is_array()) return fail("fabric-loader 정보를 찾을 수 없어요.");
  const json::Value* chosen = nullptr;
  if (!build) {
    // Must come before the index below, as element 0 of an empty array does not exist.
    if (loaders->empty()) return fail("fabric-loader 정보를 찾을 수 없어요.");
    chosen = &(*loaders)[0];
  } else {
    // text_at gives an optional, and an empty one is unequal to any build text, so an entry
    // without a loader version is skipped.
    for (const json::Value& item : *loaders)
      if (text_at(item, "/loader/version") == *build) {
        chosen = &item;
        break;
      }
    if (!chosen) return fail("fabric-loader " + *build + "은(는) Minecraft " + version + "에 없어요.");
  }
  auto loader = text_at(*chosen, "/loader/version");
  if (!loader) return fail("fabric-loader 버전이 형식이 맞지 않아요.");

  auto installers = get_json(client, std::string(kFabricMeta) + "/v2/versions/installer",
                             {"Fabric 설치기 목록을 가져올 수 없어요: "});
  if (!installers) return fail(installers.error());
  std::optional<std::string> installer;
  if (installers->is_array())
    for (const json::Value& item : *installers)
      if (item.is_object() && item.contains("stable") && item["stable"] == true) {
        // The first installer marked stable decides: the loop ends here even if its version is
        // missing, and the check below then reports the failure.
        installer = text_at(item, "/version");
        break;
      }
  if (!installer) return fail("Fabric 설치기를 하나도 찾지 못했어요.");
  DownloadSpec spec;
  spec.url = base + "/" + path_segment(*loader) + "/" + path_segment(*installer) + "/server/jar";
  return spec;
}

// What the other cores call a version is a release tag here, and it already fixes the file, so
// there is no separate build.
Result<DownloadSpec> resolve_pumpkin_download(const http::Client& client, const std::string& tag) {
  auto release = get_json(client,
                          std::string(kGithubApi) + "/repos/Pumpkin-MC/Pumpkin/releases/tags/" + path_segment(tag),
                          {"Pumpkin 배포 정보를 가져올 수 없어요: ", "Pumpkin 배포 버전 " + tag + "을 찾을 수 없어요."});
  if (!release) return fail(release.error());
  const json::Value* assets = release->is_object() && release->contains("assets") ? &(*release)["assets"] : nullptr;
  const json::Value* asset = assets && !assets->empty() ? first_named(*assets, "name", kPumpkinAsset) : nullptr;
  auto url = asset ? text_at(*asset, "/browser_download_url") : std::nullopt;
  if (!url) return fail("이 Pumpkin 배포 버전에는 Linux용 파일(" + std::string(kPumpkinAsset) + ")이 없어요.");
  DownloadSpec spec;
  spec.url = *url;

  // A release that publishes checksums must vouch for the file: a checksum
  // file that cannot be had, or lacks the file's line, stops the download.
  const json::Value* sums = first_named(*assets, "name", kChecksumsAsset);
  if (!sums) return spec;
  auto sums_url = text_at(*sums, "/browser_download_url");
  if (!sums_url) return fail(kSumsFailed, kChecksumsAsset);
  if (auto allowed = check_download_url(*sums_url); !allowed) return fail(allowed.error());
  // Sending, the status and reading the body can each fail with an error of their own kind. The
  // lambda turns all three into plain text, so that one place puts kSumsFailed in front.
  auto text = [&]() -> Result<std::string> {
    auto response = client.get(*sums_url);
    if (!response) return fail(response.error().message);
    if (auto status = response->error_for_status(); !status) return fail(status.error().message);
    auto body = response->text();
    if (!body) return fail(body.error().message);
    return std::move(*body);
  }();
  if (!text) return fail(kSumsFailed, text.error());
  spec.sha256 = digest_line(*text, kPumpkinAsset);
  if (!spec.sha256)
    return fail("Pumpkin 배포의 SHA-256 정보에 " + std::string(kPumpkinAsset) + " 줄이 없어요.");
  return spec;
}

Result<std::optional<fs::path>> install_server_core(EventHub& events, std::string_view core, std::string_view version,
                                                    const std::optional<std::string>& build, const fs::path& folder,
                                                    std::string_view operation_id) {
  auto client = core_download_client();
  if (!client) return fail(client.error());
  send_download_stage(events, "resolving", core, version);
  std::string v(version);
  // Starts out as the error for an unknown name, so a core that matches no branch below falls
  // through to the check after them. Vanilla, Pumpkin and Velocity do not use `build`.
  Result<DownloadSpec> spec = fail("알 수 없는 서버 코어예요.");
  if (core == "Vanilla") spec = resolve_vanilla_download(*client, v);
  else if (core == "Paper") spec = resolve_papermc_download(*client, "paper", v, build);
  else if (core == "Folia") spec = resolve_papermc_download(*client, "folia", v, build);
  else if (core == "Purpur") spec = resolve_purpur_download(*client, v, build);
  else if (core == "Fabric") spec = resolve_fabric_download(*client, v, build);
  else if (core == "Pumpkin") spec = resolve_pumpkin_download(*client, v);
  else if (core == "Velocity") spec = resolve_velocity_download(*client, "velocity");
  else if (core == "Forge" || core == "NeoForge") {
    InstallerJob job{events, *client, v, build, folder, operation_id};
    auto installed = core == "Forge" ? install_forge(job) : install_neoforge(job);
    if (!installed) return fail(installed.error());
    // Success with an empty optional tells the caller there is no single file to run. The
    // "downloading" and "complete" stages below are skipped on this path.
    return std::optional<fs::path>{};
  }
  if (!spec) return fail(spec.error());

  bool pumpkin = core == "Pumpkin";
  fs::path target = folder / (pumpkin ? std::string(kPumpkinExecutable) : std::string("server.jar"));
  send_download_stage(events, "downloading", core, version);
  if (auto got = download_with_progress(events, *client, *spec, target, core, version, operation_id); !got)
    return fail(got.error());
  // the Linux build runs as it is
  if (pumpkin && ::chmod(target.c_str(), 0755) != 0) return fail("다운로드 파일을 완성할 수 없어요: ", msg::failure_reason(errno));
  send_download_stage(events, "complete", core, version);
  return std::optional<fs::path>{target};
}

}  // namespace ov::cores
