#include "ssh/exec.hpp"

#include <chrono>

#include "base/text.hpp"
#include "ssh/connection.hpp"

namespace ov {

Result<CommandOutput> ssh_exec(SshConnection& connection, std::string_view command, uint64_t secs) {
  using ExecClock = std::chrono::steady_clock;
  std::optional<ExecClock::time_point> deadline;
  // a limit too large to add to the clock means none
  auto now = ExecClock::now();
  constexpr uint64_t kMostSecs = 100ull * 365 * 24 * 3600;
  if (secs <= kMostSecs) deadline = now + std::chrono::seconds(secs);
  RawCommand raw = connection.handle->run_command(std::string(command), deadline);
  switch (raw.end) {
    case RawCommand::End::TimedOut:
      // a command may just take long; a connection that went silent is found out now
      connection.handle->prove();
      return fail(no_answer_text(secs));
    case RawCommand::End::Refused:
      return fail(std::string(kNoMoreSessions));
    case RawCommand::End::Failed:
      return fail(std::move(raw.error));
    case RawCommand::End::Closed:
      break;
  }
  return CommandOutput{to_utf8_lossy(raw.out), to_utf8_lossy(raw.err), raw.status};
}

std::string no_answer_text(uint64_t secs) { return "SSH 서버가 " + std::to_string(secs) + "초 안에 답하지 않았어요."; }

namespace {

// The shell puts the line together, so a login that only echoes the
// command's text back never prints it.
constexpr std::string_view kRanCommand = "printf 'drovank-%s\\n' ran\n";
constexpr std::string_view kRanLine = "drovank-ran\n";

}  // namespace

Result<CommandOutput> ssh_run(SshConnection& connection, std::string_view command, uint64_t secs) {
  auto out = ssh_exec(connection, std::string(kRanCommand) + std::string(command), secs);
  if (!out) return out;
  // what a login script printed before it stays, as it always did
  size_t at = out->out.starts_with(kRanLine) ? 0 : out->out.find("\n" + std::string(kRanLine));
  if (at == std::string::npos) out->ran = false;
  else out->out.erase(at == 0 ? 0 : at + 1, kRanLine.size());
  return out;
}

Result<CommandOutput> ssh_run_long(SshConnection& connection, std::string_view command) {
  return ssh_run(connection, command, kSshRunLongSecs);
}

Result<StreamEnd> ssh_stream(SshConnection& connection, std::string_view command, std::chrono::milliseconds tick,
                             const std::function<bool(std::string_view)>& chunk) {
  bool stopped = false;
  // A stream waits for its host as long as it takes; a link that went silent
  // under it is found out as a request's would be.
  const auto limit = connection.sftp_request_limit.load();
  auto heard = std::chrono::steady_clock::now();
  RawCommand raw = connection.handle->stream_command(std::string(command), tick, [&](std::string_view bytes) {
    auto now = std::chrono::steady_clock::now();
    if (!bytes.empty()) heard = now;
    if (now - heard >= limit) {
      connection.handle->prove();
      heard = now;
    }
    stopped = !chunk(bytes);
    return !stopped;
  });
  if (raw.end == RawCommand::End::Failed) return fail(std::move(raw.error));
  if (raw.end == RawCommand::End::GaveWay) return StreamEnd::GaveWay;
  return stopped ? StreamEnd::Stopped : StreamEnd::Closed;
}

Result<std::string> check_ssh_output(CommandOutput output) {
  if (output.status == 0 && !output.ran) return fail(std::string(kHostRunsNothing));
  if (output.status == 0) return std::move(output.out);
  std::string detail = trim(output.err);
  if (detail.empty()) detail = trim(output.out);
  // a reason after the colon, even when the command left none
  if (detail.empty() && output.status == -1) detail = "명령이 종료 상태를 남기지 않고 끝났어요. SSH 서버가 명령을 실행하지 않고 채널을 닫았을 수 있어요.";
  else if (detail.empty()) detail = "명령이 아무 메시지도 남기지 않았어요.";
  return fail("SSH 서버에서 명령이 실패했어요(" + std::to_string(output.status) + "): " + detail);
}

Result<Multiplexer> multiplexer_in(std::string_view probe_output) {
  if (probe_output.find("tmux") != std::string_view::npos) return Multiplexer::Tmux;
  if (probe_output.find("screen") != std::string_view::npos) return Multiplexer::Screen;
  return fail("이 컴퓨터에 tmux도 screen도 없어요. `sudo apt install tmux` 한 줄이면 됩니다.");
}

Result<Multiplexer> ssh_detect_multiplexer(SshConnection& connection) {
  auto probed = ssh_run(connection, kMultiplexerProbe);
  if (!probed) return fail(probed.error());
  return multiplexer_in(probed->out);
}

}  // namespace ov
