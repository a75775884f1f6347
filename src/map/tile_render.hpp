#pragma once
// Draws a rectangle of a realm's map from region summaries and a texture
// set: up to 4 x 4 samples per pixel, relief, night light, void fill.
#include <cstdint>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "map/map_colours.hpp"
#include "map/region_summary.hpp"

namespace ov::map {

// Always gives a region: the empty one for a missing summary.
using RegionLoader = std::function<SharedRegion(int32_t region_x, int32_t region_z)>;

struct MapImageRequest {
  int64_t x0 = 0, z0 = 0;  // block at the north-west corner
  uint32_t width = 128, height = 128;
  float blocks_per_pixel = 1.0f;
  bool night = false;
  // bit 0: fill void columns; bytes 1..3: red, green, blue of the void
  uint32_t void_fill = 0;
};

inline constexpr uint32_t kVoidFillOff = 0x18000800;  // red 8, green 0, blue 24
inline constexpr uint32_t kVoidFillOn = kVoidFillOff | 1;

// The picture as 8-bit RGBA rows (no encoding).
std::vector<uint8_t> render_map_pixels(const RegionLoader& loader, const TextureSet& textures,
                                       const MapImageRequest& request, uint32_t& width, uint32_t& height);

// The same, encoded as PNG; the only error is the encoder's.
Result<std::string> render_map_image(const RegionLoader& loader, const TextureSet& textures,
                                     const MapImageRequest& request);

}  // namespace ov::map
