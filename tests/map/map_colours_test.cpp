// The palette, colour maps and tints that colour the map's columns.
#include <gtest/gtest.h>

#include "map/map_colours.hpp"
#include "map/picture_codec.hpp"

namespace ov {
namespace {

using map::BiomeEntry;

// A bad palette entry costs only itself: a malformed tint leaves the block's own colour, and a
// malformed or missing colour gives grey 808080, while the other entries still load.
TEST(MapColours, PaletteEntriesFallBackElementByElement) {
  auto set = map::build_texture_set(R"({"blocks": {
      "minecraft:grass_block": ["7fb238", "grass"],
      "a:fixed": ["ff0000", "fixed:00ff00"],
      "a:bad_fixed": ["ff0000", "fixed:zz"],
      "a:hash": ["#ff0000"],
      "a:not_array": 5,
      "a:leafy": ["ffffff", "foliage"]},
    "biomes": {"minecraft:swamp": [0.8, 0.9, "617b64", "ffffff", null, "swamp"]}})",
                                    std::nullopt, std::nullopt);
  // Grass, foliage and water, in that order.
  map::BiomeTints tints{0x91BD59, 0x48B518, 0x3F76E4};
  // Each channel is colour * tint / 255, rounded down: 127 * 145 / 255 = 72, 178 * 189 / 255 = 131
  // and 56 * 89 / 255 = 19. In the next line red times green leaves nothing in any channel, hence
  // black.
  EXPECT_EQ(map::block_colour(set, "minecraft:grass_block", tints), (72u << 16 | 131u << 8 | 19u));
  EXPECT_EQ(map::block_colour(set, "a:fixed", tints), 0x000000u);
  EXPECT_EQ(map::block_colour(set, "a:bad_fixed", tints), 0xFF0000u);
  EXPECT_EQ(map::block_colour(set, "a:hash", tints), 0x808080u);
  EXPECT_EQ(map::block_colour(set, "a:not_array", tints), 0x808080u);
  EXPECT_EQ(map::block_colour(set, "a:unlisted", tints), 0x808080u);
  // Foliage is known either by its palette tint or by name: a "_leaves" ending in any namespace,
  // or the vine.
  EXPECT_TRUE(map::is_foliage_block(set, "a:leafy"));
  EXPECT_TRUE(map::is_foliage_block(set, "x:oak_leaves"));
  EXPECT_TRUE(map::is_foliage_block(set, "minecraft:vine"));
  EXPECT_FALSE(map::is_foliage_block(set, "minecraft:stone"));
  const BiomeEntry& swamp = set.biome_entries.at("minecraft:swamp");
  EXPECT_EQ(swamp.water, 0x617B64u);
  EXPECT_FALSE(swamp.foliage);
  EXPECT_EQ(map::biome_tints(set, &swamp).grass, 0x6A7039u);  // even over its own grass colour
}

TEST(MapColours, DarkForestAveragesItsGrassAndBadPaletteIsEmpty) {
  // Neither broken JSON nor a broken PNG is an error; the set is just empty, and tints fall back
  // to built-in colours, as they do for a null biome.
  auto empty = map::build_texture_set("not json", std::string("also not a png"), std::nullopt);
  EXPECT_TRUE(empty.block_colours.empty());
  EXPECT_FALSE(empty.grass_map);
  BiomeEntry dark;
  dark.modifier = "dark_forest";
  EXPECT_EQ(map::biome_tints(empty, &dark).grass, (92u << 16 | 120u << 8 | 49u));
  EXPECT_EQ(map::biome_tints(empty, nullptr).foliage, 0x48B518u);
}

TEST(MapColours, ColourMapsAreReadByTemperatureAndDownfall) {
  // each pixel holds its own x and y
  map::Picture p;
  p.width = p.height = 256;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) p.rgba.insert(p.rgba.end(), {uint8_t(x), uint8_t(y), 0, 255});
  // Encoded and read back as PNG, so the map takes the same way in as a real one.
  auto map = map::load_colour_map(map::encode_png(p).value());
  ASSERT_TRUE(map);
  auto at = [&](float t, float d) {
    BiomeEntry e;
    e.temperature = t;
    e.downfall = d;
    uint32_t c = map::colour_map_at(map, e, 0);
    // Red is the column and green the row that was looked up.
    return std::pair<int, int>(c >> 16, (c >> 8) & 0xFF);
  };
  // Temperature is clamped to 0..1 first, then downfall is clamped and multiplied by it. Column is
  // (1 - t) * 255 and row (1 - d * t) * 255, rounded down. For 2.0 and 0.5, t becomes 1: column 0,
  // row 127. For 0.5 and 2.0, d becomes 1 and the product 0.5: both 127. Without the
  // multiplication that row would be 0.
  EXPECT_EQ(at(2.0f, 0.5f), (std::pair{0, 127}));
  EXPECT_EQ(at(0.5f, 2.0f), (std::pair{127, 127}));
  EXPECT_EQ(at(-1.0f, 0.0f), (std::pair{255, 255}));
}

}  // namespace
}  // namespace ov
