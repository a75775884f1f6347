#include "live/companion_data.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/line_cutter.hpp"
#include "core/whole_file.hpp"
#include "platform/open_beneath.hpp"
#include "records/text_case.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

constexpr size_t kDefaultEventLimit = 500;
// live.json and commands.json are small; anything past this is no state
constexpr uint64_t kDataFileMostBytes = 16ull * 1024 * 1024;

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

// The data folder below a server folder of this computer, by what it holds.
std::string data_rel_dir(const fs::path& server_folder) {
  if (file_is_there(server_folder / "pumpkin.toml")) return "plugins/data/ostrivelkane";
  if (folder_is_there(server_folder / "plugins")) return "plugins/Ostrivelkane";
  if (folder_is_there(server_folder / "mods")) return "config/ostrivelkane";
  return "ostrivelkane";
}

// A file of the data folder opened beneath the server folder: no link on
// the way and nothing but a regular file, so neither a link to a file
// elsewhere nor a FIFO in a file's place is ever read.
std::optional<platform::UniqueFd> open_data_file(const fs::path& server_folder, std::string_view name) {
  platform::UniqueFd root(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return std::nullopt;
  auto fd = platform::open_file_beneath(root.get(), data_rel_dir(server_folder) + "/" + std::string(name));
  if (!fd) return std::nullopt;
  return std::move(*fd);
}

std::optional<std::string> read_data_text(const fs::path& server_folder, std::string_view name) {
  auto fd = open_data_file(server_folder, name);
  if (!fd) return std::nullopt;
  auto text = read_whole_fd(fd->get(), kDataFileMostBytes);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

fs::path companion_data_dir(const fs::path& server_folder) { return server_folder / data_rel_dir(server_folder); }

std::string companion_data_rel_dir(std::string_view core) {
  if (core == "Pumpkin") return "plugins/data/ostrivelkane";
  if (core == "NeoForge" || core == "Fabric") return "config/ostrivelkane";
  return "plugins/Ostrivelkane";
}

std::optional<LiveState> parse_live_state(std::string_view text) {
  return LiveState::from_live_json(text, unix_time_millis());
}

std::optional<LiveState> read_live_json(const fs::path& server_folder) {
  auto text = read_data_text(server_folder, "live.json");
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
  auto fd = open_data_file(server_folder, "events-" + std::string(day) + ".jsonl");
  if (!fd) return events;
  std::string player = lowercase(query.player);
  size_t limit = query.limit ? query.limit : kDefaultEventLimit;
  // streamed line by line, each cut, so a day file of any size reads in bounded memory
  bool text = true;
  auto take = [&](std::string_view line) {
    if (!is_valid_utf8(line)) {
      text = false;
      return false;
    }
    auto event = parse_event_line(line);
    if (!event) return true;
    if (!query.kinds.empty() && std::find(query.kinds.begin(), query.kinds.end(), event->kind) == query.kinds.end())
      return true;
    if (!event_matches_player(player, *event)) return true;
    events.push_back(std::move(*event));
    return events.size() < limit;
  };
  if (!read_cut_lines(fd->get(), take)) return {};
  // a day file that is not UTF-8 text holds no events
  if (!text) return {};
  return events;
}

CommandBook parse_command_book(std::string_view text) { return CommandBook::from_commands_json(text); }

CommandBook read_command_book(const fs::path& server_folder) {
  auto text = read_data_text(server_folder, "commands.json");
  return text ? parse_command_book(*text) : CommandBook{};
}

}  // namespace ov::live
