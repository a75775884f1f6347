#pragma once
// The crash reports a server wrote, newest first, each with its stated
// cause, its top exception and the add-on jars most likely to blame.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::logs {

inline constexpr std::string_view kNoDescription = "설명을 찾지 못했어요.";
inline constexpr size_t kLocalCrashReports = 20;
inline constexpr size_t kRemoteCrashReports = 10;
// A report larger than this is left out: reports are a few KiB.
inline constexpr uint64_t kCrashReportMostBytes = 4ull * 1024 * 1024;

// The package token of one "at a.b.C.m(…)" line; none for the JDK's, the
// game's and the loaders' own packages.
std::optional<std::string> stack_frame_token(std::string_view line);
CrashReport analyze_crash_report(std::string_view text, std::string file_name, uint64_t created_at,
                                 const std::vector<std::string>& jar_names);
// The jar file names of "mods", then "plugins", letter case kept.
std::vector<std::string> local_jar_names(const std::filesystem::path& server_folder);

// One local report against the jars given; fails when it cannot be read as UTF-8.
Result<CrashReport> read_crash_report(const std::filesystem::path& report, const std::vector<std::string>& jars);
// One local report against the jars of its server folder; none when it
// cannot be read.
std::optional<CrashReport> crash_report_from_file(const std::filesystem::path& report,
                                                  const std::filesystem::path& server_folder);
// The 20 newest reports of a local server folder.
std::vector<CrashReport> list_local_crash_reports(const std::filesystem::path& server_folder);

// Command.
Result<std::vector<CrashReport>> list_crash_reports(App& app, std::string id);

}  // namespace ov::logs
