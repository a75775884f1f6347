#include "cores/forge_install.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/captured_run.hpp"
#include "core/downloads.hpp"
#include "core/event_hub.hpp"
#include "core/workers.hpp"
#include "cores/core_download.hpp"
#include "cores/core_versions.hpp"
#include "cores/publishers.hpp"
#include "java/java_select.hpp"
#include "servers/core_detect.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

// Both probes of the Java that ran the installer end by then.
constexpr std::chrono::seconds kInstallerJavaProbe{15};
constexpr size_t kInstallerTailLines = 6;

// The first line of what `java -version` prints; empty when it prints nothing.
std::string java_line(const std::string& java) {
  platform::SpawnRequest request;
  request.argv = {java, "-version"};
  auto run = run_captured(request, {kInstallerJavaProbe, 64 * 1024, {}});
  if (!run) return "";
  std::string text = to_utf8_lossy(run->err.empty() ? run->out : run->err);
  return text.substr(0, text.find('\n'));
}

std::string last_lines(std::string_view log) {
  std::vector<std::string> kept;
  for (std::string& line : split_lines(log))
    if (!trim(line).empty()) kept.push_back(std::move(line));
  size_t from = kept.size() > kInstallerTailLines ? kept.size() - kInstallerTailLines : 0;
  std::string tail;
  for (size_t i = from; i < kept.size(); ++i) tail += (i == from ? "" : "\n") + kept[i];
  return tail;
}

// The common steps after the installer's address is known.
Result<> install_with(const InstallerJob& job, const std::string& url, const std::string& file_name,
                      std::string_view core) {
  auto sha1 = fetch_maven_sha1(job.client, url);
  if (!sha1) return fail(sha1.error());
  DownloadSpec spec;
  spec.url = url;
  spec.sha1 = *sha1;
  fs::path installer = job.folder / file_name;
  if (auto got = download_with_progress(job.events, job.client, spec, installer, core, job.version, job.operation_id);
      !got)
    return fail(got.error());
  send_download_stage(job.events, "installing", core, job.version);
  auto java = run_on_network_worker([&] { return select_server_java(job.events, "java", core, job.version); });
  if (!java) return fail(java.error());
  auto ran = run_server_installer(*java, installer, job.folder, core, job.operation_id);
  std::error_code ignored;
  fs::remove(installer, ignored);
  if (!ran && ran.error() == kDownloadCancelled)
    send_download_stage(job.events, "cancelled", core, job.version);
  return ran;
}

}  // namespace

Result<std::string> fetch_maven_sha1(const http::Client& client, const std::string& installer_url) {
  auto response = client.get(installer_url + ".sha1");
  if (!response) return fail("공식 SHA-1 정보를 가져올 수 없어요: ", response.error().message);
  if (auto status = response->error_for_status(); !status)
    return fail("공식 SHA-1 정보를 가져올 수 없어요: ", status.error().message);
  auto body = response->text();
  if (!body) return fail(body.error().message);
  std::string_view text = *body;
  size_t start = text.find_first_not_of(" \t\r\n\v\f");
  std::string_view word = start == std::string_view::npos ? std::string_view{} : text.substr(start);
  word = word.substr(0, word.find_first_of(" \t\r\n\v\f"));
  bool hex = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (word.size() != 40 || !hex) return fail("공식 SHA-1 정보 형식이 형식이 맞지 않아요.");
  return std::string(word);
}

Result<> install_forge(const InstallerJob& job) {
  std::string id;
  if (job.build) {
    id = *job.build;
  } else {
    auto promos = get_json(job.client, std::string(kForgeFiles) + "/net/minecraftforge/forge/promotions_slim.json",
                           {"Forge 빌드 목록을 가져올 수 없어요: "});
    if (!promos) return fail(promos.error());
    if (!promos->is_object() || !promos->contains("promos") || !(*promos)["promos"].is_object())
      return fail("Forge 빌드 목록 형식이 형식이 맞지 않아요.");
    const json::Value& table = (*promos)["promos"];
    auto member = table.find(job.version + "-recommended");
    if (member == table.end()) member = table.find(job.version + "-latest");
    if (member == table.end() || !member->is_string())
      return fail("Forge는 Minecraft " + job.version + "의 설치 빌드를 제공하지 않아요.");
    id = job.version + "-" + member->get<std::string>();
  }
  std::string segment = path_segment(id);
  std::string url = std::string(kForgeMaven) + "/net/minecraftforge/forge/" + segment + "/forge-" + segment +
                    "-installer.jar";
  return install_with(job, url, "forge-installer.jar", "Forge");
}

Result<> install_neoforge(const InstallerJob& job) {
  auto builds = fetch_neoforge_builds(job.client);
  if (!builds) return fail(builds.error());
  // Only the builds for exactly this Minecraft version: 21.4.10 is a build
  // for 1.21.4, never one for 1.21.
  std::vector<std::string> kept;
  for (const std::string& build : *builds)
    if (neoforge_game_version(build) == job.version) kept.push_back(build);

  std::string chosen;
  if (job.build) {
    auto found = std::find(kept.begin(), kept.end(), *job.build);
    if (found == kept.end()) return fail("NeoForge 빌드 " + *job.build + "을(를) 찾을 수 없어요.");
    chosen = *found;
  } else {
    if (kept.empty()) return fail("NeoForge는 Minecraft " + job.version + "용 설치 빌드를 제공하지 않아요.");
    auto pick = [&](auto&& wanted) {
      auto found = std::find_if(kept.rbegin(), kept.rend(), wanted);
      return found == kept.rend() ? std::optional<std::string>{} : std::optional<std::string>{*found};
    };
    chosen = pick([](const std::string& b) { return !is_snapshot_build(b) && !b.ends_with("-beta"); })
                 .or_else([&] { return pick([](const std::string& b) { return !is_snapshot_build(b); }); })
                 .value_or(kept.back());
  }
  std::string segment = path_segment(chosen);
  std::string url = std::string(kNeoForgeMaven) + "/releases/net/neoforged/neoforge/" + segment + "/neoforge-" +
                    segment + "-installer.jar";
  return install_with(job, url, "neoforge-installer.jar", "NeoForge");
}

Result<> run_server_installer(const std::string& java, const fs::path& installer, const fs::path& folder,
                              std::string_view core, std::string_view operation_id) {
  platform::SpawnRequest request;
  request.argv = {java, "-jar", installer.string(), "--installServer"};
  request.cwd = folder;
  CaptureRules rules;
  if (!operation_id.empty()) rules.stop = [operation_id] { return download_cancelled(operation_id); };
  auto run = run_captured(request, rules);
  if (!run) return fail(std::string(core) + " 설치기를 실행할 수 없어요: " + run.error());
  if (run->stopped) return fail(std::string(kDownloadCancelled));
  if (run->status.success()) return {};

  std::string log = to_utf8_lossy(run->out) + to_utf8_lossy(run->err);
  fs::path log_file = folder / "installer-log.txt";
  (void)write_file_atomically(log_file, log);
  return fail(std::string(core) + " 설치기가 끝내지 못했어요.\n\n쓴 Java: " + java_line(java) + "\n\n" +
              last_lines(log) + "\n\n전체 기록: " + path_text(log_file));
}

}  // namespace ov::cores
