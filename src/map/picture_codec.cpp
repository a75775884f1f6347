// Decoding by content through the format libraries, resampling and PNG
// encoding. Every decoder reads the picture's size from its header and
// refuses an oversized one before any pixel buffer is made.
#include "map/picture_codec.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <spng.h>
#include <stb/stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "core/base64.hpp"
#include "map/picture_formats.hpp"

namespace ov::map {
namespace {

using namespace std::string_view_literals;

// Turns picture bytes of many formats into one form, 8-bit RGBA rows from the top, and resizes,
// crops and encodes that form. decode_picture hands the bytes to decode_known, which picks a
// decoder by the leading bytes; the library-backed decoders are here and the others come from
// picture_formats.hpp. A decoder gives nullopt on failure, and decode_picture turns that into a
// single message. The decoders here check picture_size_allowed before they call blank_picture,
// which the resamplers and crop use for their output too.
bool starts(std::string_view bytes, std::string_view magic) { return bytes.starts_with(magic); }

// Starts as transparent black, which decode_gif relies on for pixels it skips. Widening w to
// size_t first keeps the product from wrapping at 32 bits. The size itself is the caller's to
// check.
Picture blank_picture(uint32_t w, uint32_t h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  return p;
}

std::optional<Picture> decode_png(std::string_view bytes) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return std::nullopt;
  // Chunks with a wrong checksum are used all the same, critical and ancillary alike, so a bad CRC
  // alone does not refuse a picture.
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  // Caps one chunk at 8 MiB and the chunks held in memory at 16 MiB, which the limit on width and
  // height does not cover.
  spng_set_chunk_limits(ctx.get(), 8 * 1024 * 1024, 16 * 1024 * 1024);
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return std::nullopt;
  spng_ihdr ihdr;
  // spng calls return 0 on success, so a true value in these conditions means failure.
  if (spng_get_ihdr(ctx.get(), &ihdr) || !picture_size_allowed(ihdr.width, ihdr.height)) return std::nullopt;
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return std::nullopt;
  Picture p = blank_picture(ihdr.width, ihdr.height);
  // The library writes size bytes into the buffer, so the two must agree before decoding.
  if (size != p.rgba.size()) return std::nullopt;
  // SPNG_DECODE_TRNS applies the tRNS chunk; without it, pictures that keep their transparency
  // there would come out opaque.
  if (spng_decode_image(ctx.get(), p.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) return std::nullopt;
  return p;
}

// base must stay the first member: libjpeg hands back a pointer to it, and jpeg_failed casts that
// to the whole struct to reach the jump buffer.
struct JpegFailure {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, and its default ends the process. The jump lands in
// decode_jpeg's setjmp branch instead.
[[noreturn]] void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
// Swallows warnings and trace messages, which the default handler may print to stderr.
void jpeg_quiet(j_common_ptr, int) {}

std::optional<Picture> decode_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.base);
  failure.base.error_exit = jpeg_failed;
  failure.base.emit_message = jpeg_quiet;
  // What changes after setjmp lives on the heap, behind a pointer that does not.
  struct Work {
    Picture picture;
    std::vector<uint8_t> row;
  };
  const auto work = std::make_unique<Work>();
  Picture* const picture = &work->picture;
  std::vector<uint8_t>& row = work->row;
  // Set before the decompressor is created, since creation can fail too. The zeroed info lets
  // jpeg_destroy_decompress run even if nothing was allocated yet.
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  // The bytes are read in place, not copied, so they must stay alive until decoding ends.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !picture_size_allowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  // libjpeg can turn YCCK into CMYK but not CMYK into RGB, so both are taken as CMYK and converted
  // by hand below.
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  *picture = blank_picture(info.output_width, info.output_height);
  // Both output spaces have four components, so a row is width * 4 bytes and fits one row of the
  // picture exactly.
  row.resize(static_cast<size_t>(info.output_width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    uint8_t* out = &picture->rgba[static_cast<size_t>(info.output_scanline) * info.output_width * 4];
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    if (!cmyk) {
      std::memcpy(out, row.data(), row.size());
      continue;
    }
    // Adobe writes CMYK inverted: each value is already 255 - ink
    for (size_t x = 0; x < info.output_width; ++x) {
      const uint8_t* c = &row[x * 4];
      // With inverted values the product of colour and black gives the light left: 200 and 128
      // make 200 * 128 / 255 = 100.
      for (int k = 0; k < 3; ++k) out[x * 4 + k] = static_cast<uint8_t>(c[k] * c[3] / 255);
      out[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // The picture is reached through a pointer, so without the explicit move the pixels would be
  // copied.
  return std::move(*picture);
}

struct GifSource {
  std::string_view bytes;
  size_t at = 0;
};

// Gives giflib at most what is left and moves the cursor by that much, so at never passes the end.
// A short count is how giflib learns that the data ran out.
int gif_read(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), src->bytes.size() - src->at);
  std::memcpy(out, src->bytes.data() + src->at, n);
  src->at += n;
  return static_cast<int>(n);
}

// Draws the first frame only, placed on a canvas of the full logical screen; later frames are
// ignored.
std::optional<Picture> decode_gif(std::string_view bytes) {
  GifSource src{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&src, gif_read, &error), [](GifFileType* g) {
    int e;
    DGifCloseFile(g, &e);
  });
  if (!gif || !picture_size_allowed(gif->SWidth, gif->SHeight) || gif->SWidth == 0 || gif->SHeight == 0)
    return std::nullopt;
  // A failed slurp is tolerated once a frame has been recorded, so an animation that breaks off
  // later still gives its first picture.
  if (DGifSlurp(gif.get()) != GIF_OK && gif->ImageCount == 0) return std::nullopt;
  if (gif->ImageCount < 1) return std::nullopt;
  const SavedImage& frame = gif->SavedImages[0];
  // A frame's own palette takes precedence over the file's shared one.
  const ColorMapObject* colours = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  if (!colours || !frame.RasterBits) return std::nullopt;
  GraphicsControlBlock control{};
  // 0 is a real palette index, so "no transparency" needs its own value. It holds unless the
  // frame's control block names an index.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif.get(), 0, &control);
  Picture p = blank_picture(static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight));
  const GifImageDesc& d = frame.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      int px = d.Left + x, py = d.Top + y;
      // A frame's offset and size may reach past the screen; the part outside is cut off.
      if (px < 0 || py < 0 || px >= gif->SWidth || py >= gif->SHeight) continue;
      int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
      // Transparent pixels and indices beyond the palette keep the canvas's transparent black.
      if (index == control.TransparentColor || index >= colours->ColorCount) continue;
      uint8_t* out = &p.rgba[(static_cast<size_t>(py) * p.width + px) * 4];
      out[0] = colours->Colors[index].Red;
      out[1] = colours->Colors[index].Green;
      out[2] = colours->Colors[index].Blue;
      out[3] = 255;
    }
  return p;
}

