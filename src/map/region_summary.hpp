#pragma once
// The add-on's region summaries ("r.X.Z.mnm"): their names, their bytes and
// what a column's recorded height means for the map.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::map {

inline constexpr size_t kRegionColumns = 512 * 512;
inline constexpr uint16_t kNoBlock = 0xFFFF;

// One decoded summary; shared read-only once built.
struct MapRegion {
  std::vector<std::string> block_names;
  std::vector<std::string> biome_names;
  std::vector<uint16_t> blocks;        // kNoBlock where nothing was recorded
  std::vector<uint16_t> floor_blocks;  // kNoBlock where there is none
  std::vector<uint16_t> biomes;
  std::vector<int16_t> heights;  // recorded height less the plant height
  std::vector<uint8_t> water_depths;
  std::vector<uint8_t> block_light;
  std::vector<uint8_t> void_marks;
  bool loaded = false;
  bool has_void_marks = false;

  // What the region holds in memory, for the cache's budget.
  size_t memory_bytes() const;
};

using SharedRegion = std::shared_ptr<const MapRegion>;

// "r.<x>.<z>.mnm" with both numbers signed 32-bit decimals.
std::optional<std::pair<int32_t, int32_t>> parse_region_name(std::string_view name);
std::string region_file_name(int32_t x, int32_t z);

// The whole file as read (gzip); none when it is not a usable summary.
std::optional<MapRegion> parse_map_region(std::string_view file_bytes);

// The one region that stands for every missing or unusable summary.
const SharedRegion& empty_map_region();

// 2 for two-block plants, 1 for one-block plants and covers, else 0.
int plant_height(std::string_view block_name);

// How many summaries were decoded since start-up (for the tests of sharing).
uint64_t region_decode_count();

}  // namespace ov::map
