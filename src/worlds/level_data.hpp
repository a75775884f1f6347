#pragma once
// A world's settings in level.dat, in the older layout (everything in
// level.dat) and the newer one (difficulty_settings and spawn in level.dat,
// game rules and seed in files under dimensions/minecraft/overworld/data).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/world.hpp"
#include "worlds/nbt.hpp"

namespace ov {

inline constexpr std::string_view kGameRulesFile = "dimensions/minecraft/overworld/data/minecraft/game_rules.dat";

struct LevelChanges {
  std::optional<uint8_t> difficulty;
  std::optional<bool> hardcore;
  std::optional<std::array<int32_t, 3>> spawn;
  std::vector<GameRule> gameRules;
};

Result<WorldSettings> read_level_dat(const std::filesystem::path& level_dat);

// Checks every change before the first write, then writes game_rules.dat
// (newer layout, rules given) and level.dat, each in the form it was read
// in. Returns the SHA-256 of level.dat as it was, 64 lower-case hex digits.
Result<std::string> write_level_dat(const std::filesystem::path& level_dat, const LevelChanges& changes);

// A game rule's value as the screen shows it.
std::string game_rule_text(const nbt::Value& value);

// dimensions/minecraft/overworld/data/minecraft beside the level.dat; none
// for a path without a parent folder.
std::optional<std::filesystem::path> overworld_data_folder(const std::filesystem::path& level_dat);

}  // namespace ov
