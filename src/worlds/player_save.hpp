#pragma once
// A player's save file (<uuid>.dat in the world's players/data or
// playerdata folder) as a PlayerSnapshot.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/world.hpp"
#include "worlds/nbt.hpp"

namespace ov {

// "플레이어 데이터 형식이 형식이 맞지 않아요." when the root is no compound;
// `modifiedAt` is 0.
Result<PlayerSnapshot> player_snapshot_from_nbt(const nbt::Value& root, std::string uuid);

// The snapshot of a local save, `modifiedAt` from the file's time (0 when it
// cannot be read).
Result<PlayerSnapshot> read_player_file(const std::filesystem::path& path, std::string uuid);

// The stacks of a save's Inventory list, in list order.
std::vector<InventoryItem> read_inventory_items(const nbt::Value* inventory);

// The world folder name of a local server: Pumpkin's own setting, else
// level-name of server.properties; "world" when neither gives a plain name.
std::string read_level_name(const ServerInstance& server);
// The same from a server.properties text.
std::string level_name_in(std::string_view properties);

// <world>/players/data/<file>, else <world>/playerdata/<file>, when a regular
// file is there.
std::optional<std::filesystem::path> find_player_file(const std::filesystem::path& world_folder,
                                                      std::string_view file_name);

}  // namespace ov
