#pragma once
// The companion add-on's data folder inside a server and what the
// application reads there: live.json, the daily event logs and
// commands.json. All of it is read tolerantly: what cannot be read is no
// state, no event, an empty book.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/live.hpp"

namespace ov::live {

// A server folder on this computer: by what the folder holds.
std::filesystem::path companion_data_dir(const std::filesystem::path& server_folder);
// An SSH or panel server, relative to its folder: by its core alone.
std::string companion_data_rel_dir(std::string_view core);

std::optional<LiveState> parse_live_state(std::string_view text);
std::optional<LiveState> read_live_json(const std::filesystem::path& server_folder);

struct EventQuery {
  std::vector<std::string> kinds;  // empty: every kind
  std::string player;              // part of the player's name, any case; empty: every event
  size_t limit = 0;                // 0: 500
};

std::optional<GameEvent> parse_event_line(std::string_view line);
// Days that have a log, newest first.
std::vector<std::string> event_days_in(const std::filesystem::path& server_folder);
// One day's events in file order; a day text other than digits and "-" reads nothing.
std::vector<GameEvent> read_addon_events(const std::filesystem::path& server_folder, std::string_view day,
                                         const EventQuery& query);

CommandBook parse_command_book(std::string_view text);
CommandBook read_command_book(const std::filesystem::path& server_folder);

}  // namespace ov::live
