// OpenEXR pictures: linear half floats brought to 8 bits with a 2.2 gamma.
#include <ImfArray.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/picture_formats.hpp"

namespace ov::map {
namespace {

// Decodes an OpenEXR picture from memory. decode_exr wraps the bytes in a MemoryStream, which the
// library reads and seeks through, and exr_channel brings each float to 8 bits. Failures inside
// the library or the stream surface as exceptions, which decode_exr turns into nullopt.
class MemoryStream : public Imf::IStream {
 public:
  explicit MemoryStream(std::string_view bytes) : Imf::IStream("picture"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    if (n < 0 || at_ + static_cast<uint64_t>(n) > bytes_.size()) throw std::runtime_error("picture ends early");
    std::memcpy(c, bytes_.data() + at_, static_cast<size_t>(n));
    at_ += static_cast<uint64_t>(n);
    // False tells the library that the last byte has been read; it is not an error.
    return at_ < bytes_.size();
  }
  uint64_t tellg() override { return at_; }
  void seekg(uint64_t pos) override { at_ = pos; }

 private:
  std::string_view bytes_;
  uint64_t at_ = 0;
};

uint8_t exr_channel(float linear, bool gamma) {
  // Written as a negated test so that NaN gives 0 too.
  if (!(linear > 0.0f)) return 0;
  // Colour gets the gamma and alpha stays linear: 0.5 becomes 186 as colour and 128 as alpha.
  float v = gamma ? std::pow(std::min(linear, 1.0f), 1.0f / 2.2f) : std::min(linear, 1.0f);
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

std::optional<Picture> decode_exr(std::string_view bytes) {
  try {
    MemoryStream stream(bytes);
    Imf::RgbaInputFile file(stream, 1);
    const Imath::Box2i window = file.dataWindow();
    int64_t w = int64_t{window.max.x} - window.min.x + 1, h = int64_t{window.max.y} - window.min.y + 1;
    if (w <= 0 || h <= 0 || !picture_size_allowed(static_cast<uint64_t>(w), static_cast<uint64_t>(h)))
      return std::nullopt;
    Imf::Array2D<Imf::Rgba> pixels(h, w);
    // The library addresses pixels by absolute coordinates, so the base is shifted back. With the
    // window's corner at (10, 5) and w = 100 it moves by 510, and that corner lands on element 0.
    file.setFrameBuffer(&pixels[0][0] - window.min.x - window.min.y * w, 1, static_cast<size_t>(w));
    file.readPixels(window.min.y, window.max.y);
    Picture p;
    p.width = static_cast<uint32_t>(w);
    p.height = static_cast<uint32_t>(h);
    p.rgba.resize(static_cast<size_t>(w * h * 4));
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const Imf::Rgba& px = pixels[y][x];
        uint8_t* out = &p.rgba[static_cast<size_t>((y * w + x) * 4)];
        out[0] = exr_channel(px.r, true);
        out[1] = exr_channel(px.g, true);
        out[2] = exr_channel(px.b, true);
        out[3] = exr_channel(px.a, false);
      }
    return p;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace ov::map
