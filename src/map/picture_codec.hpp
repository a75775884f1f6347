#pragma once
// Pictures in memory as 8-bit RGBA: decoding by content (never by name),
// resampling and PNG encoding. Sizes are read from the header first, and a
// picture over 16,384 px a side or 64 Mpx is refused before it is decoded.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::map {

inline constexpr std::string_view kNotAPicture = "그림 파일이 아니거나 열 수 없는 형식이에요.";

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // row by row from the top
};

// Fails with kNotAPicture for anything that is not a picture of a known
// format, that does not decode, or that is too large.
Result<Picture> decode_picture(std::string_view bytes);

// Whether a header's size may be decoded at all.
bool picture_size_allowed(uint64_t width, uint64_t height);

// 8-bit RGBA PNG; fails with the encoder's text.
Result<std::string> encode_png(const Picture& picture);

Picture resize_nearest(const Picture& in, uint32_t width, uint32_t height);
// Lanczos with three lobes, separable: the vertical pass first, f32 between.
Picture resize_lanczos3(const Picture& in, uint32_t width, uint32_t height);
Picture crop(const Picture& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

std::string png_data_url(std::string_view png);

}  // namespace ov::map
