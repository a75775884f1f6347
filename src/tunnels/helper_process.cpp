#include "tunnels/helper_process.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/text.hpp"

namespace ov::tunnel {

void read_output_lines(int fd, const std::function<void(std::string_view line)>& on_line) {
  std::string pending;
  char buffer[8192];
  bool going = true;
  while (going) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; going && (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!is_valid_utf8(line)) going = false;
      else on_line(line);
    }
    pending.erase(0, start);
  }
  if (going && !pending.empty() && is_valid_utf8(pending)) on_line(pending);
  ::close(fd);
}

void drain_output_lines(int fd) {
  read_output_lines(fd, [](std::string_view) {});
}

void end_helper(platform::Child& child) {
  if (child.pid() <= 0) return;
  // once collected its number, and its group's, may be another program's
  if (auto held = child.handle()) platform::end_process_groups({&*held}, std::chrono::seconds(3));
  child.kill_tree();
  child.close_stdin();
  (void)child.wait();
}

}  // namespace ov::tunnel
