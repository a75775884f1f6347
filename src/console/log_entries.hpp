#pragma once
// The lines of one log file of a server, each classified by severity and
// player event, filtered by severity and search text; the current log also
// gets the lines the running server is printing now.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::console {

inline constexpr size_t kLogFileLines = 1500;
inline constexpr size_t kLogEntriesMost = 2000;

// The last `limit` lines of a local log file, in file order; ".gz" files are
// read unpacked. Streams: memory stays bounded by the lines kept. Never
// follows a link out of the server's logs folder.
Result<std::vector<std::string>> read_log_tail(const std::filesystem::path& folder, std::string_view name,
                                               size_t limit);

// Command.
Result<std::vector<ParsedLogEntry>> list_log_entries(App& app, std::string id, std::string query,
                                                     std::string level, std::string file_name);

// Unicode lower case (letters that have one).
std::string unicode_lower(std::string_view text);

}  // namespace ov::console
