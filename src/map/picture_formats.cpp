// Farbfeld, QOI, DDS (uncompressed and BC1-BC3), ICO and the PNM family.
#include "map/picture_formats.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace ov::map {
namespace {

// Decodes by hand the formats that need no library, each from a byte view into an RGBA Picture.
// The decoders share the byte-order readers and sized_picture, which applies the size limit before
// any pixels are allocated. DDS builds on the block and mask helpers, PNM on a small token reader,
// and ICO picks one entry and passes it to decode_picture or decode_dib. Input that is too short
// or breaks a format's rules gives nullopt; no exceptions are used for that.
uint32_t read_be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t read_le32(const uint8_t* p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }
uint16_t read_le16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

const uint8_t* data_of(std::string_view bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// Refuses a zero or oversized picture before allocating, so callers can index with w and h
// straight from a header once this succeeds.
std::optional<Picture> sized_picture(uint64_t w, uint64_t h) {
  if (!picture_size_allowed(w, h)) return std::nullopt;
  Picture p;
  p.width = static_cast<uint32_t>(w);
  p.height = static_cast<uint32_t>(h);
  p.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  return p;
}

// A 5:6:5 colour as 8-bit channels.
std::array<uint8_t, 4> rgb565(uint16_t c) {
  uint8_t r = static_cast<uint8_t>((c >> 11) & 31), g = static_cast<uint8_t>((c >> 5) & 63), b = static_cast<uint8_t>(c & 31);
  // Repeats the top bits in the low ones so that the full range is reached: a 5-bit 31 becomes 248
  // | 7 = 255 and 16 becomes 128 | 4 = 132.
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4), static_cast<uint8_t>(b << 3 | b >> 2), 255};
}

// One BC1 colour block into 16 texels; `four` forces the four-colour mode.
void bc1_block(const uint8_t* block, bool four, std::array<std::array<uint8_t, 4>, 16>& out) {
  uint16_t c0 = read_le16(block), c1 = read_le16(block + 2);
  std::array<std::array<uint8_t, 4>, 4> palette{rgb565(c0), rgb565(c1), {}, {}};
  for (int k = 0; k < 3; ++k) {
    // The order of the two raw 16-bit colours chooses the mode: c0 > c1 gives two blends at
    // thirds, otherwise one midpoint and transparent black. The DXT3 and DXT5 colour blocks have
    // only the first mode, hence `four`.
    if (four || c0 > c1) {
      palette[2][k] = static_cast<uint8_t>((2 * palette[0][k] + palette[1][k]) / 3);
      palette[3][k] = static_cast<uint8_t>((palette[0][k] + 2 * palette[1][k]) / 3);
    } else {
      palette[2][k] = static_cast<uint8_t>((palette[0][k] + palette[1][k]) / 2);
      palette[3][k] = 0;
    }
  }
  palette[2][3] = 255;
  palette[3][3] = (four || c0 > c1) ? 255 : 0;
  // Two bits a texel, lowest first and row by row: texel 5 uses bits 10 and 11.
  uint32_t indices = read_le32(block + 4);
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// Overwrites only the alpha of texels that bc1_block has filled, so it must run after it.
void bc3_alpha(const uint8_t* block, std::array<std::array<uint8_t, 4>, 16>& out) {
  uint8_t a0 = block[0], a1 = block[1];
  std::array<uint8_t, 8> alpha{a0, a1};
  // a0 > a1 gives six steps between the ends: 200 and 60 make alpha[2] = (6 * 200 + 60) / 7 = 180.
  // Otherwise there are four steps, and entries 6 and 7 are fixed at 0 and 255.
  for (int i = 2; i < 8; ++i)
    alpha[i] = a0 > a1 ? static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7)
               : i < 6 ? static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5)
               : (i == 6 ? 0 : 255);
  uint64_t bits = 0;
  // Gathers six little-endian bytes into 48 bits, which hold sixteen 3-bit indices.
  for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) out[i][3] = alpha[(bits >> (3 * i)) & 7];
}

