#pragma once
// The Java and Pumpkin processes of this computer: which registered server
// each belongs to, which are left over from an earlier run, what the others
// probably are; and the end of one of them with its whole tree.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/process_list.hpp"
#include "records/console.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::console {

// What the system tells of one process.
struct ProcessFacts {
  uint32_t pid = 0;
  std::vector<std::string> argv;                // empty when unknown
  std::optional<std::filesystem::path> cwd;     // its working folder, when known
  uint64_t resident_bytes = 0;
  std::optional<std::string> runs;              // the server it runs, by what it holds
  uint64_t start_time = 0;                      // with the pid, names the process
};

// The rows, left-over processes first, then by memory, largest first.
// `own` maps the pids of this application's server processes to their ids.
// A row belongs to the server the app runs it for or it runs by what it
// holds; the label of any other names a server only as a guess from its
// command line or folder.
std::vector<JavaProcess> java_process_rows(const std::vector<ProcessFacts>& processes,
                                           const std::vector<ServerInstance>& servers,
                                           const std::map<uint32_t, std::string>& own);

// The processes that one of this application's server processes (`own`,
// pid to server id) holds: each of those and every process below one (a
// start script's Java), to the server's id.
std::map<uint32_t, std::string> servers_holding(const std::vector<platform::ProcessEntry>& processes,
                                                const std::map<uint32_t, std::string>& own);

// Whether the folder occurs in the (slash-separated, lower-cased) command
// line as a whole path: "/srv" does not match "/srv2" or "/data/srv".
bool command_line_names_folder(std::string_view command_line, std::string_view folder);

// What keeps a server from starting beside it: a process that runs the
// server in its folder and that this application does not hold (one a run
// that ended without stopping its servers left behind, one started by
// hand, one of another copy of the app), or the server of another folder
// that holds this one's world through a link, run by this application or
// not. None when nothing does, or when the processes cannot be listed.
struct StartBlocker {
  JavaProcess process;  // labelled by the server it runs
  bool other_server = false;
};
std::optional<StartBlocker> start_blocker_of(App& app, const ServerInstance& server);

// Commands.
Result<std::vector<JavaProcess>> list_java_processes(App& app);
// Ends the listed process that `pid` and `startTime` name (a row's), with its
// tree; what took its number since it ended is never touched.
Result<> kill_java_process(App& app, uint32_t pid, uint64_t startTime);

}  // namespace ov::console
