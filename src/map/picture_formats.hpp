#pragma once
// The small picture formats decoded by our own code, and OpenEXR. Each
// checks the header's size with picture_size_allowed before decoding.
#include <optional>
#include <string_view>

#include "map/picture_codec.hpp"

namespace ov::map {

std::optional<Picture> decode_farbfeld(std::string_view bytes);
std::optional<Picture> decode_qoi(std::string_view bytes);
std::optional<Picture> decode_dds(std::string_view bytes);  // uncompressed, BC1-BC3
std::optional<Picture> decode_ico(std::string_view bytes);  // PNG or DIB entries
std::optional<Picture> decode_pnm(std::string_view bytes);  // P1-P4, P7 (P5/P6 too)
std::optional<Picture> decode_exr(std::string_view bytes);

}  // namespace ov::map
