/*
 * Numbers console events per server, stores them in rings and reads them back, with one lock
 * around the whole map. Both append methods end in append_all, which sets the number, copies the
 * event into its server's ring and may then run a hand-on while the lock is still held. The two
 * sending functions use that hand-on to push the numbered events to the batcher, so the ring's
 * copy must exist before the events are moved out.
 */
#include "console/console_log.hpp"

#include <algorithm>

#include "console/batcher.hpp"
#include "core/settings_store.hpp"
#include "state/app.hpp"

namespace ov::console {

// While the ring fills, oldest_ is 0 and lines go to the end; once it is full, each line
// overwrites slots_[oldest_]. With limit 3 and lines a to d, d lands in slot 0 and oldest_ becomes
// 1, which reads back as b, c, d.
void ConsoleLines::append(const ServerLogEvent& event, size_t limit) {
  if (limit == 0) {
    slots_.clear();
    oldest_ = 0;
    return;
  }
  if (slots_.size() != limit && oldest_ != 0) {
    // the limit changed while the ring had wrapped: straighten it first
    std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(oldest_), slots_.end());
    oldest_ = 0;
  }
  // A lowered limit cuts from the front, which holds the oldest lines because oldest_ is 0 by now.
  if (slots_.size() > limit) slots_.erase(slots_.begin(), slots_.end() - static_cast<std::ptrdiff_t>(limit));
  if (slots_.size() < limit) {
    slots_.push_back(event);
    return;
  }
  slots_[oldest_] = event;  // string assignment keeps the old line's storage
  oldest_ = (oldest_ + 1) % limit;
}

std::vector<ServerLogEvent> ConsoleLines::oldest_first() const {
  std::vector<ServerLogEvent> out;
  out.reserve(slots_.size());
  auto start = slots_.begin() + static_cast<std::ptrdiff_t>(oldest_);
  out.insert(out.end(), start, slots_.end());
  out.insert(out.end(), slots_.begin(), start);
  return out;
}

void ConsoleLog::append(ServerLogEvent event, size_t limit) { append_all({&event, 1}, limit); }

void ConsoleLog::append_all(std::span<ServerLogEvent> events, size_t limit, const std::function<void()>& hand_on) {
  servers_.with([&](auto& all) {
    auto it = all.end();
    for (ServerLogEvent& event : events) {
      // The iterator stays between events, so a run of lines from one server costs a single
      // lookup.
      if (it == all.end() || it->first != event.serverId) {
        it = all.find(std::string_view(event.serverId));
        if (it == all.end()) it = all.emplace(event.serverId, Server{}).first;
      }
      event.seq = ++it->second.last_seq;
      it->second.lines.append(event, limit);
    }
    if (hand_on) hand_on();
  });
}

std::vector<ServerLogEvent> ConsoleLog::lines(std::string_view server_id) const {
  return servers_.with([&](const auto& all) {
    auto it = all.find(server_id);
    if (it == all.end()) return std::vector<ServerLogEvent>{};
    return it->second.lines.oldest_first();
  });
}

void ConsoleLog::clear(std::string_view server_id) {
  servers_.with([&](auto& all) {
    if (auto it = all.find(server_id); it != all.end()) it->second.lines = ConsoleLines{};
  });
}

void keep_and_send_console_line(App& app, ServerLogEvent event) {
  size_t limit = console_line_limit();
  app.console_log().append_all({&event, 1}, limit, [&] { app.batcher().push(std::move(event)); });
}

void keep_and_send_console_lines(App& app, std::vector<ServerLogEvent>& events) {
  size_t limit = console_line_limit();
  app.console_log().append_all(events, limit, [&] { app.batcher().push_all(events); });
}

std::vector<ServerLogEvent> get_console_logs(App& app, std::string id) { return app.console_log().lines(id); }

}  // namespace ov::console
