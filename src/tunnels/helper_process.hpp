#pragma once
// The helper programs (cloudflared, the playit agent) as child processes:
// their output pipes read line by line on threads that own them, and their
// whole process group ended.
#include <functional>
#include <string_view>

#include "platform/process.hpp"

namespace ov::tunnel {

// Calls on_line for each line without its end (a carriage return before the
// line feed is dropped). Ends at the end of the stream, a read error or a
// line that is not UTF-8, and closes the descriptor.
void read_output_lines(int fd, const std::function<void(std::string_view line)>& on_line);

// Reads and drops every line, so that a full pipe never blocks the program.
void drain_output_lines(int fd);

// Asks the child's process group to end, ends it by force after 3 seconds,
// and collects the child. A child already collected is not signalled.
void end_helper(platform::Child& child);

}  // namespace ov::tunnel