std::optional<Picture> decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int w = 0, h = 0;
  if (!WebPGetInfo(data, bytes.size(), &w, &h) || !picture_size_allowed(w, h)) return std::nullopt;
  Picture p = blank_picture(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  if (!WebPDecodeRGBAInto(data, bytes.size(), p.rgba.data(), p.rgba.size(), w * 4)) return std::nullopt;
  return p;
}

struct TiffSource {
  std::string_view bytes;
  toff_t at = 0;
};

tsize_t tiff_read(thandle_t h, tdata_t out, tsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  size_t count = std::min<size_t>(static_cast<size_t>(n), s->bytes.size() - std::min<size_t>(s->at, s->bytes.size()));
  std::memcpy(out, s->bytes.data() + s->at, count);
  s->at += count;
  return static_cast<tsize_t>(count);
}
// libtiff will not open a client without a write callback, so this one exists only to report
// failure.
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return -1; }
// toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back:
// position 100 with an offset of -20 gives 80.
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->bytes.size();
  s->at = base + off;
  return s->at;
}
// There is nothing to release: the source lives on decode_tiff's stack.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
// Returning 0 says that no mapping is available, so libtiff goes through tiff_read.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

std::optional<Picture> decode_tiff(std::string_view bytes) {
  // These handlers are process-wide, so this silences libtiff for its other users in the process
  // as well.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TiffSource src{bytes};
  // src is declared before tif and so is destroyed after it, which keeps it alive while TIFFClose
  // runs.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(
      TIFFClientOpen("picture", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                     tiff_unmap),
      TIFFClose);
  if (!tif) return std::nullopt;
  // A missing tag leaves its 0 in place, and the size check then refuses the picture.
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (!picture_size_allowed(w, h)) return std::nullopt;
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // TOPLEFT puts the top row first, as Picture needs. The final 0 tells libtiff to carry on after
  // a read error instead of stopping.
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return std::nullopt;
  Picture p = blank_picture(w, h);
  for (size_t i = 0; i < raster.size(); ++i) {
    p.rgba[i * 4] = static_cast<uint8_t>(TIFFGetR(raster[i]));
    p.rgba[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
    p.rgba[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
    p.rgba[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(raster[i]));
  }
  return p;
}

// BMP, Radiance HDR and binary PNM (P5, P6).
std::optional<Picture> decode_with_stb(std::string_view bytes) {
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  // stb takes the length as an int, so a longer input is cut to INT32_MAX rather than turning
  // negative.
  int len = static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX));
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels) || !picture_size_allowed(w, h)) return std::nullopt;
  // Asking for 4 channels makes stb expand grey and RGB to RGBA, so its buffer is as long as
  // p.rgba and can be copied whole.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, len, &w, &h, &channels, 4),
                                                   stbi_image_free);
  if (!pixels) return std::nullopt;
  Picture p = blank_picture(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  std::memcpy(p.rgba.data(), pixels.get(), p.rgba.size());
  return p;
}

