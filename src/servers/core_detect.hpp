#pragma once
// Which server software a folder holds, and its Minecraft version, read from
// the jar's name, its manifest and entries, and the folder's markers. Never
// starts anything and never fails: what it cannot tell is "직접 등록".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

inline constexpr std::string_view kUnknownCore = "직접 등록";
inline constexpr std::string_view kUnknownVersion = "확인 필요";

struct DetectedCore {
  std::string core;
  std::optional<std::string> version;
};

DetectedCore detect_core(const std::filesystem::path& folder,
                         const std::optional<std::filesystem::path>& jar);

// The core named by the first table word in an already lower-cased text.
std::optional<std::string> core_display_name(std::string_view lowered);

// The Minecraft version stated inside a jar (version.json, version.properties).
std::optional<std::string> minecraft_version_in_jar(const std::filesystem::path& jar);

// The version of the first "Starting Pumpkin " line of logs/latest.log.
std::optional<std::string> pumpkin_version_from_latest_log(const std::filesystem::path& folder);

// The trimmed text between the first "(MC:" and the next ")" when it starts
// with an ASCII digit: "(MC: 1.20.4)" gives 1.20.4.
std::optional<std::string> mc_version_in_parens(std::string_view line);

// The server version one log or console line names: the "(MC: ...)" one, else
// the word after "version " or "starting pumpkin " in any letter case.
std::optional<std::string> pumpkin_version_from_log(std::string_view line);

// A NeoForge version as the Minecraft version it stands for: 21.1.77 gives
// 1.21.1, 21.0.5 gives 1.21, 26.1.0.3 gives 26.1.
std::optional<std::string> neoforge_game_version(std::string_view neoforge);

}  // namespace ov
