#pragma once
// The connection test's look around a host: its four commands and the
// readers of what they print (test_ssh_host, ssh/host_commands.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

inline constexpr std::string_view kHostOsCommand =
    ". /etc/os-release 2>/dev/null && printf %s \"$PRETTY_NAME\" || uname -sr";
// The Java of a login shell: its version line and its path.
std::string host_java_command();
inline constexpr std::string_view kHostMultiplexerCommand =
    "command -v screen >/dev/null && echo screen; command -v tmux >/dev/null && echo tmux";
inline constexpr std::string_view kHostJavaProcessesCommand =
    "ps -eo pid=,user=,args= | grep -i java | grep -viE 'grep -|ps -eo'";

// Prints "missing <tool>" for each tool that the app's commands on a host
// need and the host lacks, and for what a tool of another kind (BusyBox)
// may lack (missing_tools_script): `stat -c` (the console's follower and the
// saves read inodes with it), `tar --exclude` (a backup leaves the trash and
// the worlds' locks out) and /proc (the follower reads its place there).
std::string host_tools_command();
// The tools named in what host_tools_command printed, in its order, as a
// user reads them ("stat -c").
std::vector<std::string> missing_tools(std::string_view output);

// The host's working folder of a process.
std::string process_folder_command(uint32_t pid);

struct ProcessLine {
  uint32_t pid = 0;
  std::string user;
  std::string command;

  bool operator==(const ProcessLine&) const = default;
};

// "4321 mc java -jar server.jar nogui": pid, user and the rest; nothing when
// the pid does not read or a part is missing.
std::optional<ProcessLine> parse_process_line(std::string_view line);

// The Java line of BoxInfo from the second command's output: the version
// line, with " · " and the java path when the next line is one; empty when
// there is no Java.
std::string java_summary(std::string_view output);

}  // namespace ov
