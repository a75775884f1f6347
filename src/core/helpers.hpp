#pragma once
// Small stateless helpers every area shares, so that paths, folder names,
// times, versions, file moves, console lines and zip archives are treated
// alike everywhere.
#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace ov {

// "\\?\C:\x" -> "C:\x". The UNC form ("\\?\UNC\...") and every other path
// come back unchanged.
std::filesystem::path strip_verbatim_prefix(std::filesystem::path path);

// A user-given name as a folder or file name that is safe everywhere:
// lower-case ASCII letters, digits and single '_' separators.
std::string folder_slug(std::string_view name);

// Whole seconds since 1970-01-01 UTC; 0 for a time before that.
std::uint64_t unix_time_secs();
std::uint64_t unix_time_secs(std::chrono::system_clock::time_point at);
// The same, but never further past the process's start than the machine's
// boot clock (platform/boot_clock.hpp, sleep included) has run since: a wall
// clock set ahead while the app runs ages nothing by it (one set back is
// taken as it reads).
std::uint64_t unix_time_secs_vouched();
// Whole milliseconds since 1970-01-01 UTC; 0 for a time before that.
std::uint64_t unix_time_millis();
// `prefix` and `stamp` in decimal, or with the first later stamp whose id is
// not `taken`: ids made from the clock stay apart when two come in one
// millisecond.
std::string free_stamped_id(std::string_view prefix, std::uint64_t stamp,
                            const std::function<bool(const std::string&)>& taken);
// A file's last modification in whole seconds since 1970-01-01 UTC; 0 when
// it cannot be read or lies before that.
std::uint64_t file_modified_secs(const std::filesystem::path& path);

// Moves one file (across file systems too), creating the target's folder and
// replacing an existing target file. Across file systems only a plain file
// is copied, never what a link leads to, and the copy takes the target's
// name only once whole and on the disk (core/whole_moves.hpp): the target
// stays as it was until then. The error is the file system's text (a full
// disk in the app's words).
Result<> move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether two open plain files hold the same bytes, each read from its
// start (one file open twice does).
bool same_file_bytes(int a, int b);

// What a merge does with a file present on both sides.
enum class MoveConflict {
  TargetWins,  // the source's copy is dropped
  KeepBoth,    // it stays where it was, and so does its folder, unless the
               // target's holds the same bytes (a move cut short): then it goes
};

// Moves a folder, merging it into an existing target folder: a file present
// on both sides keeps the target's version. Links are moved as links, never
// followed. A move that stops early leaves what was moved in the target.
Result<> move_dir(const std::filesystem::path& from, const std::filesystem::path& to,
                  MoveConflict conflict = MoveConflict::TargetWins);

// Orders dotted version texts numerically ("1.9" < "1.10" < "1.10.0"); a part
// that is not a plain number counts as 0.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// Whether an error text (SFTP, panel, HTTP) says the thing does not exist.
bool is_not_found_error(std::string_view error);

// Removes every terminal escape sequence from a console line: control
// sequences (ESC '[' ... final byte: colours, cursor moves), strings (OSC such
// as ESC ']' "0;title" BEL, or ended by ESC '\'; DCS, SOS, PM, APC) and the
// short escapes (ESC '7', ESC '(' 'B'). An unfinished one takes the rest.
std::string strip_ansi(std::string_view line);

// The same, but control sequences stay: what the console screen draws.
std::string strip_ansi_but_csi(std::string_view line);

// The path when it names an existing regular file (links followed).
std::optional<std::filesystem::path> existing_file(
    const std::optional<std::filesystem::path>& path);

// A zip archive that has been opened and recognised, with the entry count
// its central directory records and the unpacked bytes its records declare
// (none past a million entries). The check below and the caller's own
// unpacking each read it through a reader of their own.
class ZipArchive {
 public:
  // Fails with the archive reader's error text.
  static Result<ZipArchive> open(const std::filesystem::path& file);

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t entry_count() const { return entry_count_; }
  std::optional<std::uint64_t> declared_bytes() const { return declared_bytes_; }

 private:
  ZipArchive(std::filesystem::path path, std::uint64_t entry_count, std::optional<std::uint64_t> declared_bytes)
      : path_(std::move(path)), entry_count_(entry_count), declared_bytes_(declared_bytes) {}

  std::filesystem::path path_;
  std::uint64_t entry_count_;
  std::optional<std::uint64_t> declared_bytes_;
};

inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

// Refuses an archive before it is unpacked: too many entries, a symbolic
// link, or more declared unpacked bytes than the limit. Unpacks nothing.
Result<> check_zip_limits(const ZipArchive& archive, std::uint64_t max_bytes,
                          std::uint64_t max_entries);

// The refusal of unpacking more than `max_bytes` (`total` reached so far).
std::string zip_budget_refusal(std::uint64_t total, std::uint64_t max_bytes);

}  // namespace ov
