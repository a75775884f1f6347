#pragma once
// A server's log files: listing its `logs` folder and reading the last lines
// of one file, plain or gzip-compressed, wherever the server lives.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/logs.hpp"
#include "records/transfer.hpp"

namespace ov {
class App;
}

namespace ov::logs {

inline constexpr std::string_view kLogNotFound = "로그 파일을 찾을 수 없어요.";
inline constexpr std::string_view kLogNameBad = "로그 파일 이름이 형식이 맞지 않아요.";
// The largest log read whole from an SSH host or a panel.
inline constexpr uint64_t kRemoteLogMostBytes = 64ull * 1024 * 1024;

// Ends with ".log" or ".log.gz", bytes compared exactly.
bool is_log_file_name(std::string_view name);

// "latest.log" first, then newest first; an unreadable folder gives none.
std::vector<LogFile> list_local_log_files(const std::filesystem::path& server_folder);
// The log-file rows of a remote server's `logs` folder, newest first; none
// when it cannot be listed.
std::vector<FileRow> list_remote_log_rows(App& app, const ServerInstance& server);

// The last `limit` lines of a local log, oldest first; a path ending in
// ".gz" (any letter case) is decompressed. Every line must be UTF-8.
Result<std::vector<std::string>> read_log_tail(const std::filesystem::path& file, size_t limit);
// The same for logs/<name> of a local server folder, opened beneath it
// without following links.
Result<std::vector<std::string>> read_local_log(const std::filesystem::path& server_folder, std::string_view name,
                                                size_t limit);
// Whether logs/<name> of a local server folder is there but is no regular
// file (a FIFO, a socket, a device, a folder); a link is looked at itself,
// and is none of these.
bool local_log_is_no_file(const std::filesystem::path& server_folder, std::string_view name);
// The last `limit` lines of logs/<name> of an SSH or panel server; a file
// that is missing or cannot be read is an error, never an empty log.
Result<std::vector<std::string>> read_remote_log(App& app, const ServerInstance& server, std::string_view name,
                                                 size_t limit);
// The lines a log search reads, on every place alike: a log that is missing
// or cannot be read gives none, and something of its name that is no file
// (a FIFO, a socket, a device, a folder) is refused with kLogNotFound.
Result<std::vector<std::string>> read_log_to_search(App& app, const ServerInstance& server, std::string_view name,
                                                    size_t limit);
// Either of the two, by the server's place.
Result<std::vector<std::string>> read_log_lines(App& app, std::string_view id, std::string_view name,
                                                uint32_t limit);

// Command.
Result<std::vector<LogFile>> list_log_files(App& app, std::string id);

}  // namespace ov::logs