// A channel of a packed pixel by its mask, scaled to 8 bits.
uint8_t masked(uint32_t pixel, uint32_t mask) {
  // An absent channel has no lowest bit to count to, and max would be 0 in the division below.
  if (mask == 0) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  // For mask 0xF800 and pixel 0x8000 the shift is 11 and max is 31, so 16 * 255 / 31 gives 131.
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// PNM header tokens with "#" comments skipped.
struct PnmReader {
  std::string_view bytes;
  // Starts behind the two magic characters.
  size_t at = 2;
  std::optional<uint64_t> number() {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
        ++at;
      } else {
        break;
      }
    }
    if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) return std::nullopt;
    uint64_t v = 0;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      v = v * 10 + static_cast<uint64_t>(bytes[at++] - '0');
      // Checked after each digit, so a long run of digits is refused well before v could overflow.
      if (v > 1u << 30) return std::nullopt;
    }
    return v;
  }
  // An empty result means that the input has ended.
  std::string word() {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return std::string(bytes.substr(start, at - start));
  }
};

// Reads a bitmap as stored in an icon: an info header without a file header, then the palette, the
// colour rows and a 1-bit mask. Only uncompressed data is accepted.
std::optional<Picture> decode_dib(std::string_view bytes) {
  const uint8_t* d = data_of(bytes);
  if (bytes.size() < 40) return std::nullopt;
  uint32_t header = read_le32(d);
  int32_t w = static_cast<int32_t>(read_le32(d + 4));
  int32_t h2 = static_cast<int32_t>(read_le32(d + 8));
  uint16_t bpp = read_le16(d + 14);
  uint32_t compression = read_le32(d + 16);
  uint32_t used = read_le32(d + 32);
  if (w <= 0 || h2 <= 1 || compression != 0 || header < 40 || header > bytes.size()) return std::nullopt;
  // The header's height counts the colour rows and the mask rows together, so 64 means a 32-pixel
  // icon.
  int32_t h = h2 / 2;
  auto p = sized_picture(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
  if (!p) return std::nullopt;
  // A count of 0 in the header stands for the full palette, such as 16 colours at 4 bits.
  size_t colours = bpp <= 8 ? (used ? used : 1u << bpp) : 0;
  size_t palette_at = header, pixels_at = palette_at + colours * 4;
  // Rows are padded to 4 bytes: 33 pixels at 4 bits are 132 bits, which round up to 20 bytes.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t mask_stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  size_t mask_at = pixels_at + stride * h;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
  // Palette and colour rows must be present in full. The mask may be missing, and then the colours
  // are used without it.
  if (mask_at > bytes.size()) return std::nullopt;
  bool has_mask = mask_at + mask_stride * h <= bytes.size();
  bool any_alpha = false;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored from the bottom up, while Picture starts at the top.
    const uint8_t* row = d + pixels_at + stride * static_cast<size_t>(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* out = &p->rgba[(static_cast<size_t>(y) * w + x) * 4];
      if (bpp >= 24) {
        const uint8_t* px = row + static_cast<size_t>(x) * (bpp / 8);
        // Pixels are stored as blue, green, red.
        out[0] = px[2], out[1] = px[1], out[2] = px[0];
        out[3] = bpp == 32 ? px[3] : 255;
        any_alpha |= bpp == 32 && px[3] != 0;
      } else {
        size_t bit = static_cast<size_t>(x) * bpp;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 gives bit = 4 and a shift
        // of 0, the low half of the byte.
        size_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // The palette can be shorter than the bit depth allows, so an index past it would read
        // pixel data as colour.
        if (index >= colours) return std::nullopt;
        const uint8_t* c = d + palette_at + index * 4;
        out[0] = c[2], out[1] = c[1], out[2] = c[0], out[3] = 255;
      }
    }
  }
  // 32-bit entries carry their own alpha unless it is all zero
  if (has_mask && !(bpp == 32 && any_alpha))
    for (int32_t y = 0; y < h; ++y) {
      // A set mask bit makes the pixel transparent. For 32-bit pixels whose alpha was all zero, a
      // clear bit has to set 255, or the whole icon would be invisible.
      const uint8_t* row = d + mask_at + mask_stride * static_cast<size_t>(h - 1 - y);
      for (int32_t x = 0; x < w; ++x)
        if ((row[x / 8] >> (7 - x % 8)) & 1) p->rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = 0;
        else if (bpp == 32) p->rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
    }
  return p;
}

}  // namespace

