#pragma once
// The game address of a Pumpkin server in its pumpkin.toml
// (networking.java.address). A small line reader until the Pumpkin settings
// editor exists; it keeps every other byte of the file as it was.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace ov {

// The port after the last ":" of the address; none when the file or the
// value cannot be read.
std::optional<uint16_t> pumpkin_port(const std::filesystem::path& folder);

// Writes host + ":" + port, keeping the host ("0.0.0.0" when there is none).
// A folder without pumpkin.toml is left alone.
Result<> set_pumpkin_port(const std::filesystem::path& folder, uint16_t port);

}  // namespace ov
