/*
 * Reads a player's saved state from NBT and works out where that save lies on disk.
 * read_player_file parses the file and hands its root to player_snapshot_from_nbt, which gets the
 * item stacks from read_inventory_items. The path side is separate: level_name_in picks a world
 * folder name out of a properties text, and find_player_file looks for the file inside a world
 * folder. The functions share no state, so each can be called alone.
 */
#include "worlds/player_save.hpp"

#include <chrono>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/whole_file.hpp"

namespace ov {

namespace fs = std::filesystem;

std::vector<InventoryItem> read_inventory_items(const nbt::Value* inventory) {
  std::vector<InventoryItem> items;
  // A null pointer and a value that is no list both give an empty result, so the caller can pass
  // the answer of find on unchecked.
  const nbt::List* list = inventory ? inventory->list() : nullptr;
  if (!list) return items;
  for (const nbt::Value& element : list->items) {
    const nbt::Compound* stack = element.compound();
    if (!stack) continue;
    InventoryItem item;
    item.id = nbt::text(stack->find("id"));
    // Dropped stacks leave no gap in the result: an item's place is told by its slot, not by its
    // index.
    if (item.id.empty()) continue;
    // newer saves write "count", older ones "Count"
    const nbt::Value* count = stack->find("count");
    item.count = nbt::whole_number(count ? count : stack->find("Count"));
    item.slot = nbt::whole_number(stack->find("Slot"));
    items.push_back(std::move(item));
  }
  return items;
}

Result<PlayerSnapshot> player_snapshot_from_nbt(const nbt::Value& root, std::string uuid) {
  const nbt::Compound* data = root.compound();
  if (!data) return fail("플레이어 데이터 형식이 형식이 맞지 않아요.");
  PlayerSnapshot s;
  s.uuid = std::move(uuid);
  s.dimension = nbt::text(data->find("Dimension"));
  s.position = {0.0, 0.0, 0.0};
  const nbt::Value* pos = data->find("Pos");
  // A Pos with fewer than three elements leaves the position at the origin instead of filling it
  // in part.
  if (const nbt::List* list = pos ? pos->list() : nullptr; list && list->items.size() >= 3)
    for (size_t i = 0; i < 3; ++i) s.position[i] = nbt::real_number(&list->items[i]);
  s.health = static_cast<float>(nbt::real_number(data->find("Health")));
  s.food = static_cast<int32_t>(nbt::whole_number(data->find("foodLevel")));
  s.experienceLevel = static_cast<int32_t>(nbt::whole_number(data->find("XpLevel")));
  // A missing or non-numeric mode reaches the label as no value, which keeps it apart from a
  // stored 0.
  const nbt::Value* mode = data->find("playerGameType");
  s.gameMode = game_mode_label(nbt::is_number(mode) ? std::optional<int32_t>(static_cast<int32_t>(nbt::whole_number(mode)))
                                                    : std::nullopt);
  s.inventory = read_inventory_items(data->find("Inventory"));
  return s;
}

Result<PlayerSnapshot> read_player_file(const fs::path& path, std::string uuid) {
  auto doc = nbt::read_nbt_file(path);
  if (!doc) return fail(doc.error());
  auto snapshot = player_snapshot_from_nbt(doc->root, std::move(uuid));
  if (!snapshot) return snapshot;
  snapshot->modifiedAt = file_modified_secs(path);
  return snapshot;
}

std::string level_name_in(std::string_view properties) {
  for (const std::string& raw : split_lines(properties)) {
    std::string line = trim(raw);
    if (!line.starts_with("level-name=")) continue;
    // 11 is the length of "level-name=". The line " level-name=my world " gives "my world"; the
    // first matching line decides, even when its value is refused.
    std::string value = trim(std::string_view(line).substr(11));
    // The value has to be a single folder name, so "a/b" and "../x" both become "world".
    if (value.empty() || value.find_first_of("/\\:") != std::string::npos || value.front() == '.')
      return "world";
    return value;
  }
  return "world";
}

std::optional<fs::path> find_player_file(const fs::path& world_folder, std::string_view file_name) {
  for (const fs::path& candidate : {world_folder / "players" / "data" / file_name, world_folder / "playerdata" / file_name}) {
    // The error code overload makes a path that cannot be examined count as absent, and the search
    // moves on to the next folder.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ov
