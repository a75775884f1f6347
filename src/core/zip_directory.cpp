/*
 * Locates a zip's central directory from the archive's end and walks its records, reading bytes
 * only through the ZipBytesAt callback it is given. A caller first runs find_zip_directory for the
 * start, size and entry count, then passes these to for_each_stored_entry, which hands each record
 * to a visitor. Nothing is kept between calls. A record's fixed part, name and extra field must
 * end within the directory before they are used.
 */
#include "core/zip_directory.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ov {
namespace {

// Works from the last byte down: the bytes 34 12 give 0x12, then 0x1234. The cast to unsigned char
// keeps a byte of 0x80 or more from being sign-extended over the bits above it.
uint64_t little_endian(const char* bytes, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

constexpr uint64_t kFull32 = 0xFFFFFFFF;

// The zip64 field's values for the header fields that are full, in the
// order the format keeps them: unpacked size, packed size, header offset.
void read_zip64_field(std::string_view extra, ZipStoredEntry& entry, bool size_full, bool packed_full,
                      bool offset_full) {
  for (size_t pos = 0; pos + 4 <= extra.size();) {
    uint64_t id = little_endian(extra.data() + pos, 2), length = little_endian(extra.data() + pos + 2, 2);
    if (id == 1) {
      // A field that claims more bytes than are left is cut to what is there.
      std::string_view fields = extra.substr(pos + 4, std::min<size_t>(length, extra.size() - pos - 4));
      size_t at = 0;
      auto take = [&](uint64_t& into) {
        // A value that is not there in full leaves the entry's 32-bit value standing.
        if (at + 8 > fields.size()) return;
        into = little_endian(fields.data() + at, 8);
        at += 8;
      };
      // Read only to step over its 8 bytes: with all three flags set the header offset lies at 16,
      // with `packed_full` unset at 8.
      uint64_t packed = 0;
      if (size_full) take(entry.size);
      if (packed_full) take(packed);
      if (offset_full) take(entry.header_at);
      return;
    }
    pos += 4 + static_cast<size_t>(length);
  }
}

}  // namespace

bool made_on_dos(const ZipStoredEntry& entry) {
  // MS-DOS and OS/2 FAT, OS/2 HPFS, Windows NTFS (as the format and as
  // Info-ZIP number it), VFAT
  return entry.host == 0 || entry.host == 6 || entry.host == 10 || entry.host == 11 || entry.host == 14;
}

// The descriptor is borrowed, so it must stay open for as long as the returned function is used.
// pread leaves the file position alone.
ZipBytesAt zip_bytes_of(int fd) {
  return [fd](uint64_t offset, size_t length, std::string& out) {
    out.resize(length);
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // The end of the file before `length` bytes counts as a failure, so true means `out` is
      // full.
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
}

Result<ZipDirectory> find_zip_directory(const ZipBytesAt& read, uint64_t archive_size) {
  constexpr size_t kRecord = 22, kLocator = 20, kZip64Record = 56;
  const auto missing = fail("zip central directory end not found");
  if (archive_size < kRecord) return missing;
  // The comment after the record has a 16-bit length, so the record starts within the last 22 +
  // 65535 = 65557 bytes.
  size_t tail_length = static_cast<size_t>(std::min<uint64_t>(archive_size, kRecord + 0xFFFF));
  uint64_t tail_start = archive_size - tail_length;
  std::string tail, locator, zip64;
  if (!read(tail_start, tail_length, tail)) return missing;
  // Runs backwards from the last place a whole record fits. The test comes before the decrement,
  // so position 0 is tried too and the unsigned counter does not wrap in the body: a tail of 22
  // bytes gives just position 0.
  for (size_t pos = tail_length - kRecord + 1; pos-- > 0;) {
    const char* record = tail.data() + pos;
    if (std::memcmp(record, "PK\x05\x06", 4) != 0) continue;
    if (pos + kRecord + little_endian(record + 20, 2) > tail_length) continue;  // comment overruns
    ZipDirectory found;
    found.entries = little_endian(record + 10, 2);
    found.size = little_endian(record + 12, 4);
    uint64_t end = tail_start + pos;
    if (end >= kLocator && read(end - kLocator, kLocator, locator) && locator.compare(0, 4, "PK\x06\x07") == 0) {
      uint64_t zip64_at = little_endian(locator.data() + 8, 8);
      // Once a locator is seen, its record must be readable: there is no falling back on the plain
      // values, which may be mere fillers.
      if (!read(zip64_at, kZip64Record, zip64) || zip64.compare(0, 4, "PK\x06\x06") != 0) return missing;
      found.entries = little_endian(zip64.data() + 32, 8);
      found.size = little_endian(zip64.data() + 40, 8);
      end = end - kLocator;
      // the zip64 record stands between the directory and its locator
      if (zip64_at < end) end = zip64_at;
    }
    // Keeps the subtraction below from wrapping. With `end` at 1000 and a size of 200 the
    // directory starts at 800, whatever offset the archive itself records.
    if (found.size > end) return fail("zip central directory is damaged");
    found.start = end - found.size;
    return found;
  }
  return missing;
}

Result<> for_each_stored_entry(const ZipBytesAt& read, const ZipDirectory& directory,
                               const std::function<Result<>(ZipStoredEntry&&)>& visit) {
  constexpr size_t kHeader = 46;
  const auto damaged = fail("zip central directory is damaged");
  uint64_t at = directory.start, end = directory.start + directory.size;
  std::string header, rest;
  for (uint64_t i = 0; i < directory.entries; ++i) {
    // The entry count comes from the archive; a count higher than the records present ends here,
    // as the next header would pass `end`.
    if (at + kHeader > end || !read(at, kHeader, header) || header.compare(0, 4, "PK\x01\x02") != 0) return damaged;
    size_t name = little_endian(header.data() + 28, 2), extra = little_endian(header.data() + 30, 2),
           comment = little_endian(header.data() + 32, 2);
    if (at + kHeader + name + extra > end || !read(at + kHeader, name + extra, rest)) return damaged;
    ZipStoredEntry entry;
    entry.host = static_cast<uint8_t>(header[5]);
    entry.flags = static_cast<uint16_t>(little_endian(header.data() + 8, 2));
    entry.size = little_endian(header.data() + 24, 4);
    entry.header_at = little_endian(header.data() + 42, 4);
    uint64_t packed = little_endian(header.data() + 20, 4);
    entry.name = rest.substr(0, name);
    // The three flags are worked out before the call and passed by value, since read_zip64_field
    // overwrites the very fields they are taken from.
    if (entry.size == kFull32 || packed == kFull32 || entry.header_at == kFull32)
      read_zip64_field(std::string_view(rest).substr(name), entry, entry.size == kFull32, packed == kFull32,
                       entry.header_at == kFull32);
    if (auto visited = visit(std::move(entry)); !visited) return visited;
    // The record's comment is skipped without being read.
    at += kHeader + name + extra + comment;
  }
  return {};
}

}  // namespace ov
