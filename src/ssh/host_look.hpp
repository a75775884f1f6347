#pragma once
// The connection test's look around a host: its four commands and the
// readers of what they print (test_ssh_host, ssh/host_commands.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

inline constexpr std::string_view kHostOsCommand =
    ". /etc/os-release 2>/dev/null && printf %s \"$PRETTY_NAME\" || uname -sr";
inline constexpr std::string_view kHostJavaCommand =
    "bash -lc 'java -version 2>&1 | head -1; command -v java' 2>&1";
inline constexpr std::string_view kHostMultiplexerCommand =
    "command -v screen >/dev/null && echo screen; command -v tmux >/dev/null && echo tmux";
inline constexpr std::string_view kHostJavaProcessesCommand =
    "ps -eo pid=,user=,args= | grep -i java | grep -viE 'grep -|ps -eo'";
// Asked when the system's name came back empty: a host that runs nothing
// (a ForceCommand, a shell that is no shell) does not print the word.
inline constexpr std::string_view kHostReadyCommand = "echo drovank-ready";
inline constexpr std::string_view kHostReadyWord = "drovank-ready";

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
