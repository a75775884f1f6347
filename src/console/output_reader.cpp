#include "console/output_reader.hpp"

#include <unistd.h>

#include <cstring>
#include <iterator>

#include "console/batcher.hpp"
#include "console/line_handler.hpp"
#include "platform/wake.hpp"
#include "power/process_table.hpp"
#include "power/server_threads.hpp"
#include "state/app.hpp"

namespace ov::console {
namespace {

// A line this long without a line feed is handed on in pieces, so a server
// that prints binary junk cannot make the reader hold it all.
constexpr size_t kLongestLine = 1 << 20;

void read_server_output(App& app, const std::string& server_id, int fd, const std::string& stream,
                        std::stop_token stop) {
  std::string pending;
  std::vector<char> buf(1 << 16);
  // The lines of one read go on together: one lock of the console log and
  // of the batcher for all of them, not two for each. Lines already sent
  // come back to be filled again, so a flood allocates nothing per line.
  std::vector<ServerLogEvent> lines, spare;
  auto hand_on = [&](std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (spare.empty()) {
      lines.emplace_back();
    } else {
      lines.push_back(std::move(spare.back()));
      spare.pop_back();
    }
    fill_local_console_event(lines.back(), server_id, raw, stream);
  };
  auto pass_on = [&] {
    if (lines.empty()) return;
    handle_console_lines(app, lines);
    if (spare.empty()) spare.swap(lines);
    else std::move(lines.begin(), lines.end(), std::back_inserter(spare));
    lines.clear();
    if (spare.size() > Batcher::kSpareLines) spare.resize(Batcher::kSpareLines);
  };
  // asleep until the server prints or the app ends: a quiet server costs no wakeups
  platform::Wake woken;
  std::stop_callback on_stop(stop, [&] { woken.raise(); });
  while (!stop.stop_requested()) {
    auto n = platform::read_until_woken(fd, woken, buf.data(), buf.size());
    if (!n || *n == 0) break;
    std::string_view chunk(buf.data(), *n);
    size_t start = 0;
    while (true) {
      const void* nl = std::memchr(chunk.data() + start, '\n', chunk.size() - start);
      if (!nl) break;
      size_t end = static_cast<size_t>(static_cast<const char*>(nl) - chunk.data());
      if (pending.empty()) {
        hand_on(chunk.substr(start, end - start));
      } else {
        pending.append(chunk.substr(start, end - start));
        hand_on(pending);
        pending.clear();
      }
      start = end + 1;
    }
    pending.append(chunk.substr(start));
    if (pending.size() >= kLongestLine) {
      hand_on(pending);
      pending.clear();
    }
    pass_on();
  }
  if (!pending.empty() && !stop.stop_requested()) {
    hand_on(pending);
    pass_on();
  }
}

}  // namespace

void spawn_output_reader(App& app, std::string server_id, int fd, std::string stream,
                         std::shared_ptr<OpenStreams> streams) {
  streams->opened();
  bool started = app.server_threads().spawn(
      [&app, server_id = std::move(server_id), fd, stream = std::move(stream), streams](std::stop_token stop) {
        read_server_output(app, server_id, fd, stream, stop);
        ::close(fd);
        streams->closed();
      });
  if (!started) {
    ::close(fd);
    streams->closed();
  }
}

}  // namespace ov::console
