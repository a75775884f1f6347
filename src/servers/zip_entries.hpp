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

// Orders "/"-separated paths component by component ("/" below every
// byte), so a path is followed at once by the paths inside it.
bool path_before(const std::string& a, const std::string& b);

// Whether a "/"-separated path has a name of the app's own work at some
// depth (files::is_app_working_name).
bool holds_app_name(std::string_view path);

// An entry as it would land below its target: its components joined with
// "/", whether it is a folder entry, its position (one-based, archive order)
// and its name in the archive (none: a refusal names its path).
struct LandingEntry {
  std::string path;
  bool folder = false;
  uint64_t position = 0;
  std::string name;
};

// What stops an archive from landing, found over all its names before
// anything is written.
struct LandingClash {
  enum Kind {
    AppName,        // a name of the app's own work at some depth (files::is_app_working_name)
    FileTwice,      // a file named twice, where the later may not replace the earlier
    FileAndFolder,  // a file with entries below it
  } kind;
  std::string name;  // the entry's name in the archive
};

// How the entries land, or a clash (of those found, the one of the
// earliest entry). A folder entry
// naming a file's path is no clash: the file lands, the folder entry is
// skipped. With `later_wins`, of a file named twice the last one lands and
// the others are skipped; otherwise that is a clash. With `leave_out_app_names`,
// entries holding a name of the app's own work are skipped instead of
// clashing.
struct LandingPlan {
  std::optional<LandingClash> clash;
  std::set<uint64_t> skipped;  // positions of entries that do not land
};
LandingPlan plan_landing(std::vector<LandingEntry> entries, bool later_wins, bool leave_out_app_names);

// The refusal of a clash, in the app's words, naming the entry.
std::string landing_clash_text(const LandingClash& clash);

// Calls `visit` for every entry in archive order; a visit error stops the walk.
Result<> walk_zip(const std::filesystem::path& file,
                  const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit);
// The same through an open descriptor, read from its start and left open:
// the very file that was checked, whatever its path names meanwhile.
Result<> walk_zip_fd(int fd, const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit);

// The named entries that are present and readable, with their bytes.
Result<std::map<std::string, std::string>> read_zip_entries(const std::filesystem::path& file,
                                                            const std::set<std::string>& names);

}  // namespace ov
