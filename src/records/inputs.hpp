#pragma once
// Command inputs of modpacks, worlds, players, server settings and uploads.
// They are only read; the commands check what the readers let through.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "records/world.hpp"  // GameRule, shared with the world settings reply

namespace ov {

// `input` of create_from_modpack.
struct ModpackCreateInput {
  std::string projectId;
  std::optional<std::string> path;  // a local .mrpack; absent or blank: download by projectId
  std::string operationId;
  uint32_t maxMemoryMib = 4096;

  bool operator==(const ModpackCreateInput&) const = default;
};

// `input` of import_mrpack.
struct MrpackImportInput {
  std::string id;
  std::string path;
  bool includeClientOnly = false;

  bool operator==(const MrpackImportInput&) const = default;
};

// x, y, z; read from an array of exactly three i32.
using SpawnPoint = std::array<int32_t, 3>;

// `input` of save_world_settings. An absent setting stays as the world has it.
struct WorldSettingsInput {
  std::string id;
  std::string world;
  std::optional<uint8_t> difficulty;  // 0..3 checked by the command
  std::optional<bool> hardcore;
  std::optional<SpawnPoint> spawn;
  std::vector<GameRule> gameRules;

  bool operator==(const WorldSettingsInput&) const = default;
};

// `input` of toggle_player_access.
struct PlayerAccessInput {
  std::string id;
  std::string name;
  std::string uuid;    // may be empty: the command finds the player by name
  std::string action;  // "operator", "ban", "whitelist" or "kick"

  bool operator==(const PlayerAccessInput&) const = default;
};

// One row of `properties` of save_server_properties.
struct PropertyEntry {
  std::string key;
  std::string value;

  bool operator==(const PropertyEntry&) const = default;
};

// One file of `files` of add_addon_upload: its bytes in `data` (standard
// base64), or, for a file the upload route took first, an empty `data` and
// that route's reference in `upload`.
struct UploadFile {
  std::string name;
  std::string data;
  std::string upload;

  bool operator==(const UploadFile&) const = default;
};

}  // namespace ov

OV_CUSTOM_TYPE(ov::SpawnPoint);
OV_RECORD(ov::ModpackCreateInput);
OV_RECORD(ov::MrpackImportInput);
OV_RECORD(ov::WorldSettingsInput);
OV_RECORD(ov::PlayerAccessInput);
OV_RECORD(ov::PropertyEntry);
OV_RECORD(ov::UploadFile);
