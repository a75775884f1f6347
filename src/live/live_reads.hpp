#pragma once
// The commands that read what the companion add-on wrote: the live state on
// every place, the event days and performance history of local servers, and
// the command book for console completion.
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/live.hpp"

namespace ov {
class App;
}

namespace ov::live {

// Also marks the server in the add-on table and keeps its TPS snapshot.
Result<std::optional<LiveState>> read_live(App& app, std::string id);

Result<std::vector<std::string>> list_event_days(std::string id);
// An empty (or blank) day: the newest day.
Result<std::vector<GameEvent>> perf_history(std::string id, std::string day);

Result<CommandBook> server_commands(App& app, std::string id);

}  // namespace ov::live
