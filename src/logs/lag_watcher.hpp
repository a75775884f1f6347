#pragma once
// The lag watcher: every 10 seconds it reads the TPS of each running local
// server and, once a server has stayed below 15 for a minute, sends
// "server-lag" with the top findings of the lag diagnosis. One alert per
// slow spell: a TPS of 18 re-arms it, and alerts are 10 minutes apart.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov {
class App;
}

namespace ov::lag {

inline constexpr double kRearmTps = 18.0;
inline constexpr double kLowTps = 15.0;
inline constexpr uint64_t kLowForSecs = 60;
inline constexpr uint64_t kAlertGapSecs = 600;
inline constexpr size_t kAlertFindings = 3;

struct LagWatch {
  std::optional<uint64_t> low_since;
  uint64_t last_alert = 0;
  bool armed = true;
};

// The watcher's table; one thread owns it.
class LagWatchTable {
 public:
  // Forgets the servers that are no longer running.
  void keep_only(const std::vector<std::string>& running);
  // One reading of a server at `now` (seconds); true when it is time to alert.
  bool observe(const std::string& id, double tps, uint64_t now);
  const std::map<std::string, LagWatch>& entries() const { return table_; }

 private:
  std::map<std::string, LagWatch> table_;
};

// What one pass needs from the world, so that tests can drive it.
struct WatchWorld {
  std::function<std::vector<std::string>()> running_ids;
  std::function<std::optional<double>(const std::string& id)> live_tps;  // none: no fresh live state
  std::function<uint64_t()> now_secs;
  std::function<void(const std::string& id, double tps)> alert;
};

void watch_pass(LagWatchTable& table, const WatchWorld& world);

// The watching thread: a pass after each pause, the first one included,
// until the token stops it.
std::jthread spawn_lag_watcher(App& app, std::chrono::milliseconds pause = std::chrono::seconds(10));

// Builds the "server-lag" payload for the server and sends it to the window
// and to browsers.
void send_lag_alert(App& app, const std::string& id, double tps);

}  // namespace ov::lag
