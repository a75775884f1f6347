#pragma once
// The world map's extent: [x0, z0, x1, z1] in blocks.
#include <array>
#include <cstdint>

#include "json/record.hpp"

namespace ov {

using MapBounds = std::array<int32_t, 4>;

}  // namespace ov

OV_CUSTOM_TYPE(ov::MapBounds);
