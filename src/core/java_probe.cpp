#include "core/java_probe.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "core/helpers.hpp"
#include "core/text.hpp"
#include "platform/process.hpp"

namespace ov {
namespace {

// Enough for any version banner; a flood beyond it is read and dropped.
constexpr size_t kKeepBytes = 64 * 1024;

}  // namespace

std::optional<uint32_t> parse_java_major(std::string_view text) {
  size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view version = text.substr(open + 1);
  version = version.substr(0, version.find('"'));
  size_t dot = version.find('.');
  auto first = parse_whole_number(version.substr(0, dot));
  if (!first) return std::nullopt;
  if (*first != 1) return first;
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view rest = version.substr(dot + 1);
  return parse_whole_number(rest.substr(0, rest.find('.')));
}

std::optional<uint32_t> probe_java_version(const std::filesystem::path& program,
                                           std::chrono::milliseconds limit) {
  platform::SpawnRequest request;
  request.argv = {program.string(), "-version"};
  request.pipe_stdin = false;
  auto child = platform::Child::spawn(request);
  if (!child) return std::nullopt;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto left_ms = [&] {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
  };

  std::string out, err;
  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_pipes = 2;
  bool late = false;
  while (open_pipes > 0) {
    int wait = left_ms();
    if (wait == 0) {
      late = true;
      break;
    }
    int ready = ::poll(fds, 2, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[k].fd = -1;  // poll skips negative descriptors
        --open_pipes;
        continue;
      }
      if (sinks[k]->size() < kKeepBytes) sinks[k]->append(buf, static_cast<size_t>(n));
    }
  }
  // The pipes are closed; the program itself still has the rest of the time.
  while (!late && !child->try_wait()) {
    if (left_ms() == 0) late = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (late) {
    child->kill_tree();
    child->wait();
    return std::nullopt;
  }
  return parse_java_major(to_utf8_lossy(err.empty() ? out : err));
}

}  // namespace ov
