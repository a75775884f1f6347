// Palette, colour maps and tints of the world map.
#include "map/map_colours.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "map/picture_codec.hpp"

namespace ov::map {
namespace {

using Json = nlohmann::json;

// A missing position, a value that is not a text and a text that does not parse all end in the
// fallback, so a damaged palette entry still gets a colour.
uint32_t colour_of(const Json& array, size_t index, uint32_t fallback) {
  if (!array.is_array() || index >= array.size() || !array[index].is_string()) return fallback;
  return parse_colour_text(array[index].get_ref<const std::string&>()).value_or(fallback);
}

std::optional<uint32_t> optional_colour(const Json& array, size_t index) {
  if (!array.is_array() || index >= array.size() || !array[index].is_string()) return std::nullopt;
  return parse_colour_text(array[index].get_ref<const std::string&>());
}

float number_of(const Json& array, size_t index, float fallback) {
  if (!array.is_array() || index >= array.size() || !array[index].is_number()) return fallback;
  return array[index].get<float>();
}

// Reads [colour, tint]. A value that is not an array stays plain grey, and an unknown tint word
// leaves the colour untinted.
BlockColour read_block_colour(const Json& value) {
  BlockColour out;
  if (!value.is_array()) return out;
  out.colour = colour_of(value, 0, 0x808080) & 0xFFFFFF;
  if (value.size() > 1 && value[1].is_string()) {
    const std::string& tint = value[1].get_ref<const std::string&>();
    if (tint == "grass") out.tint = Tint::Grass;
    else if (tint == "foliage") out.tint = Tint::Foliage;
    else if (tint == "water") out.tint = Tint::Water;
    else if (tint.starts_with("fixed:")) {
      // "fixed:" is six characters long, so "fixed:3F76E4" passes on "3F76E4". The tint is set
      // only when the number parses; otherwise the block stays untinted.
      if (auto fixed = parse_colour_text(std::string_view(tint).substr(6))) {
        out.tint = Tint::Fixed;
        out.fixed = *fixed & 0xFFFFFF;
      }
    }
  }
  return out;
}

// Reads [temperature, downfall, water, grass, foliage, modifier]; a short array keeps the defaults
// for the rest. Grass and foliage stay unset when they cannot be read, which sends biome_tints to
// the colour maps.
BiomeEntry read_biome_entry(const Json& value) {
  BiomeEntry out;
  if (!value.is_array()) return out;
  out.temperature = number_of(value, 0, 0.8f);
  out.downfall = number_of(value, 1, 0.4f);
  out.water = colour_of(value, 2, 0x3F76E4) & 0xFFFFFF;
  if (auto g = optional_colour(value, 3)) out.grass = *g & 0xFFFFFF;
  if (auto f = optional_colour(value, 4)) out.foliage = *f & 0xFFFFFF;
  if (value.size() > 5 && value[5].is_string()) out.modifier = value[5].get<std::string>();
  return out;
}

// Cuts at the last colon: "minecraft:oak_leaves" gives "oak_leaves", and a name without a colon
// stays whole.
std::string_view name_path(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// "+7F" gives 127. An empty text, a lone "+" and any other character, "#" included, give none.
std::optional<uint32_t> parse_colour_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Tested after each digit, so the 64-bit value never grows past 36 bits. "FFFFFFFF" passes,
    // and a ninth F gives none.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

uint8_t to_channel(float value) {
  // Written as a negated comparison so that NaN also gives 0. Converting a float outside the range
  // of uint8_t would be undefined behaviour.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

// Works from red at bit 16 down to blue at bit 0 and drops bits 24 and up. A channel of 128 under
// a tint of 189 is 94.87 and becomes 94.
uint32_t multiply_colour(uint32_t base, uint32_t tint) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    float b = static_cast<float>((base >> shift) & 0xFF), t = static_cast<float>((tint >> shift) & 0xFF);
    out |= static_cast<uint32_t>(to_channel(b * t / 255.0f)) << shift;
  }
  return out;
}

std::optional<ColourMap> load_colour_map(const std::optional<std::string>& image_bytes) {
  if (!image_bytes) return std::nullopt;
  auto picture = decode_picture(*image_bytes);
  // Empty pictures are refused here because colour_map_at subtracts 1 from the unsigned width and
  // height.
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  ColourMap map{picture->width, picture->height, {}};
  map.rgb.resize(static_cast<size_t>(map.width) * map.height * 3);
  // The decoded picture has four bytes per pixel and the map keeps three, so alpha is dropped.
  for (size_t i = 0, n = static_cast<size_t>(map.width) * map.height; i < n; ++i)
    std::copy_n(&picture->rgba[i * 4], 3, &map.rgb[i * 3]);
  return map;
}

// Warm biomes lie to the left and wet ones to the top. Downfall is scaled by temperature first, so
// only the triangle where it does not exceed temperature is read. Temperature 0.5 with downfall
// 1.0 makes both values 0.5 and reads pixel 127, 127 of a 256 x 256 map.
uint32_t colour_map_at(const std::optional<ColourMap>& map, const BiomeEntry& entry, uint32_t fallback) {
  if (!map) return fallback;
  float t = std::clamp(entry.temperature, 0.0f, 1.0f);
  float d = std::clamp(entry.downfall, 0.0f, 1.0f) * t;
  // The position assumes 256 pixels a side; the minimum keeps a smaller map from being read past
  // its edge.
  uint32_t x = std::min(static_cast<uint32_t>((1.0f - t) * 255.0f), map->width - 1);
  uint32_t y = std::min(static_cast<uint32_t>((1.0f - d) * 255.0f), map->height - 1);
  const uint8_t* p = &map->rgb[(static_cast<size_t>(y) * map->width + x) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// A null entry stands for an unknown biome and takes the default one. A biome's own colour goes
// before the colour map, and the modifier is applied to grass after either.
BiomeTints biome_tints(const TextureSet& set, const BiomeEntry* entry) {
  const BiomeEntry& e = entry ? *entry : default_biome_entry();
  BiomeTints out;
  out.grass = e.grass ? *e.grass : colour_map_at(set.grass_map, e, 0x91BD59);
  // Averages each channel with 0x28340A in one addition. Clearing the lowest bit of each channel
  // first keeps the shift from pushing a bit into the channel below: 0x91BD59 becomes 0x5C7831.
  if (e.modifier == "dark_forest") out.grass = ((out.grass & 0xFEFEFE) + 0x28340A) >> 1;
  else if (e.modifier == "swamp") out.grass = 0x6A7039;
  out.foliage = e.foliage ? *e.foliage : colour_map_at(set.foliage_map, e, 0x48B518);
  out.water = e.water;
  return out;
}

uint32_t block_colour(const TextureSet& set, std::string_view name, const BiomeTints& tints) {
  auto it = set.block_colours.find(std::string(name));
  if (it == set.block_colours.end()) return 0x808080;
  return tinted_colour(it->second, tints);
}

uint32_t tinted_colour(const BlockColour& b, const BiomeTints& tints) {
  switch (b.tint) {
    case Tint::Grass: return multiply_colour(b.colour, tints.grass);
    case Tint::Foliage: return multiply_colour(b.colour, tints.foliage);
    case Tint::Water: return multiply_colour(b.colour, tints.water);
    case Tint::Fixed: return multiply_colour(b.colour, b.fixed);
    default: return b.colour;
  }
}

// The palette's tint decides first. The name is a second chance for blocks the palette does not
// list or tints otherwise.
bool is_foliage_block(const TextureSet& set, std::string_view name) {
  auto it = set.block_colours.find(std::string(name));
  if (it != set.block_colours.end() && it->second.tint == Tint::Foliage) return true;
  std::string_view path = name_path(name);
  return path.find("leaves") != std::string_view::npos || path == "vine" || path.ends_with("_vines") ||
         path.ends_with("_vine");
}

TextureSet build_texture_set(std::string_view palette_json, const std::optional<std::string>& grass_png,
                             const std::optional<std::string>& foliage_png) {
  TextureSet set;
  Json palette = Json::parse(palette_json, nullptr, false);
  // An unreadable palette returns before the colour maps are decoded, so biome_tints then works
  // from its fixed fallback colours.
  if (palette.is_discarded()) return set;
  if (palette.is_object()) {
    if (auto blocks = palette.find("blocks"); blocks != palette.end() && blocks->is_object())
      for (auto it = blocks->begin(); it != blocks->end(); ++it) set.block_colours[it.key()] = read_block_colour(*it);
    if (auto biomes = palette.find("biomes"); biomes != palette.end() && biomes->is_object())
      for (auto it = biomes->begin(); it != biomes->end(); ++it) set.biome_entries[it.key()] = read_biome_entry(*it);
  }
  set.grass_map = load_colour_map(grass_png);
  set.foliage_map = load_colour_map(foliage_png);
  return set;
}

}  // namespace ov::map
