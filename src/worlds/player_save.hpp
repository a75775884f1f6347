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

// The world folder name in a server.properties text of a server on a host:
// the first line's level-name=, trimmed; "world" when it is no plain name.
// A local server's world is the one it opens (worlds/world_folder.hpp).
std::string level_name_in(std::string_view properties);

// <world>/players/data/<file>, else <world>/playerdata/<file>, when a regular
// file is there.
std::optional<std::filesystem::path> find_player_file(const std::filesystem::path& world_folder,
                                                      std::string_view file_name);

}  // namespace ov
