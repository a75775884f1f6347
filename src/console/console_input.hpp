#pragma once
// Typing into a server's console: the console command of every place, and
// the local writers other features use (scheduled tasks, player lists).
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::console {

// A local server's standard input gets the trimmed text and one line feed.
// "stop", "end" or "shutdown" as the first word (after any "/") marks the
// process as asked to stop, also when the text is then refused. A server
// whose Java has ended (its output still draining) is not running: refused,
// nothing marked.
// `before_write` runs under the process table's lock once the line passed its
// checks, right before it is written.
Result<> send_local_command(App& app, std::string_view id, std::string_view command,
                            const std::function<void()>& before_write = {});

// For other features: false when no local process runs under the id (also
// one whose Java has ended); no stop mark, no audit entry, no echo.
Result<bool> send_local_console(App& app, std::string_view id, std::string_view command);

// The typed line, trimmed, into the console log and the batcher as "input".
void echo_console_command(App& app, std::string_view id, std::string_view command);

// Command: the audit entry never holds the text.
Result<> send_console_command(App& app, std::string id, std::string command);

}  // namespace ov::console
