/*
 * Starts a program, gathers its stdout and stderr in one poll loop, then waits for its exit.
 * Before each wait a helper decides how long it may last and whether a stop request or the
 * deadline ends the run. An exit in time returns directly; otherwise the process tree is killed
 * and waited for, so the status is filled in either way.
 */
#include "core/captured_run.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace ov {
namespace {

constexpr int kStopLookMs = 200;

}  // namespace

Result<CapturedRun> run_captured(const platform::SpawnRequest& spawn, const CaptureRules& rules) {
  platform::SpawnRequest request = spawn;
  request.pipe_stdin = false;
  request.pipe_stdout = true;
  request.pipe_stderr = true;
  auto child = platform::Child::spawn(request);
  if (!child) return fail(child.error());

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (rules.limit) deadline = Clock::now() + *rules.limit;
  CapturedRun run;
  // how long the next wait may last, and whether the run must end now
  auto next_wait = [&]() -> std::optional<int> {
    if (rules.stop && rules.stop()) {
      run.stopped = true;
      return std::nullopt;
    }
    // With neither a stop check nor a limit, -1 lets poll wait without end. With both, the shorter
    // wait wins: 50 ms left gives 50, 3000 ms left gives 200.
    int wait = rules.stop ? kStopLookMs : -1;
    if (deadline) {
      // Rounding up turns 0.4 ms left into 1, not 0, so the run is not called late before its
      // deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        run.late = true;
        return std::nullopt;
      }
      wait = wait < 0 ? static_cast<int>(std::min<long long>(left, 1 << 30))
                      : static_cast<int>(std::min<long long>(left, wait));
    }
    return wait;
  };

  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  bool ending = false;
  while (open_pipes > 0) {
    auto wait = next_wait();
    if (!wait) {
      ending = true;
      break;
    }
    int ready = ::poll(fds, 2, *wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[16384];
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[k].fd = -1;  // poll skips negative descriptors
        --open_pipes;
        continue;
      }
      // Once a sink is full its pipe is still read, because a program facing a full pipe would
      // block. With `keep_bytes` at 100 and 90 held, a read of 50 adds 10.
      size_t room = rules.keep_bytes - std::min(rules.keep_bytes, sinks[k]->size());
      sinks[k]->append(buf, std::min(room, static_cast<size_t>(n)));
    }
  }
  // The pipes are closed; the program itself still has the rest of the time.
  while (!ending) {
    if (auto status = child->try_wait()) {
      run.status = *status;
      return run;
    }
    auto wait = next_wait();
    if (!wait) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(*wait < 0 ? 5 : *wait, 5)));
  }
  child->kill_tree();
  run.status = child->wait();
  return run;
}

}  // namespace ov
