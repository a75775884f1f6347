#pragma once
// What the application knows live about its panel servers: the last figures
// of each, which were asked about, which have a console session, which had
// their recent log sent, and the wake-up of the console watcher. Nothing of
// it is stored; it starts empty with each run.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/guarded.hpp"
#include "core/result.hpp"
#include "panel/panel_api.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::panel {

using PanelClock = std::chrono::steady_clock;

struct PanelFigures {
  PanelResources figures;
  PanelClock::time_point read_at;
};

// One stored wake-up at most; signals given while nobody waits count as one.
class WakeSignal {
 public:
  void signal();
  // True when woken, false after the wait or a stop.
  bool wait_for(std::stop_token stop, std::chrono::milliseconds limit);

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  bool pending_ = false;
};

class PanelState {
 public:
  ~PanelState();

  // Lock order where two are held: stats, then polled.
  Guarded<std::map<std::string, PanelFigures>> stats;
  Guarded<std::set<std::string>> polled;
  Guarded<std::set<std::string>> sessions;
  Guarded<std::set<std::string>> logs_requested;
  WakeSignal wake;

  // The console sessions, the watcher and the sync loop: each stops on its
  // stop token and is joined before the App's other members go.
  void run(std::function<void(std::stop_token)> body);
  void stop_and_join();

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex threads_lock_;
  std::vector<Worker> threads_;
};

PanelState& panel_state(App& app);

// The state text of a panel server's figures, read afresh and stored.
Result<std::string> read_panel_resources(App& app, const ServerInstance& server);

// Refuses work on a panel server that is not "offline"; a panel that cannot
// be asked refuses too.
Result<> ensure_panel_server_stopped(App& app, const ServerInstance& server);

// The stored figures of a server, when there are any.
std::optional<PanelFigures> panel_figures(App& app, std::string_view id);
bool panel_polled_once(App& app, std::string_view id);

// Drops the figures of these servers (their panel was deleted).
void forget_panel_figures(App& app, const std::vector<std::string>& ids);

// Starts the console watcher and the five-minute sync; called once at set-up.
void start_panel_services(App& app);

}  // namespace ov::panel
