#include "live/companion_data.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "core/whole_file.hpp"
#include "records/text_case.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

constexpr size_t kDefaultEventLimit = 500;

bool file_is_there(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool folder_is_there(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_day_text(std::string_view day) {
  return std::all_of(day.begin(), day.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

fs::path companion_data_dir(const fs::path& server_folder) {
  if (file_is_there(server_folder / "pumpkin.toml")) return server_folder / "plugins" / "data" / "ostrivelkane";
  if (folder_is_there(server_folder / "plugins")) return server_folder / "plugins" / "Ostrivelkane";
  if (folder_is_there(server_folder / "mods")) return server_folder / "config" / "ostrivelkane";
  return server_folder / "ostrivelkane";
}

std::string companion_data_rel_dir(std::string_view core) {
  if (core == "Pumpkin") return "plugins/data/ostrivelkane";
  if (core == "NeoForge" || core == "Fabric") return "config/ostrivelkane";
  return "plugins/Ostrivelkane";
}

std::optional<LiveState> parse_live_state(std::string_view text) { return LiveState::from_live_json(text); }

std::optional<LiveState> read_live_json(const fs::path& server_folder) {
  auto text = read_utf8_file(companion_data_dir(server_folder) / "live.json");
  if (!text) return std::nullopt;
  return parse_live_state(*text);
}

std::optional<GameEvent> parse_event_line(std::string_view line) { return GameEvent::from_event_line(line); }

std::vector<std::string> event_days_in(const fs::path& server_folder) {
  std::vector<std::string> days;
  std::error_code ec;
  fs::directory_iterator it(companion_data_dir(server_folder), ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (auto day = event_day_from_file_name(it->path().filename().native())) days.push_back(std::move(*day));
  std::sort(days.begin(), days.end(), std::greater<>());
  return days;
}

std::vector<GameEvent> read_addon_events(const fs::path& server_folder, std::string_view day,
                                         const EventQuery& query) {
  std::vector<GameEvent> events;
  if (!is_day_text(day)) return events;
  auto text = read_utf8_file(companion_data_dir(server_folder) / ("events-" + std::string(day) + ".jsonl"));
  if (!text) return events;
  std::string player = lowercase(query.player);
  size_t limit = query.limit ? query.limit : kDefaultEventLimit;
  for (const std::string& line : split_lines(*text)) {
    auto event = parse_event_line(line);
    if (!event) continue;
    if (!query.kinds.empty() && std::find(query.kinds.begin(), query.kinds.end(), event->kind) == query.kinds.end())
      continue;
    if (!event_matches_player(player, *event)) continue;
    events.push_back(std::move(*event));
    if (events.size() >= limit) break;
  }
  return events;
}

CommandBook parse_command_book(std::string_view text) { return CommandBook::from_commands_json(text); }

CommandBook read_command_book(const fs::path& server_folder) {
  auto text = read_utf8_file(companion_data_dir(server_folder) / "commands.json");
  return text ? parse_command_book(*text) : CommandBook{};
}

}  // namespace ov::live
