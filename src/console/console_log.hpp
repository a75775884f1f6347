#pragma once
// The console log: every server's recent console lines, oldest first, kept
// in memory for the console views, get_console_logs and the live part of the
// log listing.
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::console {

// The newest lines of one server in a ring: once it is full, a new line is
// copied into the oldest one's place, so a chatty server costs no allocation.
class ConsoleLines {
 public:
  // Keeps only the newest `limit` lines, this one included.
  void append(const ServerLogEvent& event, size_t limit);
  std::vector<ServerLogEvent> oldest_first() const;
  size_t size() const { return slots_.size(); }

 private:
  std::vector<ServerLogEvent> slots_;
  size_t oldest_ = 0;  // where the ring starts once it has wrapped
};

class ConsoleLog {
 public:
  // Appends and keeps only the newest `limit` lines of that server.
  void append(const ServerLogEvent& event, size_t limit);
  // The same for many lines in order, under one lock.
  void append_all(std::span<const ServerLogEvent> events, size_t limit);
  // A copy, oldest first; empty for a server that printed nothing.
  std::vector<ServerLogEvent> lines(std::string_view server_id) const;
  // Empties the server's log (each local start begins with an empty console).
  void clear(std::string_view server_id);

 private:
  Guarded<std::map<std::string, ConsoleLines, std::less<>>> lines_;
};

// Appends one line with the consoleLineLimit setting as its bound.
void keep_console_line(App& app, const ServerLogEvent& event);
void keep_console_lines(App& app, std::span<const ServerLogEvent> events);

// Command: never fails.
std::vector<ServerLogEvent> get_console_logs(App& app, std::string id);

}  // namespace ov::console
