#pragma once
// Reading a small file (a store, a configuration file, a start file) whole,
// as bytes or as UTF-8 text. Big files are streamed, never read this way.
// Only a regular file is read: a FIFO or a device in a file's place is
// refused at once (ENXIO's text), never waited on.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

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

// The rest of an open file, at most `most` bytes ("file too large" past
// it); the error is the system's text.
Result<std::string> read_whole_fd(int fd, std::uint64_t most = UINT64_MAX);

}  // namespace ov
