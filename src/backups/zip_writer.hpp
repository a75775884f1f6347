#pragma once
// The zip writer of backups. Deflate (zlib, level 6) runs on one worker per
// core: small files are compressed whole and side by side; a file over
// 1 MiB is cut into 1 MiB blocks, each compressed on its own with the 32 KiB
// before it as its dictionary and joined into one deflate stream (the CRCs
// joined with crc32_combine). Entries land in the order they are given;
// at most two blocks per worker are in flight, so memory stays bounded
// whatever the folder holds. Zip64 records are written whenever a size,
// an offset or the entry count needs them.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ov {

// One entry to write: a folder, or a regular file read beneath the root.
struct ZipSource {
  std::string name;      // in the archive: "/"-separated UTF-8; a folder's ends in "/"
  std::string relative;  // beneath the root, as the file system spells it
  uint64_t size = 0;     // a file's size when listed: the entry holds at most this many bytes
  mode_t mode = 0;       // permission bits, kept in the entry's external attributes
  bool folder = false;
};

struct ZipWriteOptions {
  time_t entry_time = 0;  // every entry's modification time, written as UTC
  unsigned workers = 0;   // deflate threads; 0: one per core
  // Files over 1 MiB at least this large get Zip64 sizes in their local
  // header: their compressed size is known only once written, and could
  // pass 4 GiB.
  uint64_t zip64_sizes_from = 0xF0000000ull;
};

struct ZipWritten {
  std::vector<std::string> vanished;  // `relative` of files gone (or turned into links) before they were read
  uint64_t bytes = 0;                 // the archive's size
};

// Writes the whole archive into `out_fd` (an empty file, from its start),
// reading every file through `root_fd` without following links. Errors:
// "백업할 파일을 읽을 수 없어요: " and the file's path (`root` joined with its
// `relative`) when a file cannot be opened or read; the system's text when
// the archive cannot be written; "백업을 마무리할 수 없어요: " and the
// system's text when its central directory cannot.
Result<ZipWritten> write_zip(int out_fd, int root_fd, const std::filesystem::path& root,
                             const std::vector<ZipSource>& sources, const ZipWriteOptions& options);

}  // namespace ov
