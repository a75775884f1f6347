#pragma once
// The console log: every server's recent console lines, oldest first, kept
// in memory for the console views, get_console_logs and the live part of the
// log listing.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::console {

class ConsoleLog {
 public:
  // Appends and keeps only the newest `limit` lines of that server.
  void append(ServerLogEvent event, size_t limit);
  // A copy, oldest first; empty for a server that printed nothing.
  std::vector<ServerLogEvent> lines(std::string_view server_id) const;
  // Empties the server's log (each local start begins with an empty console).
  void clear(std::string_view server_id);

 private:
  Guarded<std::map<std::string, std::deque<ServerLogEvent>, std::less<>>> lines_;
};

// Appends one line with the consoleLineLimit setting as its bound.
void keep_console_line(App& app, const ServerLogEvent& event);

// Command: never fails.
std::vector<ServerLogEvent> get_console_logs(App& app, std::string id);

}  // namespace ov::console