std::optional<Picture> decode_farbfeld(std::string_view bytes) {
  if (bytes.size() < 16) return std::nullopt;
  const uint8_t* d = data_of(bytes);
  auto p = sized_picture(read_be32(d + 8), read_be32(d + 12));
  // Each channel takes two bytes, so the raster needs twice the length of rgba after the 16-byte
  // header.
  if (!p || bytes.size() - 16 < p->rgba.size() * 2) return std::nullopt;
  // Samples are big-endian, so taking every second byte keeps the high one: 0x80FF becomes 0x80.
  for (size_t i = 0; i < p->rgba.size(); ++i) p->rgba[i] = d[16 + i * 2];
  return p;
}

std::optional<Picture> decode_qoi(std::string_view bytes) {
  if (bytes.size() < 14) return std::nullopt;
  const uint8_t* d = data_of(bytes);
  auto p = sized_picture(read_be32(d + 4), read_be32(d + 8));
  if (!p) return std::nullopt;
  std::array<std::array<uint8_t, 4>, 64> seen{};
  // The format fixes this start: opaque black as the previous pixel and a table of zeros. Other
  // values would shift every later difference.
  std::array<uint8_t, 4> px{0, 0, 0, 255};
  size_t at = 14, run = 0, end = bytes.size();
  // Driven by output pixels, so it stops when the picture is full and does not look at the end
  // marker.
  for (size_t i = 0; i < p->rgba.size(); i += 4) {
    if (run > 0) {
      --run;
    } else {
      if (at >= end) return std::nullopt;
      uint8_t op = d[at++];
      if (op == 0xFE || op == 0xFF) {
        // The three-byte form leaves the alpha of the previous pixel in place.
        size_t n = op == 0xFE ? 3 : 4;
        if (at + n > end) return std::nullopt;
        std::memcpy(px.data(), d + at, n);
        at += n;
      } else if ((op >> 6) == 0) {
        px = seen[op & 63];
      } else if ((op >> 6) == 1) {
        // Differences are stored with a bias of 2, and the cast wraps them modulo 256, as the
        // format requires: 255 plus 1 is 0.
        px[0] = static_cast<uint8_t>(px[0] + ((op >> 4) & 3) - 2);
        px[1] = static_cast<uint8_t>(px[1] + ((op >> 2) & 3) - 2);
        px[2] = static_cast<uint8_t>(px[2] + (op & 3) - 2);
      } else if ((op >> 6) == 2) {
        if (at >= end) return std::nullopt;
        // Red and blue are stored relative to the change in green. With op 0xA8 and next 0x97, dg
        // is 8, red changes by 8 - 8 + 9 = 9 and blue by 8 - 8 + 7 = 7.
        int dg = (op & 63) - 32;
        uint8_t next = d[at++];
        px[0] = static_cast<uint8_t>(px[0] + dg - 8 + (next >> 4));
        px[1] = static_cast<uint8_t>(px[1] + dg);
        px[2] = static_cast<uint8_t>(px[2] + dg - 8 + (next & 15));
      } else {
        // Counts the repeats after the current pixel: 0xC2 gives run = 2, so three pixels in all.
        run = op & 63;
      }
      // Every decoded op updates the table, since later ops refer to pixels by this hash.
      seen[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64] = px;
    }
    std::memcpy(&p->rgba[i], px.data(), 4);
  }
  return p;
}

