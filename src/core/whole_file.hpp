#pragma once
// Reading a small file (a store, a configuration file, a start file) whole,
// as bytes or as UTF-8 text. Big files are streamed, never read this way.
// Only a regular file is read: a FIFO or a device in a file's place is
// refused at once (ENXIO's text), never waited on.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

struct stat;

namespace ov {

// The file's bytes. The error is the operating system's text when the file
// cannot be opened, is no regular file or cannot be read.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The file's text; nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// A small file beneath `folder`, read whole: no link on the way, nothing but
// a regular file, at most `most` bytes. The error is the system's text.
Result<std::string> read_file_beneath(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                      std::uint64_t most);

// A store the app keeps (a JSON store of its data folder, a job's record):
// its bytes, or none when nothing at all is at the path. A store that is
// there but cannot be read whole (no descriptor left, an I/O error, no
// permission, a folder or FIFO in its place, a link that leads nowhere or
// through a file, fewer bytes than its size) is an error with the system's
// reason: it is never taken for an empty store, so no write replaces it.
// `st`, when given, gets the status of the file read.
Result<std::optional<std::string>> read_store_file(const std::filesystem::path& path, struct stat* st = nullptr);

// The same, the error being `cannot_read` (the store's own sentence, ending
// in ": ") followed by the reason.
Result<std::optional<std::string>> read_store_file(const std::filesystem::path& path, std::string_view cannot_read,
                                                   struct stat* st = nullptr);

inline constexpr std::string_view kFileTooLarge = "file too large";

// The rest of an open file, at most `most` bytes (kFileTooLarge past it);
// the error is the system's text.
Result<std::string> read_whole_fd(int fd, std::uint64_t most = UINT64_MAX);

}  // namespace ov
