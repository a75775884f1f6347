#pragma once
// Opening files, folders and addresses with the desktop's default handler.
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ov::platform {

// The error is the desktop's own text.
Result<> open_path(const std::filesystem::path& path);
Result<> open_url(const std::string& url);

// The folder that holds the program's own resources: the program's folder.
std::filesystem::path resource_dir();

}  // namespace ov::platform
