#include "cores/pumpkin_plugins.hpp"

#include <sstream>

#include "base/text.hpp"
#include "cores/pumpkin_toml.hpp"
#include "records/text_case.hpp"
#include "servers/core_detect.hpp"

namespace ov::cores {
namespace {

constexpr std::string_view kDeactivated = ".deactivated";

std::optional<std::string> first_word(std::string_view text) {
  std::stringstream words{trim(text)};
  std::string word;
  if (words >> word) return word;
  return std::nullopt;
}

// The name less every ".deactivated" at its end, in any letter case: a
// toggle of "x.wasm.DEACTIVATED" (exact case) makes
// "x.wasm.DEACTIVATED.deactivated", which must still list and switch back.
std::string_view without_states(std::string_view name, bool& off) {
  off = false;
  while (name.size() >= kDeactivated.size() && ascii_lower(name.substr(name.size() - kDeactivated.size())) == kDeactivated) {
    name.remove_suffix(kDeactivated.size());
    off = true;
  }
  return name;
}

}  // namespace

std::optional<bool> pumpkin_plugin_file(std::string_view name) {
  bool off = false;
  std::string lower = ascii_lower(without_states(name, off));
  if (lower.ends_with(".wasm") || lower.ends_with(".dll")) return !off;
  return std::nullopt;
}

std::string toggle_deactivated_name(std::string_view name) {
  if (name.ends_with(kDeactivated)) return std::string(name.substr(0, name.size() - kDeactivated.size()));
  return std::string(name) + std::string(kDeactivated);
}

std::string pumpkin_plugin_stem(std::string_view name) {
  bool off = false;
  name = without_states(name, off);
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

Result<> set_pumpkin_plugin_permissions(const std::filesystem::path& folder, std::string_view plugin,
                                        std::string_view permission) {
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return fail(doc.error());
  if (auto granted = doc->grant_plugin_permission(plugin, permission); !granted) return fail(granted.error());
  return save_pumpkin_toml(folder, *doc);
}

std::optional<std::string> version_in_mc_parentheses(std::string_view line) {
  size_t open = line.find("(MC:");
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(open + 4);
  size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string version = trim(rest.substr(0, close));
  if (version.empty() || version.front() < '0' || version.front() > '9') return std::nullopt;
  return version;
}

std::optional<std::string> pumpkin_version_from_log(std::string_view line) {
  if (auto version = version_in_mc_parentheses(line)) return version;
  std::string lower = lowercase(line);
  size_t at = lower.find("version ");
  size_t marker = 8;
  if (at == std::string::npos) {
    at = lower.find("starting pumpkin ");
    marker = 17;
  }
  if (at == std::string::npos) return std::nullopt;
  size_t after = at + marker;
  // lower-casing may change lengths: the place must fall on a character of
  // the line as received
  if (after >= line.size()) return std::nullopt;
  size_t pos = 0;
  while (pos < after) pos += utf8_sequence_length(line, pos);
  if (pos != after) return std::nullopt;
  return first_word(line.substr(after));
}

std::optional<std::string> core_from_words(const std::vector<std::string>& words,
                                           const std::optional<std::string>& extra) {
  for (const std::string& word : words)
    if (auto core = core_display_name(lowercase(word))) return core;
  if (extra) return core_display_name(lowercase(*extra));
  return std::nullopt;
}

}  // namespace ov::cores
