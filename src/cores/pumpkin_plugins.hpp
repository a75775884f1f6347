#pragma once
// Pumpkin's plugins are .wasm or .dll files in "plugins", switched off by the
// suffix ".deactivated"; the permissions a plugin needs are granted in
// pumpkin.toml. And a server's version as its log names it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::cores {

// None when the name is no Pumpkin plugin; else whether it is switched on:
// off when it ends in ".deactivated", in any letter case and as often as a
// toggle made it.
std::optional<bool> pumpkin_plugin_file(std::string_view name);
// The name of the same file in the other state.
std::string toggle_deactivated_name(std::string_view name);
// The plugin's name without its state suffix and extension.
std::string pumpkin_plugin_stem(std::string_view name);

// Makes pumpkin.toml grant `permission` to `plugin` under
// [plugins.overrides.<plugin>] allowed_permissions; the file is written also
// when the permission was already there.
Result<> set_pumpkin_plugin_permissions(const std::filesystem::path& folder, std::string_view plugin,
                                        std::string_view permission);

// The trimmed text between "(MC:" and the next ")" when it starts with a digit.
std::optional<std::string> version_in_mc_parentheses(std::string_view line);
// The server version one log or console line names, for any core.
std::optional<std::string> pumpkin_version_from_log(std::string_view line);

// The core named by the first table word in any of the texts (lower-cased
// first), the list in order and `extra` last.
std::optional<std::string> core_from_words(const std::vector<std::string>& words,
                                           const std::optional<std::string>& extra);

}  // namespace ov::cores
