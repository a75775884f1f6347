#pragma once
// The background task that finds which servers run on SSH hosts (one
// listing per host per pass, asked of the host's watcher shell, which says
// at once when nothing changed: ssh/watch_shell.hpp; hosts asked side by
// side), keeps App::remote() current and follows the console log of each
// running server, from where its log was when it was found.
#include <string>
#include <vector>

#include "records/instance.hpp"

namespace ov {

class App;

// Starts the watcher; it runs until App::remote() stops.
void start_ssh_watcher(App& app);

// One pass over the given servers (what the watcher does every few seconds).
void watch_ssh_hosts_once(App& app, const std::vector<ServerInstance>& servers);

// Follows "logs/latest.log" of a running server into the console until the
// server is no longer recorded as running, from where the server's last
// console task stopped reading (App::remote().followers), on a login of the
// host's consoles (ssh_stream_seat); one that went is replaced at once.
void tail_remote_console(App& app, std::string id, std::string host_id, std::string folder);

}  // namespace ov
