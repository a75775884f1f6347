#pragma once
// The start of a local server: the command line its record asks for, the
// process with its streams piped, its entry in the process table, and the
// threads that read its output and watch for its end.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "servers/start_file_hash.hpp"

namespace ov {

class App;
class EventHub;

inline constexpr std::string_view kAlreadyRunning = "이 서버는 이미 실행 중이에요.";

// Decides on the installer's argument file (its name relative to the server
// folder, its text) of a start through argument files.
using ArgFileGate = std::function<Result<>(std::string_view name, std::string_view text)>;

// The program and its arguments, first the program. A start file runs the
// bytes that were checked (`start_file`), never the file read again. Blocking:
// the Java choice may start Java programs and download a runtime (its events
// go to `events`). Writes user_jvm_args.txt for argument-file servers, once
// it passed check_java_arg_file; the installer's file passes `arg_file_gate`
// (without one, check_java_arg_file).
Result<std::vector<std::string>> launch_command(EventHub& events, const ServerInstance& server,
                                                const std::optional<VerifiedStartFile>& start_file,
                                                const ArgFileGate& arg_file_gate = {});

// Starts a registered local server. Callers check its start file first and
// hand over what they checked; without it the file is checked here as a start
// from outside the window would be. `from_window` as `record_allowed` of
// check_installer_arg_file.
Result<> start_local_server(App& app, const std::string& id, std::optional<VerifiedStartFile> start_file = {},
                            bool from_window = false);

// The checked start file of a server that has one; none when it has none.
// `record_allowed` as for verify_start_script.
Result<std::optional<VerifiedStartFile>> checked_start_file(App& app, const ServerInstance& server,
                                                            bool record_allowed);
// checked_start_file, then start_local_server with what was checked.
Result<> start_checked(App& app, const ServerInstance& server, bool record_allowed);

// The server's lastRunAt becomes now; failures are ignored.
void record_last_run(std::string_view id);

// {"serverId": id, "status": status} as the "server-status" event carries it.
std::string status_payload(std::string_view id, std::string_view status);

// The "server-status" event to the window and, while the web panel runs, to
// the browsers' event queue.
void announce_server_status(App& app, std::string_view id, std::string_view status);

}  // namespace ov
