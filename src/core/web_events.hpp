#pragma once
// The web event queue: browsers cannot receive the window's events, so the
// few that matter to them are copied here while the web server runs, and
// browsers poll for what came after the last id they saw.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
inline constexpr std::array<std::string_view, 5> kMirroredEvents = {
    kEventLogBatch, kEventServerStatus, kEventServerAlert, kEventServerLag, kEventAddonDownload};

struct WebEvent {
  uint64_t id = 0;
  std::string event;
  json::Value payload;
};

class WebEventQueue {
 public:
  // The newest entries kept; older ones drop out, so memory stays bounded
  // however long the application runs.
  static constexpr size_t kCapacity = 2000;

  // Ids follow the newest entry's by 1 (1 for the first), across stops and
  // starts of the web server: the queue is never emptied.
  void push(std::string_view event, json::Value payload);

  // The entries with an id above `after`, oldest first.
  std::vector<WebEvent> after(uint64_t after) const;
  // The newest id; 0 while nothing was queued.
  uint64_t newest_id() const;
  size_t size() const;

  // Blocks until an entry above `after` is queued, `deadline` passes or
  // `stop` is set (whoever sets it calls wake_waiters).
  void wait_newer(uint64_t after, std::chrono::steady_clock::time_point deadline,
                  const std::atomic<bool>* stop) const;
  void wake_waiters() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::deque<WebEvent> entries_;
};


}  // namespace ov
