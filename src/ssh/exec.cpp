#include "ssh/exec.hpp"

#include <chrono>

#include "base/text.hpp"
#include "core/random_token.hpp"
#include "ssh/connection.hpp"

namespace ov {

namespace {

// How long a login has to come to our command before it counts as waiting
// for input: a start-up file that asks a question, or one that starts
// another shell reading its input.
constexpr auto kLoginPatience = std::chrono::seconds(5);

// The channel's run of a command under the limit, its bytes as they came.
Result<RawCommand> run_raw(SshConnection& connection, std::string command, Feed feed, uint64_t secs) {
  std::optional<std::chrono::milliseconds> limit;
  // a limit too large to add to the clock means none
  constexpr uint64_t kMostSecs = 100ull * 365 * 24 * 3600;
  if (secs <= kMostSecs) limit = std::chrono::seconds(secs);
  const auto line_limit = connection.line_wait_limit.load();
  RawCommand raw = connection.handle->run_command(std::move(command), limit, line_limit, std::move(feed));
  switch (raw.end) {
    case RawCommand::End::TimedOut:
      // a command may just take long; a connection that went silent is found out now
      connection.handle->prove();
      return fail(no_answer_text(secs));
    case RawCommand::End::Refused:
      return fail(std::string(kNoMoreSessions));
    case RawCommand::End::LineTooLong:
      // our own line, not the host: the link is not put to the proof
      return fail(waited_in_line_text(line_limit));
    case RawCommand::End::Failed:
      return fail(std::move(raw.error));
    case RawCommand::End::LoginWaited:
      return fail(std::string(kLoginWaitedForInput));
    case RawCommand::End::Closed:
    case RawCommand::End::GaveWay:
      break;
  }
  return raw;
}

// How one command reaches the host and its output comes back. The host's
// sshd hands the command text to the login shell, which may be bash, dash,
// zsh, fish, tcsh or BusyBox's ash: so that text is one line every one of
// them runs alike, printing a ready mark and becoming `sh -s`, and the
// command itself goes to that sh on its standard input once the mark came.
// Each mark carries a token of the call's own, so that no output (a file
// name, a log line) can be taken for one, and is put together by the shell
// from two words, so that a login that only echoes the command text back
// never prints one.
class Marks {
 public:
  std::string launcher() const { return "echo " + token_ + "\"\"-ready; exec sh -s"; }
  // A login shell may leave copies of the channel's streams open (csh's 3
  // to 5): a process that outlives the command (tmux's server) would hold
  // the channel open with them. They go first.
  Feed feed(std::string script) const {
    return {token_ + "-ready\n", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-\n" + script, kLoginPatience};
  }
  // Shell text that prints the opening mark on both streams: what the
  // login printed to standard error ahead of it is left out.
  std::string opening() const {
    std::string print = "printf '%s%s\\n' '" + token_ + "' '-in'";
    return print + "; " + print + " >&2\n";
  }
  // The command in a subshell of its own, so that an `exit` in it still
  // leaves the closing mark with its status, with nothing to read (or with
  // the channel's open input when `watched`). The subshell and what follows
  // it are one line to sh, read whole before it runs: nothing in the command
  // can read the script's own text.
  Feed run_feed(std::string_view command, bool watched) const {
    Feed fed = feed(opening() + "(\n" + body(command) + "\n)" + (watched ? "" : " </dev/null") +
                    "; s=$?; printf '\\n%s%s %s\\n' '" + token_ + "' '-out' \"$s\"; exit \"$s\"\n");
    fed.keep_open = watched;
    return fed;
  }
  // A command that runs on (a follower), without a closing mark. Its input
  // stays open, for it learns of the channel's end by it: so the command and
  // the sh's exit after it are one line to sh, read whole before it runs.
  Feed stream_feed(std::string_view command) const {
    Feed fed = feed(opening() + "{\n" + body(command) + "\n}; exit\n");
    fed.keep_open = true;
    return fed;
  }
  std::string in() const { return token_ + "-in\n"; }
  std::string out() const { return "\n" + token_ + "-out "; }

 private:
  static std::string body(std::string_view command) {
    bool blank = command.find_first_not_of(" \t\n") == std::string_view::npos;
    return blank ? std::string(":") : std::string(command);
  }
  std::string token_ = "ovk" + random_token(8);
};

// What came after the opening mark of `stream`; none when it never came.
std::optional<std::string> after_opening(const std::string& stream, const Marks& marks) {
  std::string in = marks.in();
  size_t at = stream.find(in);
  if (at == std::string::npos) return std::nullopt;
  return stream.substr(at + in.size());
}

// A command whose opening mark never came: the login ran nothing (a
// ForceCommand, a shell that is no shell), or it ran our line but no sh.
std::string never_ran_text(bool ready) {
  return std::string(ready ? kHostHasNoShell : kHostRunsNothing);
}

}  // namespace

Result<CommandOutput> ssh_exec(SshConnection& connection, std::string_view command, uint64_t secs) {
  auto raw = run_raw(connection, std::string(command), {}, secs);
  if (!raw) return fail(raw.error());
  return CommandOutput{to_utf8_lossy(raw->out), to_utf8_lossy(raw->err), raw->status};
}

std::string no_answer_text(uint64_t secs) { return "SSH 서버가 " + std::to_string(secs) + "초 안에 답하지 않았어요."; }

namespace {

Result<CommandOutput> run_in_sh(SshConnection& connection, std::string_view command, uint64_t secs, bool watched) {
  Marks marks;
  auto raw = run_raw(connection, marks.launcher(), marks.run_feed(command, watched), secs);
  if (!raw) return fail(raw.error());
  auto out = after_opening(raw->out, marks);
  if (!out) return fail(never_ran_text(raw->ready));
  CommandOutput output;
  output.status = raw->status;
  // what a login prints as it ends comes after the closing mark
  if (size_t end = out->rfind(marks.out()); end != std::string::npos) {
    std::string_view rest = std::string_view(*out).substr(end + marks.out().size());
    auto status = parse_whole_number<uint32_t>(rest.substr(0, rest.find('\n')));
    if (output.status == -1 && status && *status <= 255) output.status = static_cast<int32_t>(*status);
    out->resize(end);
  }
  output.out = to_utf8_lossy(*out);
  output.err = to_utf8_lossy(after_opening(raw->err, marks).value_or(raw->err));
  return output;
}

}  // namespace

Result<CommandOutput> ssh_run(SshConnection& connection, std::string_view command, uint64_t secs) {
  return run_in_sh(connection, command, secs, false);
}

Result<CommandOutput> ssh_run_watched(SshConnection& connection, std::string_view command, uint64_t secs) {
  return run_in_sh(connection, command, secs, true);
}

Result<CommandOutput> ssh_run_long(SshConnection& connection, std::string_view command) {
  return ssh_run(connection, command, kSshRunLongSecs);
}

Result<StreamEnd> ssh_stream(SshConnection& connection, std::string_view command, std::chrono::milliseconds tick,
                             const std::function<bool(std::string_view)>& chunk) {
  return ssh_stream(connection, command, tick, [&](StreamTurn& turn) { return chunk(turn.out); });
}

Result<StreamEnd> ssh_stream(SshConnection& connection, std::string_view command, std::chrono::milliseconds tick,
                             const std::function<bool(StreamTurn&)>& turn) {
  Marks marks;
  const std::string in = marks.in();
  bool stopped = false, begun = false;
  std::string ahead;  // what came before the opening mark, as much as may hold its start
  // A stream waits for its host as long as it takes; a link that went silent
  // under it is found out as a request's would be.
  const auto limit = connection.sftp_request_limit.load();
  // Its wait in the app's line for a channel is no silence of the host's.
  auto heard = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration lined_then{};
  RawCommand raw = connection.handle->stream_command(marks.launcher(), tick, [&](SshLink::Turn& link_turn) {
    std::string_view bytes = link_turn.out;
    auto now = std::chrono::steady_clock::now();
    if (!bytes.empty() || link_turn.err > 0) heard = now, lined_then = link_turn.lined;
    if (now - heard - (link_turn.lined - lined_then) >= limit) {
      connection.handle->prove();
      heard = now, lined_then = link_turn.lined;
    }
    if (!begun) {
      ahead.append(bytes);
      size_t at = ahead.find(in);
      bytes = {};
      if (at != std::string::npos) {
        begun = true;
        ahead.erase(0, at + in.size());
        bytes = ahead;
      } else if (ahead.size() >= in.size()) {
        ahead.erase(0, ahead.size() - in.size() + 1);
      }
    }
    StreamTurn said{bytes, link_turn.err, {}, {}};
    stopped = !turn(said);
    // nothing goes to a login that has not started the command yet: it would be read as the script
    if (begun) link_turn.answer = std::move(said.answer);
    if (begun) ahead.clear();
    link_turn.again_by = said.again_by;
    return !stopped;
  }, marks.stream_feed(command));
  if (raw.end == RawCommand::End::Failed) return fail(std::move(raw.error));
  if (raw.end == RawCommand::End::LoginWaited) return fail(std::string(kLoginWaitedForInput));
  if (raw.end == RawCommand::End::GaveWay) return StreamEnd::GaveWay;
  if (raw.end == RawCommand::End::Refused) return StreamEnd::Full;
  if (stopped) return StreamEnd::Stopped;
  if (!begun) return fail(never_ran_text(raw.ready));
  return StreamEnd::Closed;
}

Result<std::string> check_ssh_output(CommandOutput output) {
  if (output.status == 0) return std::move(output.out);
  std::string detail = trim(output.err);
  if (detail.empty()) detail = trim(output.out);
  // a reason after the colon, even when the command left none
  if (detail.empty() && output.status == -1) detail = "명령이 종료 상태를 남기지 않고 끝났어요. SSH 서버가 명령을 실행하지 않고 채널을 닫았을 수 있어요.";
  else if (detail.empty()) detail = "명령이 아무 메시지도 남기지 않았어요.";
  return fail("SSH 서버에서 명령이 실패했어요(" + std::to_string(output.status) + "): " + detail);
}

bool says_disk_full(std::string_view text) {
  return text.find("No space left on device") != std::string_view::npos ||
         text.find("Disk quota exceeded") != std::string_view::npos;
}

Result<Multiplexer> multiplexer_in(std::string_view probe_output) {
  if (probe_output.find("tmux") != std::string_view::npos) return Multiplexer::Tmux;
  if (probe_output.find("screen") != std::string_view::npos) return Multiplexer::Screen;
  return fail(std::string(kHostHasNoMultiplexer));
}

Result<Multiplexer> ssh_detect_multiplexer(SshConnection& connection) {
  auto probed = ssh_run(connection, kMultiplexerProbe);
  if (!probed) return fail(probed.error());
  return multiplexer_in(probed->out);
}

}  // namespace ov
