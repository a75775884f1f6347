#pragma once
// The one zip writer of the application: backups, safety archives, zips made
// in a server folder, packed uploads and modpack exports. Deflate (zlib)
// runs on one worker per core: small files are compressed whole and side by
// side; a file over 1 MiB is cut into 1 MiB blocks, each compressed on its
// own with the 32 KiB before it as its dictionary and joined into one
// deflate stream (the CRCs joined with crc32_combine). Stretches of 4 KiB
// that look compressed already go into the stream as stored blocks. Entries
// land in the order they are given; at most two blocks per worker are in
// flight, so memory stays bounded whatever the folder holds. Files are
// opened beneath the root without following links and without blocking,
// and only regular files are read.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ov {

// One entry to write: a folder, a regular file read beneath the root, or
// bytes made in memory.
struct ZipSource {
  std::string name;      // in the archive: "/"-separated, the bytes as named (marked UTF-8 when they are); a folder's ends in "/"
  std::string relative;  // beneath the root, as the file system spells it
  uint64_t size = 0;     // a file's size when listed: the entry holds at most this many bytes
  mode_t mode = 0;       // permission bits, kept in the entry's external attributes
  bool folder = false;
  std::optional<std::string> bytes;  // the entry's content, when it is not a file
};

// The largest file an entry without Zip64 holds.
inline constexpr uint64_t kPlainZipLimit = 0xFFFFFFFFull;

struct ZipWriteOptions {
  time_t entry_time = 0;  // every entry's modification time, written as UTC
  unsigned workers = 0;   // deflate threads; 0: one per core
  int level = 6;          // deflate level
  // Pieces (up to 1 MiB read, and what it compressed to) being compressed or
  // waiting to be written: the bound of the writer's memory; 0: two per worker.
  size_t most_in_flight = 0;
  // Zip64 sizes for files that need them. Off: every size field stays plain
  // and a file over kPlainZipLimit fails with cannot_read(EFBIG). Offsets
  // and the entry count get their Zip64 records either way, so that an
  // archive past 4 GiB stays readable.
  bool zip64 = true;
  // Files over 1 MiB at least this large get Zip64 sizes in their local
  // header: their compressed size is known only once written, and could
  // pass 4 GiB.
  uint64_t zip64_sizes_from = 0xF0000000ull;
  // A file that cannot be opened (no permission) is left out and named in
  // `vanished`, instead of failing the archive.
  bool skip_unopenable = false;
  // The text for a file that cannot be opened or read, from its `relative`
  // and the errno value; none: the path beneath the root, ": " and the
  // system's text.
  std::function<std::string(const std::string& relative, int code)> cannot_read;
  // Put before why the archive could not be written (the system's text, a
  // full disk in the app's words), and before why its central directory
  // could not.
  std::string cannot_write;
  std::string cannot_finish;
};

struct ZipWritten {
  std::vector<std::string> vanished;  // `relative` of files left out: gone, no longer regular, or unopenable
  uint64_t bytes = 0;                 // the archive's size
};

// Writes the whole archive into `out_fd` (an empty file, from its start),
// reading every file through `root_fd`. Two entries of one name fail with
// "duplicate entry name: " and the name before anything is written, as does
// a name longer than an entry holds (cannot_read with ENAMETOOLONG). Other
// errors: cannot_read's text for a file that cannot be opened or read;
// cannot_write and why when the archive cannot be written; cannot_finish
// and why when its central directory cannot.
Result<ZipWritten> write_zip(int out_fd, int root_fd, const std::filesystem::path& root,
                             const std::vector<ZipSource>& sources, const ZipWriteOptions& options);

}  // namespace ov
