#pragma once
// The console line handler: the one place a printed line becomes a console
// event. It tells noise from real trouble, notices the start-done line, the
// server's own shutdown and crash signs (for local servers, in the process
// table), remembers spark report links and tps/mspt answers, keeps the line
// in the console log and hands it to the batcher.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"
#include "records/console.hpp"
#include "records/lag.hpp"

namespace ov {
class App;
}

namespace ov::console {

// What the console tells of a server's performance, per server id.
struct Measurements {
  Guarded<std::map<std::string, TpsSnapshot>> tps;
  Guarded<std::map<std::string, SparkReport>> spark;
};

// Processes one line; reports nothing. Safe from any thread.
void handle_console_line(App& app, ServerLogEvent event);
// The lines one reader took at once, in order, each processed as above, with
// the console log and the batcher locked once for all of them. `events` then
// holds lines sent before, for the caller to fill anew (Batcher::push_all).
void handle_console_lines(App& app, std::vector<ServerLogEvent>& events);

// "Done (…s)!" or "Started server;", in any letter case.
bool is_server_ready_line(std::string_view line);
// For an ASCII-lower-cased line: system-information chatter that looks like an error.
bool is_system_info_noise(std::string_view lower);
bool is_shutdown_line(std::string_view lower);
bool is_crash_sign(std::string_view lower);

// The first run of digits and dots that reads as a number ("*20.0, …" gives 20).
std::optional<float> parse_first_number(std::string_view text);
// The first spark profiler report address in the text.
std::optional<std::string> find_spark_link(std::string_view text);

// The answer of a "tps" or "mspt" console command, when the line is one.
struct TpsAnswer {
  std::optional<float> tps;
  std::optional<float> mspt;
};
std::optional<TpsAnswer> parse_tps_answer(std::string_view line);

// The event of one line a local server printed: every escape sequence
// removed from `line`; in `ansi`, when it had colour or cursor sequences, the
// text with those alone; bytes that are not UTF-8 become U+FFFD.
ServerLogEvent local_console_event(std::string_view server_id, std::string_view raw, std::string_view stream);
// The same written over `event`, whose storage is kept where it is large enough.
void fill_local_console_event(ServerLogEvent& event, std::string_view server_id, std::string_view raw,
                              std::string_view stream);

}  // namespace ov::console
