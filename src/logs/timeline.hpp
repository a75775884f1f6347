#pragma once
// What happened on a server, read from its log lines with fixed substring
// rules: joins, leaves, chat, commands, deaths and errors, and a summary of
// one log file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/logs.hpp"

namespace ov {
class App;
}

namespace ov::logs {

inline constexpr size_t kTimelineLines = 20000;
inline constexpr size_t kTimelineMostEvents = 800;
inline constexpr size_t kSummaryLocalFiles = 14;
inline constexpr size_t kSummaryRemoteFiles = 5;

// The message of a line written "[LEVEL] …", "<time> LEVEL …" or
// "<date> <time> LEVEL …"; none for other lines.
std::optional<std::string> strip_level_prefix(std::string_view line);
// One line's event; none when the line is no event.
std::optional<TimelineEvent> parse_timeline_line(std::string_view line);
// Newest first, at most 800, of the kind ("전체" or empty: every kind).
std::vector<TimelineEvent> filter_timeline(const std::vector<TimelineEvent>& events, std::string_view kind);
DailySummary summarize_log_lines(std::string_view file_name, const std::vector<std::string>& lines);

// Commands.
Result<std::vector<TimelineEvent>> read_log_timeline(App& app, std::string id, std::string file_name,
                                                     std::string kind);
Result<std::vector<DailySummary>> summarize_logs(App& app, std::string id);

}  // namespace ov::logs
