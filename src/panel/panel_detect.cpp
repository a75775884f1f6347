#include <nlohmann/json.hpp>

#include "panel/panel_detect.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/addon_target.hpp"
#include "core/helpers.hpp"
#include "cores/pumpkin_plugins.hpp"
#include "servers/core_detect.hpp"

namespace ov::panel {
namespace {

constexpr size_t kLogHeadBytes = 131072;
constexpr std::string_view kDefaultJar = "server.jar";

bool ends_with_jar(std::string_view name) { return name.size() >= 4 && name.ends_with(".jar"); }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The egg uuid's name among the panel's nests.
std::optional<std::string> egg_named(const json::Value& nests, const std::string& uuid) {
  if (!nests.is_object() || !nests.contains("data") || !nests["data"].is_array()) return std::nullopt;
  json::Value::json_pointer eggs_at("/attributes/relationships/eggs/data");
  for (const json::Value& nest : nests["data"]) {
    if (!nest.contains(eggs_at) || !nest.at(eggs_at).is_array()) continue;
    for (const json::Value& egg : nest.at(eggs_at)) {
      if (!egg.is_object() || !egg.contains("attributes") || !egg["attributes"].is_object()) continue;
      const json::Value& attributes = egg["attributes"];
      auto id = attributes.find("uuid");
      auto name = attributes.find("name");
      if (id == attributes.end() || !id->is_string() || id->get<std::string>() != uuid) continue;
      if (name != attributes.end() && name->is_string()) return name->get<std::string>();
    }
  }
  return std::nullopt;
}

// Lines split at "\n", one "\r" before it dropped; a last line without "\n"
// counts when it is not empty.
std::vector<std::string_view> log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string version_from_log(std::string_view text, std::string_view core) {
  for (std::string_view line : log_lines(text)) {
    std::string lowered = ascii_lower(line);
    bool considered = line.find("(MC: ") != std::string_view::npos || lowered.find("running") != std::string::npos ||
                      lowered.find("server version") != std::string::npos ||
                      lowered.find("starting pumpkin") != std::string::npos;
    if (!considered) continue;
    auto candidate = pumpkin_version_from_log(line);
    if (!candidate) continue;
    if (core == "Pumpkin") return *candidate;
    std::string cut = clean_version_text(*candidate);
    if (looks_like_version(cut)) return cut;
  }
  return {};
}

}  // namespace

std::string clean_version_text(std::string_view text) {
  std::string trimmed = trim(text);
  size_t cut = trimmed.find_first_of(" +-@");
  return cut == std::string::npos ? trimmed : trimmed.substr(0, cut);
}

Result<std::string> Api::read_file_head(const ServerRef& ref, std::string_view path, size_t limit) const {
  auto url = download_url(ref, path);
  if (!url) return fail(url.error());
  auto client = panel_http_client();
  if (!client) return fail(client.error());
  auto response = client->get(*url);
  if (!response) return fail("데몬에서 파일을 받지 못했어요: " + describe_request_error(response.error()));
  if (response->status() < 200 || response->status() > 299)
    return fail("데몬이 파일을 주지 않았어요 (" + status_words(response->status()) + ").");
  std::string buffer;
  char chunk[16384];
  while (buffer.size() < limit) {
    auto got = response->read(std::span<char>(chunk, sizeof chunk));
    if (!got) return fail("받다가 끊겼어요: " + describe_request_error(got.error()));
    if (*got == 0) break;
    buffer.append(chunk, *got);
  }
  if (buffer.size() > limit) buffer.resize(limit);
  return buffer;
}

std::optional<std::string> Api::egg_name(std::string_view identifier) const {
  auto server = client("/servers/" + std::string(identifier));
  if (!server) return std::nullopt;
  json::Value::json_pointer egg_at("/attributes/egg");
  if (!server->contains(egg_at) || !server->at(egg_at).is_string()) return std::nullopt;
  std::string uuid = server->at(egg_at).get<std::string>();
  auto nests = client("/nests?include=eggs");
  if (!nests) return std::nullopt;
  return egg_named(*nests, uuid);
}

DetectedPanelServer detect_panel_server(const Api& api, const ServerRef& ref) {
  std::string core, version, jar;
  // 1. start-up variables
  if (auto startup = api.startup(ref)) {
    for (const PanelVariable& variable : startup->variables) {
      std::string key = upper_ascii(variable.env);
      std::string value = trim(variable.value);
      if (key.find("JAR") != std::string::npos && ends_with_jar(value)) jar = value;
      if ((key == "VERSION" || key == "MC_VERSION" || key == "MINECRAFT_VERSION") && !value.empty() &&
          ascii_lower(value) != "latest")
        version = value;
    }
  }
  // 2. jars in the root folder
  if (auto rows = api.list_files(ref, "")) {
    std::vector<std::string> jars;
    for (const FileRow& row : *rows)
      if (!row.directory && ends_with_jar(row.name)) jars.push_back(row.name);
    if (jar.empty() && !jars.empty())
      jar = std::find(jars.begin(), jars.end(), kDefaultJar) != jars.end() ? std::string(kDefaultJar) : jars.front();
    if (auto named = cores::core_from_words(jars, jar.empty() ? std::nullopt : std::optional(jar))) core = *named;
  }
  // 3. the egg's name
  if (core.empty())
    if (auto egg = api.egg_name(ref.server)) {
      std::string lowered = ascii_lower(*egg);
      if (auto named = core_display_name(lowered)) core = *named;
      else if (lowered.find("vanilla") != std::string::npos) core = "Vanilla";
    }
  // 4. a plugins folder
  if (core.empty())
    if (auto rows = api.list_files(ref, ""))
      for (const FileRow& row : *rows)
        if (row.directory && row.name == "plugins") core = "Paper";
  // 5. version_history.json
  if (version.empty())
    if (auto text = api.read_file(ref, "version_history.json")) {
      size_t at = text->find("(MC: ");
      if (at != std::string::npos) {
        size_t from = at + 5;
        size_t end = text->find(')', from);
        version = text->substr(from, end == std::string::npos ? std::string::npos : end - from);
      }
    }
  // 6. the newest folder under versions
  if (version.empty())
    if (auto rows = api.list_files(ref, "versions")) {
      const FileRow* best = nullptr;
      for (const FileRow& row : *rows)
        if (row.directory && looks_like_version(row.name) &&
            (!best || compare_versions(row.name, best->name) >= 0))
          best = &row;
      if (best) version = best->name;
    }
  // 7. the head of the latest log
  if (version.empty())
    if (auto head = api.read_file_head(ref, "logs/latest.log", kLogHeadBytes))
      version = version_from_log(to_utf8_lossy(*head), core);
  return {core.empty() ? std::string(kUnknownCore) : core, version.empty() ? std::string(kUnknownVersion) : version,
          jar};
}

}  // namespace ov::panel
