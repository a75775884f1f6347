#pragma once
// The reader of one output stream of a local server: every line it prints
// goes to the console line handler, in order.
#include <memory>
#include <string>

namespace ov {
class App;
class OpenStreams;
}

namespace ov::console {

// Reads `fd` (which it owns from now on) on a thread of its own until the
// stream ends. `streams` learns when it closed. Lines that are not valid
// UTF-8 are decoded with U+FFFD: one stray byte never silences a stream.
void spawn_output_reader(App& app, std::string server_id, int fd, std::string stream,
                         std::shared_ptr<OpenStreams> streams);

}  // namespace ov::console
