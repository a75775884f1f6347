// A skin's face with its hat layer, as the head icon the screens show.
#include <png.h>

#include <cstring>
#include <vector>

#include "core/base64.hpp"
#include "worlds/mojang.hpp"

namespace ov::mojang {

Result<std::string> skin_to_head_icon(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // This step reads only the header, so the dimensions can be checked before memory is set aside
  // for the pixels.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return fail("스킨 이미지를 읽을 수 없어요: ", image.message);
  // a skin is 64x64 or 64x32; anything far larger is not one
  if (image.width > 4096 || image.height > 4096) {
    // libpng releases the image itself when one of its calls fails or the read finishes; leaving
    // between the two steps needs this call.
    png_image_free(&image);
    return fail("스킨 이미지 크기가 형식이 맞지 않아요.");
  }
  // The format has to be set before PNG_IMAGE_SIZE, which depends on it: four bytes a pixel, so at
  // most 4096 x 4096 x 4 = 64 MiB.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return fail("스킨 이미지를 읽을 수 없어요: ", image.message);
  // The lookups below reach x = 47 and y = 15, so this lower bound keeps them inside the pixel
  // buffer.
  if (image.width < 64 || image.height < 32) return fail("스킨 이미지 크기가 형식이 맞지 않아요.");
  auto at = [&](uint32_t x, uint32_t y) { return &pixels[(static_cast<size_t>(y) * image.width + x) * 4]; };

  uint8_t face[8][8][4];
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t* base = at(8 + x, 8 + y);
      const uint8_t* hat = at(40 + x, 8 + y);
      // source-over: the hat pixel laid on the face by its alpha
      double a = hat[3] / 255.0, under = base[3] / 255.0;
      // The colours are not premultiplied, hence the division by out_a below. With a = 0.5 over an
      // opaque face, out_a is 1 and each channel is the mean of both; with both transparent, the
      // colour is 0.
      double out_a = a + under * (1 - a);
      for (int c = 0; c < 3; ++c) {
        double v = out_a > 0 ? (hat[c] * a + base[c] * under * (1 - a)) / out_a : 0;
        face[y][x][c] = static_cast<uint8_t>(v + 0.5);
      }
      face[y][x][3] = static_cast<uint8_t>(out_a * 255 + 0.5);
    }

  std::vector<uint8_t> icon(64 * 64 * 4);
  // Each face pixel becomes an 8x8 block: icon columns 8 to 15 all take face column 1.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) std::memcpy(&icon[(y * 64 + x) * 4], face[y / 8][x / 8], 4);

  png_image out;
  std::memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = 64;
  out.height = 64;
  out.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer libpng only reports the size needed; the second call writes the bytes and
  // updates size to the count written.
  if (!png_image_write_to_memory(&out, nullptr, &size, 0, icon.data(), 0, nullptr))
    return fail("머리 아이콘을 생성할 수 없어요: ", out.message);
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&out, png.data(), &size, 0, icon.data(), 0, nullptr))
    return fail("머리 아이콘을 생성할 수 없어요: ", out.message);
  png.resize(size);
  return "data:image/png;base64," + base64_encode(png);
}

}  // namespace ov::mojang
