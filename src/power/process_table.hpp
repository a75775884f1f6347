#pragma once
// The local server processes this application runs.
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace ov {

class App;

struct ManagedProcess {
  std::string server_id;
  platform::Child child;
  // Set once a stop was asked for: the exit that follows is a stop, not a crash.
  std::optional<std::chrono::steady_clock::time_point> stop_requested_at;
};

using ProcessTable = Guarded<std::map<std::string, ManagedProcess>>;

// At exit: "stop" to every server, a wait of up to `patience` polled every
// `poll`, then the process trees of those still running are ended.
void stop_servers_on_exit(App& app, std::chrono::milliseconds patience = std::chrono::seconds(25),
                          std::chrono::milliseconds poll = std::chrono::milliseconds(250));

}  // namespace ov