// The order matters for PNM: P5 and P6 go to stb before the general P1 to P7 test, so decode_pnm
// gets only the other kinds from here.
std::optional<Picture> decode_known(std::string_view bytes) {
  if (starts(bytes, "\x89PNG\r\n\x1a\n")) return decode_png(bytes);
  if (starts(bytes, "\xFF\xD8\xFF")) return decode_jpeg(bytes);
  if (starts(bytes, "GIF87a") || starts(bytes, "GIF89a")) return decode_gif(bytes);
  // RIFF is a container for other data too, such as WAV sound, so the type at offset 8 has to
  // match as well.
  if (bytes.size() >= 12 && starts(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return decode_webp(bytes);
  if (starts(bytes, "II*\0"sv) || starts(bytes, "MM\0*"sv)) return decode_tiff(bytes);
  if (starts(bytes, "BM") || starts(bytes, "#?RADIANCE") || starts(bytes, "#?RGBE") || starts(bytes, "P5") ||
      starts(bytes, "P6"))
    return decode_with_stb(bytes);
  if (starts(bytes, "v/1\x01")) return decode_exr(bytes);
  if (starts(bytes, "farbfeld")) return decode_farbfeld(bytes);
  if (starts(bytes, "qoif")) return decode_qoi(bytes);
  if (starts(bytes, "DDS ")) return decode_dds(bytes);
  // The sv suffix keeps the zero bytes. As a plain C string this prefix would be empty and match
  // every input.
  if (starts(bytes, "\0\0\1\0"sv)) return decode_ico(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return decode_pnm(bytes);
  return std::nullopt;
}

// The sinc of x times the sinc of x / 3, and zero from 3 outwards. Near x = 0 the formula would
// divide 0 by 0, so its limit of 1 is returned.
float lanczos3(float x) {
  x = std::fabs(x);
  if (x >= 3.0f) return 0.0f;
  if (x < 1e-6f) return 1.0f;
  constexpr float pi = 3.14159265358979f;
  float a = pi * x, b = pi * x / 3.0f;
  return (std::sin(a) / a) * (std::sin(b) / b);
}

// The taps of each output sample along one axis of `in_size` samples.
struct Taps {
  size_t first;
  std::vector<float> weights;
};

// Works out, for each output sample, the first input sample it reads and the normalised weights
// from there on. Both sizes must be at least 1. For 8 samples to 4, ratio and scale are 2 and
// support is 6; output 0 is centred at 1.0, so its range of -5 to 7 is cut to samples 0 to 6.
std::vector<Taps> lanczos_taps(uint32_t in_size, uint32_t out_size) {
  float ratio = static_cast<float>(in_size) / static_cast<float>(out_size);
  // Shrinking widens the kernel so that every input sample counts, which prevents aliasing.
  // Enlarging keeps it at three samples a side.
  float scale = std::max(ratio, 1.0f);
  float support = 3.0f * scale;
  std::vector<Taps> taps(out_size);
  for (uint32_t o = 0; o < out_size; ++o) {
    float centre = (static_cast<float>(o) + 0.5f) * ratio;
    auto left = static_cast<int64_t>(std::floor(centre - support));
    auto right = static_cast<int64_t>(std::ceil(centre + support));
    left = std::clamp<int64_t>(left, 0, in_size - 1);
    // Keeps at least one tap for each output sample, even at the edges.
    right = std::clamp<int64_t>(right, left + 1, in_size);
    Taps& t = taps[o];
    t.first = static_cast<size_t>(left);
    float sum = 0;
    for (int64_t i = left; i < right; ++i) {
      float w = lanczos3((static_cast<float>(i) + 0.5f - centre) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    // Makes the weights add up to 1, so a flat area keeps its value, also at the edges where part
    // of the kernel is cut off.
    if (sum != 0)
      for (float& w : t.weights) w /= sum;
  }
  return taps;
}

}  // namespace

// Both limits are needed: 16384 x 16384 passes the side limit but is four times the pixel limit,
// while 16384 x 4096 is just allowed. The sides are tested first, so the product cannot overflow.
// A negative int from a library converts to a huge value and is refused.
bool picture_size_allowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= 16384 && height <= 16384 && width * height <= 64ull * 1024 * 1024;
}

Result<Picture> decode_picture(std::string_view bytes) {
  auto picture = decode_known(bytes);
  if (!picture || !picture_size_allowed(picture->width, picture->height)) return fail(std::string(kNotAPicture));
  return std::move(*picture);
}

Result<std::string> encode_png(const Picture& picture) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return fail("out of memory");
  // Must be set before encoding, as spng_get_png_buffer works only with this option.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = picture.width;
  ihdr.height = picture.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return fail(spng_strerror(rc));
  // SPNG_FMT_PNG means the pixels are already in the layout the header declares, so rgba has to
  // hold exactly width * height * 4 bytes.
  if (int rc = spng_encode_image(ctx.get(), picture.rgba.data(), picture.rgba.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE))
    return fail(spng_strerror(rc));
  size_t size = 0;
  int error = 0;
  // The buffer passes to the caller and comes from malloc, hence std::free rather than the
  // context's own clean-up.
  std::unique_ptr<void, void (*)(void*)> buffer(spng_get_png_buffer(ctx.get(), &size, &error), std::free);
  if (!buffer) return fail(spng_strerror(error));
  return std::string(static_cast<const char*>(buffer.get()), size);
}

Picture resize_nearest(const Picture& in, uint32_t width, uint32_t height) {
  Picture out = blank_picture(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Rounds down to a source pixel: from 4 wide to 2, outputs 0 and 1 read columns 0 and 2. The
      // size_t product cannot wrap at 32 bits.
      size_t sx = static_cast<size_t>(x) * in.width / width, sy = static_cast<size_t>(y) * in.height / height;
      std::memcpy(&out.rgba[(static_cast<size_t>(y) * width + x) * 4], &in.rgba[(sy * in.width + sx) * 4], 4);
    }
  return out;
}

Picture resize_lanczos3(const Picture& in, uint32_t width, uint32_t height) {
  // vertical pass into floats
  std::vector<Taps> vt = lanczos_taps(in.height, height);
  // Has the new height but still the old width. Floats keep values below 0 or above 255 from the
  // kernel's negative lobes, so they are rounded and clamped once, at the end.
  std::vector<float> mid(static_cast<size_t>(in.width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const Taps& t = vt[y];
    for (uint32_t x = 0; x < in.width; ++x)
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          sum += t.weights[k] * in.rgba[((t.first + k) * in.width + x) * 4 + c];
        mid[(static_cast<size_t>(y) * in.width + x) * 4 + c] = sum;
      }
  }
  std::vector<Taps> ht = lanczos_taps(in.width, width);
  Picture out = blank_picture(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const Taps& t = ht[x];
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          sum += t.weights[k] * mid[(static_cast<size_t>(y) * in.width + t.first + k) * 4 + c];
        out.rgba[(static_cast<size_t>(y) * width + x) * 4 + c] =
            static_cast<uint8_t>(std::clamp(std::round(sum), 0.0f, 255.0f));
      }
    }
  return out;
}

// The rectangle must lie wholly inside `in`. Rows are copied one by one because source and result
// have different strides.
Picture crop(const Picture& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  Picture out = blank_picture(width, height);
  for (uint32_t row = 0; row < height; ++row)
    std::memcpy(&out.rgba[static_cast<size_t>(row) * width * 4],
                &in.rgba[((static_cast<size_t>(y) + row) * in.width + x) * 4], static_cast<size_t>(width) * 4);
  return out;
}

std::string png_data_url(std::string_view png) { return "data:image/png;base64," + base64_encode(png); }

}  // namespace ov::map
