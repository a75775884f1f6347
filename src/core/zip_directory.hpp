#pragma once
// A zip archive's central directory read on its own, without unpacking: how
// many entries it records, and each entry's name exactly as its bytes are
// stored. The archive reader (core/zip_reader.hpp) gives entries back under
// these names, since it would otherwise recompose Unicode names and read
// backslashes as separators.
#include <cstdint>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace ov {

// Where the central directory lies and how many entries it records, from the
// end-of-central-directory record (its zip64 form when there is one). The
// directory is taken to end where that record begins, so an archive with
// bytes put before it (a self-extractor) is read right as well.
struct ZipDirectory {
  uint64_t entries = 0;
  uint64_t start = 0, size = 0;
};

// One record of the central directory.
struct ZipStoredEntry {
  std::string name;        // the name's bytes as stored
  uint64_t size = 0;       // the unpacked size it declares (its zip64 field when the plain one is full)
  uint64_t header_at = 0;  // the offset of its local header, as recorded
  uint16_t flags = 0;      // general purpose bits; 0x0800: the name is UTF-8
  uint8_t host = 0;        // the system that made it (upper byte of "version made by")
};

// Whether an entry comes from a system whose separator is "\" (MS-DOS and
// Windows file systems, OS/2).
bool made_on_dos(const ZipStoredEntry& entry);

// Reads `length` bytes at `offset` of the archive; false when it cannot.
using ZipBytesAt = std::function<bool(uint64_t offset, size_t length, std::string& out)>;

// The archive behind a descriptor, read with pread.
ZipBytesAt zip_bytes_of(int fd);

Result<ZipDirectory> find_zip_directory(const ZipBytesAt& read, uint64_t archive_size);

// Each record in directory order; a visit error stops the walk.
Result<> for_each_stored_entry(const ZipBytesAt& read, const ZipDirectory& directory,
                               const std::function<Result<>(ZipStoredEntry&&)>& visit);

}  // namespace ov
