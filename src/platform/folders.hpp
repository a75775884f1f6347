#pragma once
// Where the desktop keeps per-user data. The Windows roaming app data folder
// becomes the XDG data home; Documents comes from the XDG user folders.
#include <filesystem>
#include <optional>

namespace ov::platform {

// $XDG_DATA_HOME when set and absolute, else ~/.local/share.
std::optional<std::filesystem::path> data_home();

// XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, else ~/Documents.
std::optional<std::filesystem::path> documents_dir();

std::optional<std::filesystem::path> home_dir();

// The folder of the running program; the files it ships lie beside it.
std::optional<std::filesystem::path> program_dir();

}  // namespace ov::platform
