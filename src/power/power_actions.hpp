#pragma once
// The power commands: start, stop, force stop and restart. Each takes the
// branch of the server's place first (a panel, an SSH host, this computer);
// the panel and SSH branches arrive with their areas and refuse until then.
#include <string>
#include <string_view>

#include "commands/registry.hpp"
#include "core/result.hpp"

namespace ov {

class App;

inline constexpr std::string_view kNotRunning = "실행 중인 서버가 아니에요.";

enum class Place { Local, Ssh, Panel };
// Panel first, then SSH; an id that no server has counts as local. (Named
// with ov::, as files::Place may be in sight through a using-directive.)
Result<ov::Place> power_place(std::string_view id);

// Asks a local server to stop: "stop" now when it is ready, else once its
// start-done line comes. True when the stop waits for that line.
Result<bool> request_stop(App& app, std::string_view id);

// Whether a local process of the server is in the process table.
bool is_instance_running(App& app, std::string_view id);

// Commands. `road` tells the window (which may confirm a changed start file)
// from browsers and agents.
Result<> start_instance(App& app, Road road, std::string id);
Result<> stop_instance(App& app, std::string id);
Result<> force_stop_instance(App& app, std::string id);
Result<> restart_instance(App& app, Road road, std::string id);

}  // namespace ov
