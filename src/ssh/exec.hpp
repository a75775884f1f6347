#pragma once
// Remote commands on a pooled connection (ssh/connection.hpp). Each runs on
// a channel of its own, so several run side by side on one connection.
//
//   auto out = ssh_run(*conn, "mv -f " + shell_quote(from) + " " + shell_quote(to));
//   if (!out) return fail(out.error());            // time-out, channel failure
//   auto text = check_ssh_output(std::move(*out)); // non-zero status -> error
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "ssh/shell_text.hpp"

namespace ov {

struct SshConnection;

inline constexpr uint64_t kSshRunSecs = 30;
inline constexpr uint64_t kSshRunLongSecs = 1800;  // packing and unpacking archives

inline constexpr std::string_view kHostRunsNothing =
    "SSH 서버에서 명령이 실행되지 않아요. 이 계정에 ForceCommand나 제한된 셸이 걸려 있는지 확인해주세요.";
// The login ran the line that starts our commands, but found no sh to run them.
inline constexpr std::string_view kHostHasNoShell =
    "SSH 서버에서 POSIX 셸(sh)을 실행할 수 없어요. 로그인했을 때의 PATH에 sh가 있는지 확인해주세요.";
// The login's start-up files waited for input (a read, an exec of another shell).
inline constexpr std::string_view kLoginWaitedForInput =
    "SSH 서버의 로그인 스크립트(.bashrc 같은)가 입력을 기다려서 명령을 실행하지 못했어요. 로그인 스크립트에서 read나 "
    "exec bash 같은 줄을 확인해주세요.";

struct CommandOutput {
  std::string out;  // standard output, invalid UTF-8 as U+FFFD
  std::string err;  // standard error (every extended stream), the same
  // The exit status; -1 when the host sent none (a command ended by a
  // signal, or a connection that went away), so it never reads as success.
  int32_t status = -1;

  bool operator==(const CommandOutput&) const = default;
};

// Runs the command text as it is, in the login shell, with its standard input
// closed (callers quote values with shell_quote).
// The limit covers the host's opening of the channel, sending the command
// and its whole run, but not a wait in the app's own line for a channel
// while other work of ours holds every session the host allows: that wait
// is bounded by the connection's line_wait_limit and then fails with
// waited_in_line_text. Past the limit the channel is dropped and the call
// fails with "SSH 서버가 <n>초 안에 답하지 않았어요." (the connection stays usable
// once it has answered a keep-alive), or with kNoMoreSessions when the host
// refused the channel all along. A non-zero status is not an error here.
// Output beyond 64 MiB, or a session that ends under the command, fails it.
Result<CommandOutput> ssh_exec(SshConnection& connection, std::string_view command, uint64_t secs);
// "SSH 서버가 <secs>초 안에 답하지 않았어요.": a command or an SFTP request past its limit.
std::string no_answer_text(uint64_t secs);
// Runs the command in the host's POSIX sh, whatever the login shell (bash,
// dash, zsh, fish, tcsh, csh, BusyBox ash): the command text the login shell
// gets is one line they all run alike, which starts sh, and the command goes
// to that sh on its standard input, between marks of our own (with a token
// of the call's own), so that what the login prints around it (a .bashrc
// echo, a message of the day) never reaches its output. The command's own
// standard input is empty. A command whose first mark never comes did not
// run: kHostRunsNothing (a ForceCommand, a shell that is no shell) or
// kHostHasNoShell, whatever the status says; a login that waits for input
// fails within a few seconds with kLoginWaitedForInput.
Result<CommandOutput> ssh_run(SshConnection& connection, std::string_view command, uint64_t secs = kSshRunSecs);
Result<CommandOutput> ssh_run_long(SshConnection& connection, std::string_view command);
// As ssh_run, for a command that ends itself when its channel does: its
// standard input stays open until then, for it to read.
Result<CommandOutput> ssh_run_watched(SshConnection& connection, std::string_view command, uint64_t secs);

// How a stream ended: its command ended, `chunk` said stop, its channel
// went to another call on a host that allows few sessions at once (the
// command was left behind: the caller starts a new one where it stopped), or
// (on a login of streams alone) the login already holds as many channels
// as the host allows and the command never started.
enum class StreamEnd { Closed, Stopped, GaveWay, Full };

// Runs a command that does not end by itself (a log follower): its standard
// output goes to `chunk` as it arrives, an empty chunk every `tick`, until the
// command ends or `chunk` returns false. It reaches the host's sh as ssh_run's
// command does, its input open for as long as its channel, and what the login
// prints ahead of it is left out. A stream that hears nothing for the
// connection's request limit makes the connection prove itself, so a link
// gone silent fails it within that and kProofLimit. Errors: the channel
// could not be opened, the command not sent, the link was lost, or it ended
// without the host running it (the texts of ssh_run).
Result<StreamEnd> ssh_stream(SshConnection& connection, std::string_view command, std::chrono::milliseconds tick,
                    const std::function<bool(std::string_view)>& chunk);

// One turn of a stream that talks back: what its command printed since the
// last turn, how many bytes its error stream said (what it said is not
// kept: a follower's waker tells that its log changed there), what to write
// to the command's standard input, and by when the caller wants its next
// turn (none: the tick).
struct StreamTurn {
  std::string_view out;
  size_t err = 0;
  std::string answer;
  std::chrono::steady_clock::time_point again_by{};
};
// As above, the caller hearing the error stream and answering; `turn`
// returns false to stop.
Result<StreamEnd> ssh_stream(SshConnection& connection, std::string_view command, std::chrono::milliseconds tick,
                             const std::function<bool(StreamTurn&)>& turn);

// The standard output for status 0 (untrimmed); otherwise "SSH 서버에서 명령이
// 실패했어요(<status>): " and the trimmed standard error, or the trimmed
// standard output when that is empty, or a sentence of ours when both are:
// the reason is never empty.
Result<std::string> check_ssh_output(CommandOutput output);

// Whether a tool's error output tells of a full disk or quota (the words of
// ENOSPC and EDQUOT in the C locale).
bool says_disk_full(std::string_view text);

inline constexpr std::string_view kMultiplexerProbe =
    "command -v tmux >/dev/null && echo tmux; command -v screen >/dev/null && echo screen";

// The host has neither: it says which computer, and no install line, since
// the host's system may have no apt.
inline constexpr std::string_view kHostHasNoMultiplexer =
    "SSH 서버에 tmux도 screen도 없어요. SSH 서버에 둘 중 하나를 설치해주세요.";

// The session program named in what kMultiplexerProbe printed: tmux whenever
// the host has it, screen when it has only that; kHostHasNoMultiplexer when neither.
Result<Multiplexer> multiplexer_in(std::string_view probe_output);
// Runs the probe on the host (30 s) and reads it as above.
Result<Multiplexer> ssh_detect_multiplexer(SshConnection& connection);

}  // namespace ov
