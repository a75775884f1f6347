/*
 * Each maker returns a whole picture file as a string of bytes, so a test can store it under any
 * name and hand it to the icon code. Formats with an encoder library go through that library; the
 * simple ones are put together from their header fields with put_le and put_be, which append an
 * integer in little or big endian order. The TIFF and EXR makers write to a scratch path given by
 * the caller and read the file back. The makers check no encoder results, so they suit small,
 * valid sizes.
 */
#pragma once
// Pictures of one colour in every format the icon decoder reads, written by
// the test with the format libraries' own encoders or by hand.
#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <ImfRgbaFile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "map/picture_codec.hpp"
#include "support/temp_home.hpp"
#include "support/tiny_zip.hpp"

namespace ov::test {

struct Colour {
  uint8_t r, g, b;
};

inline map::Picture solid_picture(uint32_t w, uint32_t h, Colour c) {
  map::Picture p;
  p.width = w;
  p.height = h;
  // Alpha is 255 throughout, so lossless formats give back exactly the colour put in.
  for (uint32_t i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {c.r, c.g, c.b, 255});
  return p;
}

// Appends the lowest bytes of v, lowest first: 54 in 4 bytes becomes 36 00 00 00 in hex. Higher
// bytes that do not fit are dropped.
inline void put_le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put_be(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string png_bytes(const map::Picture& p) { return map::encode_png(p).value(); }

inline std::string jpeg_bytes(uint32_t w, uint32_t h, Colour c) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  // The library's standard handler ends the process on an encoder error, so no error comes back to
  // the caller.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates one itself and may replace it as it grows. It belongs
  // to the caller afterwards and is released with free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also reset the
  // quality, so that comes after.
  jpeg_set_defaults(&info);
  // Even at quality 100 JPEG is lossy, which is why the icon test allows a small difference.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::string row;
  for (uint32_t x = 0; x < w; ++x) row += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  // The same row serves for every line; jpeg_write_scanlines moves next_scanline on.
  while (info.next_scanline < h) {
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPLE*>(row.data())};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing writes the rest of the data and sets the final buffer and size, so out and size are
  // read only after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

inline std::string webp_bytes(const map::Picture& p) {
  uint8_t* out = nullptr;
  // Lossless, so the colour can be compared exactly.
  size_t size = WebPEncodeLosslessRGBA(p.rgba.data(), static_cast<int>(p.width), static_cast<int>(p.height),
                                       static_cast<int>(p.width * 4), &out);
  std::string bytes(reinterpret_cast<char*>(out), size);
  WebPFree(out);
  return bytes;
}

// The GIF library's output callback. UserData is the string given to EGifOpen, and returning less
// than length would count as a write error.
inline int gif_append(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return length;
}

inline std::string gif_bytes(int w, int h, Colour c) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, gif_append, &error);
  // GIF colour tables have a power of two entries, so black fills the second place. The lines use
  // only index 0.
  GifColorType colours[2] = {{c.r, c.g, c.b}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(gif, w, h, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
  // The screen descriptor took its own copy of the map, so this one is freed here.
  GifFreeMapObject(map);
  // Closing writes the end of the file, so bytes is complete only after this call.
  EGifCloseFile(gif, &error);
  return bytes;
}

inline std::string tiff_bytes(const std::filesystem::path& scratch, const map::Picture& p) {
  TIFF* tif = TIFFOpen(scratch.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Marks the fourth sample as plain alpha that is not multiplied into the colours; without the
  // tag its meaning would be left open.
  uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  for (uint32_t y = 0; y < p.height; ++y)
    TIFFWriteScanline(tif, const_cast<uint8_t*>(&p.rgba[y * p.width * 4]), y, 0);
  // The directory with the tags is written on closing, so the file must not be read back earlier.
  TIFFClose(tif);
  return read_file(scratch);
}

inline std::string exr_bytes(const std::filesystem::path& scratch, int w, int h) {
  std::vector<Imf::Rgba> pixels(static_cast<size_t>(w * h), Imf::Rgba(1.0f, 0.5f, 0.25f, 1.0f));
  {
    // The inner block matters: the destructor completes the file, and that has to happen before it
    // is read.
    Imf::RgbaOutputFile file(scratch.c_str(), w, h, Imf::WRITE_RGBA);
    file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(w));
    file.writePixels(h);
  }
  return read_file(scratch);
}

inline std::string bmp_bytes(uint32_t w, uint32_t h, Colour c) {
  // Rows are padded to a multiple of four bytes: a width of 8 needs 24 and no padding, a width of
  // 5 needs 15 and gets 16.
  uint32_t stride = (w * 3 + 3) / 4 * 4;
  std::string out = "BM";
  // Size of the whole file: 14 bytes of file header and 40 of picture header make 54, then the
  // rows. An 8 x 4 picture has 54 + 24 * 4 = 150 bytes.
  put_le(out, 54 + stride * h, 4);
  put_le(out, 0, 4);
  put_le(out, 54, 4);
  put_le(out, 40, 4);
  put_le(out, w, 4);
  put_le(out, h, 4);
  put_le(out, 1, 2);
  put_le(out, 24, 2);
  for (int i = 0; i < 6; ++i) put_le(out, 0, 4);
  for (uint32_t y = 0; y < h; ++y) {
    // Blue comes first in each pixel.
    for (uint32_t x = 0; x < w; ++x) out += std::string{static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
    out.append(stride - w * 3, '\0');
  }
  return out;
}

inline std::string hdr_bytes(uint32_t w, uint32_t h) {
  std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  // Three mantissas share one exponent: 0x80 is 128 / 256 * 2^(129 - 128) = 1.0, and the others
  // give 0.5 and 0.25, the same light as in exr_bytes.
  for (uint32_t i = 0; i < w * h; ++i) out += std::string{'\x80', '\x40', '\x20', '\x81'};
  return out;
}

inline std::string farbfeld_bytes(uint32_t w, uint32_t h, Colour c) {
  std::string out = "farbfeld";
  put_be(out, w, 4);
  put_be(out, h, 4);
  // Channels have 16 bits. Times 257 repeats the byte, so 200 becomes 51400 or 0xC8C8, and 255
  // becomes exactly 65535.
  for (uint32_t i = 0; i < w * h; ++i)
    for (uint8_t v : {c.r, c.g, c.b, uint8_t{255}}) put_be(out, v * 257u, 2);
  return out;
}

inline std::string qoi_bytes(uint32_t w, uint32_t h, Colour c) {
  std::string out = "qoif";
  put_be(out, w, 4);
  put_be(out, h, 4);
  out += std::string{'\x04', '\x00'};
  // Each pixel is a full RGB chunk, without runs or references to earlier pixels. Alpha is not
  // stored and stays at its starting value of 255.
  for (uint32_t i = 0; i < w * h; ++i)
    out += std::string{'\xFE', static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  // The length is given because the text starts with zero bytes; without it the string would be
  // empty.
  out += std::string("\0\0\0\0\0\0\0\1", 8);
  return out;
}

// Uncompressed 32-bit BGRA, or BC1 blocks of the colour as 5:6:5.
inline std::string dds_bytes(uint32_t w, uint32_t h, Colour c, bool bc1) {
  std::string out = "DDS ";
  // Built apart from the magic, as its first field gives its own length, 124, without those four
  // bytes. Both fillers below are needed to reach that length.
  std::string header;
  put_le(header, 124, 4);
  put_le(header, 0x100F, 4);
  put_le(header, h, 4);
  put_le(header, w, 4);
  put_le(header, bc1 ? 0 : w * 4, 4);
  put_le(header, 0, 4);
  put_le(header, 1, 4);
  header.append(44, '\0');
  put_le(header, 32, 4);
  put_le(header, bc1 ? 0x4 : 0x41, 4);
  header += bc1 ? std::string("DXT1") : std::string(4, '\0');
  put_le(header, bc1 ? 0 : 32, 4);
  put_le(header, bc1 ? 0 : 0x00FF0000, 4);
  put_le(header, bc1 ? 0 : 0x0000FF00, 4);
  put_le(header, bc1 ? 0 : 0x000000FF, 4);
  put_le(header, bc1 ? 0 : 0xFF000000, 4);
  put_le(header, 0x1000, 4);
  header.append(16, '\0');
  out += header;
  if (bc1) {
    // The channels keep 5, 6 and 5 bits, so (200, 100, 50) becomes 25, 25, 6 and unpacks to about
    // (206, 101, 49).
    uint16_t c565 = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
    // A block covers 4 x 4 pixels and partial blocks count as whole: 8 x 4 gives 2 blocks. The
    // zero index bits make all pixels use the first colour.
    for (uint32_t i = 0; i < ((w + 3) / 4) * ((h + 3) / 4); ++i) {
      put_le(out, c565, 2);
      put_le(out, 0, 2);
      put_le(out, 0, 4);
    }
  } else {
    for (uint32_t i = 0; i < w * h; ++i)
      out += std::string{static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xFF'};
  }
  return out;
}

// One entry: a PNG, or a 32-bit DIB with its AND mask.
inline std::string ico_bytes(uint32_t w, uint32_t h, Colour c, bool png) {
  // The entry is built first because the directory in front of it states its size.
  std::string entry;
  if (png) {
    entry = png_bytes(solid_picture(w, h, c));
  } else {
    put_le(entry, 40, 4);
    put_le(entry, w, 4);
    // The height counts the colour rows and the mask rows together, hence twice the real one.
    put_le(entry, h * 2, 4);
    put_le(entry, 1, 2);
    put_le(entry, 32, 2);
    for (int i = 0; i < 6; ++i) put_le(entry, 0, 4);
    for (uint32_t i = 0; i < w * h; ++i)
      entry += std::string{static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xFF'};
    // One mask bit per pixel, rows padded to 32 bits: 16 x 16 needs 4 * 16 = 64 bytes. Zero bits
    // leave the pixels visible.
    entry.append(((w + 31) / 32) * 4 * h, '\0');
  }
  std::string out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, 1, 2);
  // Width and height have one byte each. 256 would wrap to 0, which the format reads as 256;
  // larger sizes cannot be stated here.
  out += static_cast<char>(w);
  out += static_cast<char>(h);
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, 32, 2);
  put_le(out, entry.size(), 4);
  // The data starts after 6 bytes of header and one directory entry of 16.
  put_le(out, 22, 4);
  return out + entry;
}

// Kinds 1 to 3 hold text and 4 to 6 raw bytes, as bitmap, grey and colour. Other kinds take the
// default branch, whose header belongs to '7'. Bitmaps ignore the colour and come out white; grey
// uses only the green channel.
inline std::string pnm_bytes(char kind, uint32_t w, uint32_t h, Colour c) {
  std::string out = std::string("P") + kind + "\n";
  std::string size = std::to_string(w) + " " + std::to_string(h) + "\n";
  switch (kind) {
    case '1':
      // A comment stands before the size, so the reader has to skip it. Zeros are white in a
      // bitmap.
      out += "# ones are black\n" + size;
      for (uint32_t i = 0; i < w * h; ++i) out += "0 ";
      return out;
    case '2':
      out += size + "255\n";
      for (uint32_t i = 0; i < w * h; ++i) out += std::to_string(c.g) + " ";
      return out;
    case '3':
      out += size + "255\n";
      for (uint32_t i = 0; i < w * h; ++i)
        out += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
      return out;
    case '4':
      out += size;
      // Eight pixels share a byte and each row starts a new one, so 8 x 4 takes 4 bytes.
      out.append(((w + 7) / 8) * h, '\0');
      return out;
    case '5':
      out += size + "255\n";
      out.append(w * h, static_cast<char>(c.g));
      return out;
    case '6':
      out += size + "255\n";
      for (uint32_t i = 0; i < w * h; ++i) out += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      return out;
    default:
      out += "WIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
      for (uint32_t i = 0; i < w * h; ++i)
        out += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), '\xFF'};
      return out;
  }
}

}  // namespace ov::test
