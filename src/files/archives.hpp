#pragma once
// Zipping chosen items of a server into one archive beside them, and
// unzipping an archive into a new folder beside it.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::files {

// The limits of unpacking one archive.
inline constexpr uint64_t kUnzipByteLimit = 2'147'483'648ull;
inline constexpr uint64_t kUnzipEntryLimit = 50'000;

Result<std::string> zip_server_paths(App& app, std::string id, std::vector<std::string> paths, std::string name);
Result<std::string> unzip_server_path(App& app, std::string id, std::string path);

}  // namespace ov::files
