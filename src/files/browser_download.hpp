#pragma once
// read_server_file_download: one file of a server handed whole to a browser,
// which has no save dialog of the app. On SSH hosts and panels a folder is
// packed on that side first, handed over as its archive, and removed.
#include <string>

#include "core/result.hpp"
#include "records/files.hpp"

namespace ov {
class App;
}

namespace ov::files {

// The largest file (or packed folder) handed over.
inline constexpr uint64_t kBrowserDownloadLimit = 64 * 1024 * 1024;

Result<Handed> read_server_file_download(App& app, std::string id, std::string path);

}  // namespace ov::files
