#pragma once
// Reading a zip archive from its central directory, entry by entry, without
// unpacking it: names, kinds and contents. The reader stays in the .cpp.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov {

struct ZipEntryInfo {
  std::string name;  // the bytes it carries ("\" read as "/" only in entries made on Windows)
  bool is_dir = false;
  bool is_link = false;
  bool is_other = false;     // a device, pipe or socket
  uint64_t size = 0;         // the unpacked size the archive states, 0 when it states none
  unsigned permissions = 0;  // the stored Unix permission bits, 0 when none
  uint64_t position = 0;  // one-based, in archive order
};

// Streams an entry's bytes to `sink`; the error is the reader's text.
using ZipDataReader = std::function<Result<>(const std::function<Result<>(std::string_view)>& sink)>;

// What ".." in an entry name does.
enum class DotDot {
  Climb,   // takes one component off (never above the top)
  Refuse,  // the name is refused outright
};

// An entry name's components, split at "/" ("\" is part of a name; the
// reader has turned it into "/" where Windows made the entry), "." or empty
// parts dropped; none for a NUL, an absolute name or a drive.
std::optional<std::vector<std::string>> entry_parts(std::string name, DotDot dot_dot);

// The reader's kind of text for an entry whose name an earlier entry of the
// same archive already took: the later one is never written over it.
std::string second_entry_text(std::string_view name);

// Calls `visit` for every entry in archive order; a visit error stops the walk.
Result<> walk_zip(const std::filesystem::path& file,
                  const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit);

// The named entries that are present and readable, with their bytes.
Result<std::map<std::string, std::string>> read_zip_entries(const std::filesystem::path& file,
                                                            const std::set<std::string>& names);

}  // namespace ov
