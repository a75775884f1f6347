#pragma once
// Tile jobs: one tile of a server's map drawn from the add-on's map folder,
// with the regions and texture set it needs taken from or stored into the
// map tables.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "map/map_tables.hpp"
#include "records/instance.hpp"

namespace ov::map {

// The add-on's map folder of a local server, joined with the realm when it
// is not empty.
std::filesystem::path local_map_dir(const ServerInstance& server, std::string_view realm);
// The same folder of an SSH or panel server, relative to its folder, decided
// by the core alone since the folder is not at hand.
std::string remote_map_dir(const ServerInstance& server, std::string_view realm);

// A file of the map folder: its bytes, none when it does not exist, or the
// system's error text. Files over `limit` bytes are an error.
Result<std::optional<std::string>> read_map_file(const std::filesystem::path& file, size_t limit);

// 0 for "overworld", "nether" and "-cave" realms, else 1, with the void colour.
uint32_t void_fill_word(std::string_view realm);

struct TileJob {
  ServerInstance server;
  std::string realm;
  TileKey key;
  SharedIndex index;
  int32_t z = 0, tx = 0, ty = 0;
  bool night = false;
};

// The tile text ("partial:" first when some region failed to arrive).
Result<std::string> run_tile_job(const TileJob& job);

}  // namespace ov::map
