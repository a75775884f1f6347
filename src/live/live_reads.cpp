/*
 * Looks a server up by id and reads the add-on's files either from its local folder or from the
 * remote place. An unknown server is an error, while data that cannot be read is an empty result.
 * read_live also feeds the tables in monitoring.cpp that later resource samples draw on.
 */
#include "live/live_reads.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "files/instance_files.hpp"
#include "live/companion_data.hpp"
#include "live/monitoring.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace ov::live {
namespace {

// A day holds 1440 "perf" lines at one a minute.
constexpr size_t kPerfLimit = 2000;

// The text of a file of the add-on's folder on an SSH host or panel; none
// when it cannot be read for any reason.
std::optional<std::string> remote_companion_text(App& app, const ServerInstance& server, std::string_view file) {
  // The remote folder cannot be inspected the way a local one is, so the core picks the path:
  // "Paper" gives "plugins/Ostrivelkane/live.json".
  auto text = files::read_remote_instance_text(app, server, companion_data_rel_dir(server.core) + "/" + std::string(file));
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

Result<std::optional<LiveState>> read_live(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::optional<LiveState> state;
  if (is_local_server(*server)) {
    state = read_live_json(server->path);
  } else if (auto text = remote_companion_text(app, *server, "live.json")) {
    state = parse_live_state(*text);
  }
  // Runs whether or not data was found, since push_resource_sample needs both answers. A failed
  // lookup returns earlier and leaves the mark alone.
  mark_addon_data(id, state.has_value());
  // Without a TPS value the earlier snapshot stays and goes on ageing. The stored time is that of
  // this read, not one taken from the file.
  if (state && state->tps) {
    TpsSnapshot snapshot{static_cast<float>(*state->tps),
                         state->mspt ? std::optional<float>(static_cast<float>(*state->mspt)) : std::nullopt,
                         unix_time_secs(), state->memoryMib};
    app.measurements().tps.with([&](auto& table) { table[id] = snapshot; });
  }
  return state;
}

Result<std::vector<std::string>> list_event_days(std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (!is_local_server(*server)) return std::vector<std::string>();
  return event_days_in(server->path);
}

Result<std::vector<GameEvent>> perf_history(std::string id, std::string day) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (!is_local_server(*server)) return std::vector<GameEvent>();
  if (trim(day).empty()) {
    auto days = event_days_in(server->path);
    if (days.empty()) return std::vector<GameEvent>();
    day = days.front();
  }
  // The limit lies above a full day's 1440 lines. Reading stops at the limit from the top of the
  // file, and the reversal below puts the last line first.
  auto events = read_addon_events(server->path, day, EventQuery{{"perf"}, "", kPerfLimit});
  std::reverse(events.begin(), events.end());
  return events;
}

Result<CommandBook> server_commands(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_local_server(*server)) return read_command_book(server->path);
  auto text = remote_companion_text(app, *server, "commands.json");
  return text ? parse_command_book(*text) : CommandBook{};
}

}  // namespace ov::live
