#pragma once
// The two moments that touch every local server at once: the start of the
// servers marked to start with the application, and their stop before an
// update replaces the running program.
#include <chrono>
#include <stop_token>

#include "core/result.hpp"
#include "json/record.hpp"

namespace ov {

class App;

// From a thread of its own: after 2 s starts every marked local server in
// list order, 3 s apart. A failed start is recorded in the audit log only.
void start_servers_with_app_later(App& app);
void start_with_app_servers(App& app, std::stop_token stop,
                            std::chrono::milliseconds spacing = std::chrono::seconds(3));

// Command (window only): stops every local server as the application's exit
// does and returns how many there were.
Result<usize> stop_servers_for_update(App& app);

}  // namespace ov
