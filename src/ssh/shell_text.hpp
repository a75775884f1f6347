#pragma once
// The shell command lines a server on an SSH host is run with: quoting for
// the host's POSIX shell, the tmux or screen session of a server, its error
// log on the host and the login-shell wrapper. Text only: callers run it with
// ssh_exec (ssh/exec.hpp) and read the exit status themselves.
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

// The session program of a host: tmux whenever it has it, screen otherwise.
enum class Multiplexer : uint8_t { Tmux, Screen };

// The value in single quotes, each ' inside written as '\''; "" gives ''.
// Every value put into a remote command goes through it.
std::string shell_quote(std::string_view value);

// shell_quote of the path, with "./" put before it when it starts with "-":
// for the programs that take no "--" before a name (zip's archive, unzip).
std::string shell_path(std::string_view path);

// A folder on the host without its trailing slashes ("/" stays "/").
std::string host_folder(std::string_view folder);

// "qd-" + the server id, every character but an ASCII letter or digit as "-".
std::string session_name(std::string_view server_id);

// The copy of a server's standard error on the host: this file in
// kRemoteLogFolder of the account's home, where no other account can make
// or write it first (a file in /tmp could be anyone's).
std::string remote_log_name(std::string_view server_id);
inline constexpr std::string_view kRemoteLogFolder = ".ostrivelkane";

// Shell text that makes the server's log afresh, holding only `pending` (a
// token of the start's own) until the login's start-up files have run and
// bash_login_command is reached: "@log " and the log's path last; "@own "
// and the path of the log in a folder of its own that mktemp made, when the
// home cannot hold it (the folder goes once the start is judged); or
// "@nohome", "@notours <folder>" (a link, a file, or another account's
// folder) or "@cannot <folder>" followed by what the host said.
std::string remote_log_prepare_script(std::string_view server_id, std::string_view pending);

// Starts `command` detached in a new session, in `folder`.
std::string session_start_command(Multiplexer mux, std::string_view name, std::string_view folder,
                                   std::string_view command);
// Exits 0 exactly when the session runs.
std::string session_exists_command(Multiplexer mux, std::string_view name);
// Types one console line into the session and presses Enter.
std::string session_send_command(Multiplexer mux, std::string_view name, std::string_view text);
std::string session_kill_command(Multiplexer mux, std::string_view name);

// Runs `command` in a login shell (its PATH) with standard error copied into
// `log` (made by remote_log_prepare_script), in `folder` (one without a
// leading "/" below the home), entered after the login's start-up files ran.
// Those files read no terminal: their input is empty, so that one which
// starts another shell (`exec zsh`) ends at once and one that asks a
// question reads an empty answer; the command's input is the session's
// terminal again. Reaching the command empties the log; a folder that
// cannot be entered is written into it as
// cannot_enter_server_folder_text(folder), and a host without bash gets
// kHostHasNoBash there. The command runs in a subshell of its own, so that
// its `exit` still leaves the wrapper to wait for the log's copy.
std::string bash_login_command(std::string_view log, std::string_view folder, std::string_view command);
inline constexpr std::string_view kHostHasNoBash = "SSH 서버에 bash가 없어요. SSH 서버에 bash를 설치해주세요.";
// "SSH 서버의 서버 폴더(<folder>)에 들어갈 수 없어서 서버를 켜지 않았어요."
std::string cannot_enter_server_folder_text(std::string_view folder);

// Runs `inner` in a login shell (bash's, its PATH; in sh with the login's
// PATH where there is no bash or its login never ran it), standard error
// merged in, and
// prints only what `inner` printed: what the login's own start-up files print
// around it (a greeting echoed by ~/.profile, a farewell by ~/.bash_logout) is
// left out.
std::string login_shell_output(std::string_view inner);

// Shell text that sets m to the names, each after a space, of those of
// `tools` (words apart) the host lacks, and of what a tool of another kind
// (BusyBox) may lack: "stat-c" for a stat without -c and "tar-exclude" for a
// tar that cannot leave names out, each asked when the tool is among `tools`, and
// "/proc" for a system without /proc/<pid>/fdinfo.
std::string missing_tools_script(std::string_view tools);
// A name of missing_tools_script as a user reads it: "stat-c" as "stat -c".
std::string missing_tool_shown(std::string_view name);

// A process command line that looks like a Minecraft server: it holds
// "-jar", or names a server core, in any letter case.
bool is_server_command(std::string_view command_line);

}  // namespace ov
