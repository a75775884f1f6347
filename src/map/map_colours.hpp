#pragma once
// The colours of the map: the add-on's palette.json with its grass and
// foliage colour maps, the tints of a biome and the base colour of a column.
// Channels are 32-bit floats; a channel turned back to 8 bits is clamped to
// 0..255 and truncated.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov::map {

enum class Tint : uint8_t { None, Grass, Foliage, Water, Fixed };

struct BlockColour {
  uint32_t colour = 0x808080;
  Tint tint = Tint::None;
  uint32_t fixed = 0;
};

struct BiomeEntry {
  float temperature = 0.8f;
  float downfall = 0.4f;
  uint32_t water = 0x3F76E4;
  std::optional<uint32_t> grass;
  std::optional<uint32_t> foliage;
  std::string modifier;
};

struct ColourMap {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

struct TextureSet {
  std::optional<ColourMap> grass_map, foliage_map;
  std::unordered_map<std::string, BlockColour> block_colours;
  std::unordered_map<std::string, BiomeEntry> biome_entries;
};

struct BiomeTints {
  uint32_t grass = 0, foliage = 0, water = 0;
};

// Never fails: what cannot be read takes its default.
TextureSet build_texture_set(std::string_view palette_json, const std::optional<std::string>& grass_png,
                             const std::optional<std::string>& foliage_png);
std::optional<ColourMap> load_colour_map(const std::optional<std::string>& image_bytes);
uint32_t colour_map_at(const std::optional<ColourMap>& map, const BiomeEntry& entry, uint32_t fallback);
BiomeTints biome_tints(const TextureSet& set, const BiomeEntry* entry);
uint32_t block_colour(const TextureSet& set, std::string_view name, const BiomeTints& tints);
// A listed block's colour under its tint.
uint32_t tinted_colour(const BlockColour& block, const BiomeTints& tints);
bool is_foliage_block(const TextureSet& set, std::string_view name);

// Hex digits as an unsigned 32-bit number (optional "+", no "#").
std::optional<uint32_t> parse_colour_text(std::string_view text);
// Each channel of base times tint / 255.
uint32_t multiply_colour(uint32_t base, uint32_t tint);
uint8_t to_channel(float value);

inline const BiomeEntry& default_biome_entry() {
  static const BiomeEntry entry;
  return entry;
}

}  // namespace ov::map
