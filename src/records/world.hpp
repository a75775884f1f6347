#pragma once
// A server's worlds and players, and player profiles fetched from Mojang.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace ov {

// One player profile, as returned and as cached in mojang-cache.
struct MojangProfile {
  std::string uuid;
  std::string name;
  std::string head;  // a PNG data URL, or empty
  uint64_t fetchedAt = 0;

  bool operator==(const MojangProfile&) const = default;
};

// A cached profile this old (seconds) counts as absent.
inline constexpr uint64_t kProfileMaxAgeSecs = 604800;

struct InventoryItem {
  std::string id;
  int64_t count = 0;
  int64_t slot = 0;

  bool operator==(const InventoryItem&) const = default;
};

struct PlayerSnapshot {
  std::string uuid;
  std::string dimension;
  std::vector<double> position;  // x, y, z
  float health = 0;
  int32_t food = 0;
  int32_t experienceLevel = 0;
  std::string gameMode;
  std::vector<InventoryItem> inventory;
  uint64_t modifiedAt = 0;

  bool operator==(const PlayerSnapshot&) const = default;
};

// The Korean label of a save file's game mode; no tag is survival.
std::string game_mode_label(std::optional<int32_t> mode);

struct GameRule {
  std::string name;
  std::string value;

  bool operator==(const GameRule&) const = default;
};

struct WorldSettings {
  std::string levelName;
  std::string seed;  // decimal text, so that 64 bits survive JavaScript
  uint8_t difficulty = 0;
  bool hardcore = false;
  std::vector<int32_t> spawn;  // x, y, z
  int64_t lastPlayed = 0;
  std::vector<GameRule> gameRules;

  bool operator==(const WorldSettings&) const = default;
};

struct WorldEntry {
  std::string name;
  double sizeMib = 0;
  uint64_t modifiedAt = 0;
  bool hasLevelData = false;
  std::string realm;  // "overworld", "nether" or "end"
  std::string world;
  bool insideParent = false;

  bool operator==(const WorldEntry&) const = default;
};

// Bytes of every file below a folder; what cannot be read counts 0. Links
// are not followed. With `sizes`, the bytes below every folder met on the
// way are kept there too, under its path, so one walk sizes them all.
uint64_t folder_bytes(const std::filesystem::path& folder,
                      std::unordered_map<std::string, uint64_t>* sizes = nullptr);

// The row of a local world or dimension folder; nothing when the folder's
// last change cannot be read or lies before 1970. `bytes` is the folder's
// size when the caller measured it already; otherwise it is measured here.
std::optional<WorldEntry> world_entry(const std::filesystem::path& folder, std::string name, std::string realm,
                                      std::string world, bool has_level_data, bool inside_parent,
                                      std::optional<uint64_t> bytes = std::nullopt);

// A realm text kept when it is a safe name, else "overworld".
std::string sanitize_realm_name(std::string_view realm);

// One line of the world listing script on an SSH host: seven tab-separated
// fields, the size in KiB.
struct WorldLine {
  std::string name;
  uint64_t sizeKib = 0;
  uint64_t modifiedAt = 0;
  bool hasLevelData = false;
  std::string realm;
  std::string world;
  bool insideParent = false;

  bool operator==(const WorldLine&) const = default;
};
std::optional<WorldLine> parse_world_line(std::string_view line);

struct PlayerEntry {
  std::string name;
  std::string uuid;  // "—" when the list file gives none
  bool whitelisted = false;
  bool operator_ = false;
  bool banned = false;
  std::string source;  // "known", "whitelist", "ops" or "banned"

  bool operator==(const PlayerEntry&) const = default;

  // One element of a player list file, under that file's label.
  static std::optional<PlayerEntry> from_list_item(std::string_view label, const json::Value& item);
};

struct PlayerActivityEntry {
  std::string name;
  uint32_t sessions = 0;
  uint64_t lastSeenAt = 0;

  bool operator==(const PlayerActivityEntry&) const = default;
};

struct PlayerSpot {
  std::string name;
  std::string uuid;
  std::string dimension;
  double x = 0;
  double z = 0;
  uint64_t savedAt = 0;

  bool operator==(const PlayerSpot&) const = default;
};

struct PlayerAccessResult {
  bool viaConsole = false;
  bool added = false;

  bool operator==(const PlayerAccessResult&) const = default;
};

}  // namespace ov

OV_RECORD(ov::MojangProfile);
OV_RECORD(ov::InventoryItem);
OV_RECORD(ov::PlayerSnapshot);
OV_RECORD(ov::GameRule);
OV_RECORD(ov::WorldSettings);
OV_RECORD(ov::WorldEntry);
OV_RECORD(ov::PlayerEntry);
OV_RECORD(ov::PlayerActivityEntry);
OV_RECORD(ov::PlayerSpot);
OV_RECORD(ov::PlayerAccessResult);
