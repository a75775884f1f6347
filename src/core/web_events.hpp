#pragma once
// The web event queue: browsers cannot receive the window's events, so the
// few that matter to them are copied here while the web server runs, and
// browsers poll for what came after the last id they saw.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/value.hpp"
#include "records/console.hpp"

namespace ov {

// The events mirrored, each by its one emitter (a "server-status" sent by a
// start, stop or restart is not): the console batcher, the exit watcher of a
// local server, the alert announcer, the lag watcher, add-on downloads.
inline constexpr std::string_view kEventLogBatch = "log:batch";
inline constexpr std::string_view kEventServerStatus = "server-status";
inline constexpr std::string_view kEventServerAlert = "server-alert";
inline constexpr std::string_view kEventServerLag = "server-lag";
inline constexpr std::string_view kEventAddonDownload = "addon-download";
// What the window's page hears in place of console batches it fell too far
// behind to take (the page reads the consoles again); a browser's poll says
// the same with `"missed":true`.
inline constexpr std::string_view kEventsMissed = "events-missed";
inline constexpr std::array<std::string_view, 5> kMirroredEvents = {
    kEventLogBatch, kEventServerStatus, kEventServerAlert, kEventServerLag, kEventAddonDownload};

// One queued event in the form every reply carries it, made once and shared
// by every reader: {"event":NAME,"payload":PAYLOAD} as compact text. Each
// part of it that is about one server is marked, so that a manager's view is
// cut from the same text instead of a copy of the payload.
struct WebEventText {
  struct Part {
    std::string serverId;
    size_t begin = 0, end = 0;  // bytes of `entry`
  };
  std::string name;
  std::string entry;
  size_t payload_at = 0;  // where the payload begins in `entry`
  // An array payload is marked item by item (neighbours about one server
  // share a part); any other payload has one part, the whole of it, when it
  // is an object with a "serverId".
  bool listed = false;
  std::vector<Part> parts;

  std::string_view payload() const {
    return std::string_view(entry).substr(payload_at, entry.size() - payload_at - 1);
  }
  // About what it holds in memory.
  size_t bytes() const;
};

struct WebEvent {
  uint64_t id = 0;
  std::shared_ptr<const WebEventText> text;

  std::string_view event() const { return text->name; }
  std::string_view payload() const { return text->payload(); }
};

class WebEventQueue {
 public:
  // The newest entries kept, at most this many and, beyond the newest one,
  // at most this many bytes: older ones drop out, so memory stays bounded
  // however long the application runs and however busy its consoles are.
  static constexpr size_t kCapacity = 2000;
  static constexpr size_t kByteCapacity = size_t{32} << 20;

  // Ids follow the newest entry's by 1 (1 for the first), across stops and
  // starts of the web server: the queue is never emptied.
  void push(std::string_view event, const json::Value& payload);
  void push(std::string_view event, const std::vector<ServerLogEvent>& batch);

  // The entries with an id above `after`, oldest first. `missed`, when
  // given, tells whether entries above `after` dropped out before this read
  // (a cursor of 0 asks for nothing in particular and misses nothing).
  std::vector<WebEvent> after(uint64_t after, bool* missed = nullptr) const;
  // The newest id; 0 while nothing was queued.
  uint64_t newest_id() const;
  size_t size() const;
  // What the kept entries hold, about.
  size_t bytes() const;

  // Calls `watcher` after every push, on the pushing thread and outside the
  // queue's lock, until it is unwatched; it must not block.
  uint64_t watch(std::function<void()> watcher);
  void unwatch(uint64_t handle);

 private:
  void push_text(std::shared_ptr<const WebEventText> text);

  mutable std::mutex lock_;
  std::deque<WebEvent> entries_;
  size_t bytes_ = 0;
  size_t dropped_since_trim_ = 0;

  std::mutex watchers_lock_;
  uint64_t next_watcher_ = 1;
  std::vector<std::pair<uint64_t, std::shared_ptr<const std::function<void()>>>> watchers_;
};

}  // namespace ov
