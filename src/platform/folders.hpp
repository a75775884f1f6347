#pragma once
// Where the desktop keeps per-user data. The Windows roaming app data folder
// becomes the XDG data home; Documents comes from the XDG user folders.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov::platform {

// $XDG_DATA_HOME when set and absolute, else ~/.local/share.
std::optional<std::filesystem::path> data_home();

// XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, else ~/Documents.
std::optional<std::filesystem::path> documents_dir();

std::optional<std::filesystem::path> home_dir();

// The folder of the running program; the files it ships lie beside it.
std::optional<std::filesystem::path> program_dir();

// Mount points of the filesystems on block devices (the drive list of the
// file panes), in mount order without repeats; "/" and the home folder when
// the mount table cannot be read.
std::vector<std::string> mounted_roots();

// $XDG_RUNTIME_DIR when set and absolute.
std::optional<std::filesystem::path> runtime_dir();

}  // namespace ov::platform
