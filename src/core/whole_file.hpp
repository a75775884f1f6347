#pragma once
// Reading a small file (a store, a configuration file, a start file) whole,
// as bytes or as UTF-8 text. Big files are streamed, never read this way.
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace ov {

// The file's bytes. The error is the operating system's text when the file
// cannot be opened, "read failed" when reading stops part-way.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The file's text; nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace ov