std::optional<Picture> decode_dds(std::string_view bytes) {
  if (bytes.size() < 128) return std::nullopt;
  const uint8_t* d = data_of(bytes);
  // Offsets below count from the header, behind the 4-byte magic; magic and header make up the 128
  // bytes.
  const uint8_t* h = d + 4;
  auto p = sized_picture(read_le32(h + 12), read_le32(h + 8));
  if (!p) return std::nullopt;
  const uint8_t* pf = h + 72;
  uint32_t flags = read_le32(pf + 4);
  std::string_view four(reinterpret_cast<const char*>(pf + 8), 4);
  const uint8_t* data = d + 128;
  size_t avail = bytes.size() - 128;
  if (flags & 0x4) {
    size_t block_bytes = four == "DXT1" ? 8 : (four == "DXT3" || four == "DXT5") ? 16 : 0;
    if (block_bytes == 0) return std::nullopt;
    // Rounded up, since a side that is no multiple of 4 still has a whole block at its end: 5
    // pixels need 2.
    size_t bw = (p->width + 3) / 4, bh = (p->height + 3) / 4;
    // Only the first level has to be present; anything after it is ignored.
    if (avail / block_bytes < bw * bh) return std::nullopt;
    std::array<std::array<uint8_t, 4>, 16> texels;
    for (size_t by = 0; by < bh; ++by)
      for (size_t bx = 0; bx < bw; ++bx) {
        const uint8_t* block = data + (by * bw + bx) * block_bytes;
        if (four == "DXT1") {
          bc1_block(block, false, texels);
        } else {
          // In 16-byte blocks the alpha comes first and the colour block follows at byte 8.
          bc1_block(block + 8, true, texels);
          // DXT3 has 4 bits of alpha a texel, and multiplying by 17 spreads them over the full
          // range: 8 becomes 136 and 15 becomes 255.
          if (four == "DXT3")
            for (int i = 0; i < 16; ++i) texels[i][3] = static_cast<uint8_t>(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
          else bc3_alpha(block, texels);
        }
        for (int i = 0; i < 16; ++i) {
          size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // Blocks at the right and bottom edges may overhang the picture; those texels are
          // dropped.
          if (x < p->width && y < p->height) std::memcpy(&p->rgba[(y * p->width + x) * 4], texels[i].data(), 4);
        }
      }
    return p;
  }
  uint32_t bits = read_le32(pf + 12);
  if (!(flags & 0x40) || (bits != 16 && bits != 24 && bits != 32)) return std::nullopt;
  uint32_t rm = read_le32(pf + 16), gm = read_le32(pf + 20), bm = read_le32(pf + 24);
  // Without the alpha flag the mask field is ignored and the pixels come out opaque.
  uint32_t am = (flags & 0x1) ? read_le32(pf + 28) : 0;
  size_t bytes_per = bits / 8, pixels = static_cast<size_t>(p->width) * p->height;
  if (avail / bytes_per < pixels) return std::nullopt;
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v = 0;
    for (size_t k = 0; k < bytes_per; ++k) v |= uint32_t{data[i * bytes_per + k]} << (8 * k);
    p->rgba[i * 4] = masked(v, rm);
    p->rgba[i * 4 + 1] = masked(v, gm);
    p->rgba[i * 4 + 2] = masked(v, bm);
    p->rgba[i * 4 + 3] = am ? masked(v, am) : 255;
  }
  return p;
}

std::optional<Picture> decode_ico(std::string_view bytes) {
  if (bytes.size() < 6) return std::nullopt;
  const uint8_t* d = data_of(bytes);
  size_t count = read_le16(d + 4);
  if (count == 0 || bytes.size() < 6 + count * 16) return std::nullopt;
  size_t best = 0;
  uint64_t best_score = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = d + 6 + i * 16;
    // A stored side of 0 means 256, as one byte cannot hold that.
    uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    // Area decides first and bit depth breaks ties: 48 x 48 at 4 bits scores 589828 and beats 32 x
    // 32 at 32 bits with 262176. Among equals the first entry stays.
    uint64_t score = (w * h) << 8 | read_le16(e + 6);
    if (score > best_score) best_score = score, best = i;
  }
  const uint8_t* e = d + 6 + best * 16;
  uint32_t size = read_le32(e + 8), offset = read_le32(e + 12);
  // Subtracting after the first test avoids the 32-bit overflow that offset + size could have.
  if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
  std::string_view entry = bytes.substr(offset, size);
  if (entry.starts_with("\x89PNG")) {
    // This cannot come back to decode_ico, because the entry begins with the PNG bytes and not
    // with an icon header.
    auto png = decode_picture(entry);
    if (!png) return std::nullopt;
    return std::move(*png);
  }
  return decode_dib(entry);
}

