#pragma once
// Watching a started local server until it ends: the exit watcher tells a
// crash from a stop and reports it; the script watchdog ends a start file's
// shell once the Java it started is gone.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "power/process_table.hpp"

namespace ov {

class App;

// Polls the server's process every 500 ms from a thread of its own; once it
// has ended (and its last output was handled) removes the entry, keeps or
// clears the crash reason, sends "server-status" "stopped" or "crashed" and
// hands a crash to crash supervision.
void spawn_exit_watcher(App& app, std::string server_id);

// A stop asked for by anyone ends as "stopped"; a shutdown the server
// announced itself is a crash only after a crash sign; no stop at all is a
// crash, whatever the exit code.
bool ended_as_crash(const ManagedProcess& process);

// "종료 코드 1"; a process ended by a signal counts 128 + the signal, as the
// shell reports it. With neither known the reason names no code.
std::string crash_reason_text(const platform::ExitStatus& status);

// Checks every second whether a Java process still runs below the start
// file's shell `root` (held since it started); two checks in a row without
// one end the shell's tree.
void spawn_script_watchdog(App& app, platform::ProcessHandle root);

// Whether a Java program runs below `root` (at most 16 parent steps).
bool java_below(const std::vector<platform::ProcessEntry>& processes, pid_t root);

}  // namespace ov
