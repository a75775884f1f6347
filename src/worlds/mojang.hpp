#pragma once
// Player profiles and head icons from Mojang's profile and session services,
// kept seven days in mojang-cache in the app data folder.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "records/world.hpp"

namespace ov::mojang {

inline constexpr std::string_view kBadPlayerName = "Minecraft 닉네임은 영문·숫자·밑줄 16자 이내예요.";

// 1 to 16 ASCII letters, digits and "_": a name that is safe in a URL path,
// a file name and a console command.
bool is_player_name(std::string_view name);

// mojang-cache in the app data folder, made when missing.
Result<std::filesystem::path> mojang_cache_dir();

// 32 hex digits (once dashes go) as 8-4-4-4-12; anything else unchanged.
std::string dashed_uuid(std::string_view text);

std::optional<MojangProfile> read_cached_profile(const std::filesystem::path& cache, std::string_view key);
// Best effort: a failed write is ignored.
void write_cached_profile(const std::filesystem::path& cache, std::string_view key, const MojangProfile& profile);

// User agent, redirect_guard, 15 seconds a wait.
Result<http::Client> mojang_client();

Result<MojangProfile> profile_by_name(const std::filesystem::path& cache, std::string_view name);
// Nothing for a text that is not 32 hex digits once its dashes go, and for
// any failure; `name` comes from the session service's reply.
std::optional<MojangProfile> profile_by_uuid(const std::filesystem::path& cache, std::string_view uuid);

// The 8x8 face with its hat layer, scaled to 64x64, as a PNG data URL.
Result<std::string> skin_to_head_icon(std::string_view image);

// Commands.
Result<MojangProfile> lookup_mojang_profile(std::string name);
Result<std::map<std::string, std::string>> get_player_heads(std::vector<std::string> uuids);
Result<std::map<std::string, std::string>> get_heads_by_name(std::vector<std::string> names);

}  // namespace ov::mojang
