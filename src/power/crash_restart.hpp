#pragma once
// Crash supervision: a local server whose crashRestart is on is started
// again 5 s after a crash, at most three times within ten minutes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "power/process_table.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

inline constexpr uint64_t kCrashRestartMost = 3;

// Drops the instants later than `now` or 600 s or more before it.
void prune_crash_times(std::vector<WallTime>& times, WallTime now);

// Records a crash of the server at `now`: the crash count (1 to 3) when a
// restart is allowed, 0 when three crashes are already on record.
uint64_t record_crash(const std::string& server_id, WallTime now);

// The server when it is local and its crashRestart is on; errors count as none.
std::optional<ServerInstance> find_crash_restart_instance(std::string_view server_id);

// Called by the exit watcher after each crash, with no lock held.
void handle_crash_restart(App& app, const std::string& server_id);

}  // namespace ov