// Handles the text, binary and P7 kinds through one sample loop. The caller must have checked that
// there are at least two bytes and that the second is a digit from 1 to 7.
std::optional<Picture> decode_pnm(std::string_view bytes) {
  char kind = bytes[1];
  PnmReader r{bytes};
  uint64_t w = 0, h = 0, depth = 0, maxval = 1;
  if (kind == '7') {
    while (true) {
      std::string key = r.word();
      if (key.empty()) return std::nullopt;
      if (key == "ENDHDR") break;
      // The tuple type is a word, not a number, so it is read past; the depth alone decides how
      // channels are used.
      if (key == "TUPLTYPE") {
        r.word();
        continue;
      }
      auto v = r.number();
      if (!v) return std::nullopt;
      if (key == "WIDTH") w = *v;
      else if (key == "HEIGHT") h = *v;
      else if (key == "DEPTH") depth = *v;
      else if (key == "MAXVAL") maxval = *v;
    }
    if (depth < 1 || depth > 4) return std::nullopt;
  } else {
    auto vw = r.number(), vh = r.number();
    if (!vw || !vh) return std::nullopt;
    w = *vw, h = *vh;
    depth = (kind == '3' || kind == '6') ? 3 : 1;
    // Bitmaps have no maximum in their header, so maxval stays 1.
    if (kind != '1' && kind != '4') {
      auto m = r.number();
      if (!m) return std::nullopt;
      maxval = *m;
    }
  }
  if (maxval == 0 || maxval > 65535) return std::nullopt;
  auto p = sized_picture(w, h);
  if (!p) return std::nullopt;
  bool ascii = kind >= '1' && kind <= '3';
  bool bits = kind == '1' || kind == '4';
  if (!ascii) ++r.at;  // the one white space before the raster
  size_t wide = maxval > 255 ? 2 : 1;
  // Packed bitmap rows start on a whole byte: 10 pixels take 2 bytes.
  size_t bit_stride = (w + 7) / 8;
  // Reads n bytes, high byte first, at an offset from the raster start, or gives nothing when they
  // run past the end.
  auto binary = [&](size_t offset, size_t n) -> std::optional<uint64_t> {
    size_t at = r.at + offset;
    if (at + n > bytes.size()) return std::nullopt;
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) v = v << 8 | static_cast<uint8_t>(bytes[at + k]);
    return v;
  };
  for (uint64_t y = 0; y < h; ++y)
    for (uint64_t x = 0; x < w; ++x) {
      uint8_t* out = &p->rgba[(y * w + x) * 4];
      std::array<uint64_t, 4> s{0, 0, 0, maxval};
      for (uint64_t c = 0; c < depth; ++c) {
        std::optional<uint64_t> v;
        // Text bitmaps may have no space between digits, so "0110" is four pixels; number() would
        // read it as one value.
        if (ascii && bits) {
          while (r.at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[r.at])) || bytes[r.at] == '#')) {
            if (bytes[r.at] == '#')
              while (r.at < bytes.size() && bytes[r.at] != '\n') ++r.at;
            else ++r.at;
          }
          if (r.at >= bytes.size() || (bytes[r.at] != '0' && bytes[r.at] != '1')) return std::nullopt;
          // In a bitmap 1 is black, so the value is turned round before scaling.
          v = bytes[r.at++] == '1' ? 0 : 1;
        } else if (ascii) {
          v = r.number();
        } else if (bits) {
          auto byte = binary(y * bit_stride + x / 8, 1);
          if (byte) v = ((*byte >> (7 - x % 8)) & 1) ? 0 : 1;
        } else {
          v = binary(((y * w + x) * depth + c) * wide, wide);
        }
        // Also catches missing data. Refusing samples above maxval keeps scale within 0 to 255.
        if (!v || *v > maxval) return std::nullopt;
        s[c] = *v;
      }
      // Rounds down: with maxval 1023, a sample of 512 becomes 127.
      auto scale = [&](uint64_t v) { return static_cast<uint8_t>(v * 255 / maxval); };
      // One or two channels mean grey, with the second as alpha.
      if (depth <= 2) {
        out[0] = out[1] = out[2] = scale(s[0]);
        out[3] = depth == 2 ? scale(s[1]) : 255;
      } else {
        out[0] = scale(s[0]), out[1] = scale(s[1]), out[2] = scale(s[2]);
        out[3] = depth == 4 ? scale(s[3]) : 255;
      }
    }
  return p;
}

}  // namespace ov::map
