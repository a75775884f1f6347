#pragma once
// The console log: every server's recent console lines, oldest first, kept
// in memory for the console views, get_console_logs and the live part of the
// log listing.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Every line kept is numbered (`seq`) in its server's console, so that a
// view that read the console whole can tell which later lines it already
// holds, however late they reach it, and which are missing.
class ConsoleLog {
 public:
  // Numbers the line, appends it and keeps only the newest `limit` lines of
  // that server.
  void append(ServerLogEvent event, size_t limit);
  // The same for many lines in order, under one lock. `hand_on`, when
  // given, runs under that lock too, so that the lines of one server reach
  // it in the order of their numbers whichever thread appends.
  void append_all(std::span<ServerLogEvent> events, size_t limit, const std::function<void()>& hand_on = {});
  // A copy, oldest first; empty for a server that printed nothing.
  std::vector<ServerLogEvent> lines(std::string_view server_id) const;
  // Empties the server's log (each local start begins with an empty
  // console); its numbers go on from where they were.
  void clear(std::string_view server_id);

 private:
  struct Server {
    ConsoleLines lines;
    uint64_t last_seq = 0;
  };
  Guarded<std::map<std::string, Server, std::less<>>> servers_;
};

// Keeps the lines with the consoleLineLimit setting as their bound and hands
// them to the batcher in the order they are numbered in.
void keep_and_send_console_line(App& app, ServerLogEvent event);
void keep_and_send_console_lines(App& app, std::vector<ServerLogEvent>& events);

// Command: never fails.
std::vector<ServerLogEvent> get_console_logs(App& app, std::string id);

}  // namespace ov::console
