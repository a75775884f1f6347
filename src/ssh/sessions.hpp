#pragma once
// Servers on SSH hosts run in a tmux or screen session: finding them, typing
// into them, starting, stopping and ending them. The host watcher
// (ssh/host_watcher.hpp) keeps App::remote() current between these calls.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "ssh/launch_line.hpp"
#include "ssh/state.hpp"

namespace ov {

class App;
struct SshConnection;

inline constexpr std::string_view kRemoteNotRunning = "이 서버는 실행 중이 아니에요.";
inline constexpr std::string_view kStopRemoteFirst = "서버를 먼저 정지해주세요.";

// The launch plan of the server folder on the host (the error when the
// folder is gone); a Windows argument file is rewritten for the host first
// and a newly chosen jar recorded in the server list.
Result<LaunchPlan> probe_remote_launch_target(SshConnection& conn, const ServerInstance& server);

// Which of the given (id, folder) servers run on the host: one listing,
// which finds a server by its folder as the host resolves it too;
// `remember` keeps those real folders for the watcher's listings.
Result<std::map<std::string, RemoteRun, std::less<>>> ssh_list_sessions(
    std::string_view host_id, const std::vector<std::pair<std::string, std::string>>& servers,
    RemoteState* remember = nullptr);

// The session recorded for a running server, when it has a name.
std::optional<std::string> remote_session_name(App& app, std::string_view id);

// Types one line into the session the server's Java runs in, as the host
// lists it; kRemoteNotRunning when no Java of the server runs there.
Result<> ssh_send_console(const ServerInstance& server, std::string_view line);

// After a server of a host was registered: records it at once when it
// already runs there, and wakes the watcher either way.
void list_ssh_server_sessions(App& app, const ServerInstance& server);

// Starts the server in its own session and answers once the host runs
// its Java (RemoteTimings::start_limit); otherwise it says why and ends the
// session it made.
Result<> start_over_ssh(App& app, const ServerInstance& server, bool from_window);
// Types "stop" where the server's Java runs; the app's own session of the
// server goes once its Java has ended, at once when it holds none.
Result<> stop_over_ssh(App& app, const ServerInstance& server);
// Closes the session and kills the recorded process without a stop.
Result<> force_stop_over_ssh(App& app, const ServerInstance& server);
// kStopRemoteFirst while the server is recorded or found running; a host
// that cannot be asked counts as stopped.
Result<> ensure_ssh_server_stopped(App& app, const ServerInstance& server);

}  // namespace ov
