/*
 * Holds the live side of the panel servers: background threads, the last figures by server id and
 * a wake-up flag. A figures read asks the panel and stores the answer in the stats table, from
 * which other callers get copies without a request. Threads run until they return or are stopped,
 * so a body must watch its stop token or the final join hangs.
 */
#include "panel/panel_state.hpp"

#include <algorithm>
#include <iterator>

#include "core/fault.hpp"
#include "panel/panel_console.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_sync.hpp"
#include "state/app.hpp"

namespace ov::panel {

void WakeSignal::signal() {
  {
    // Setting the flag under the lock keeps a waiter from missing it between its check and its
    // sleep.
    std::lock_guard held(lock_);
    pending_ = true;
  }
  changed_.notify_all();
}

bool WakeSignal::wait_for(std::stop_token stop, std::chrono::milliseconds limit) {
  std::unique_lock held(lock_);
  bool woken = changed_.wait_for(held, stop, limit, [&] { return pending_; });
  // Cleared however the wait ended, so two signals before one wait give one wake-up.
  pending_ = false;
  return woken;
}

PanelState::~PanelState() { stop_and_join(); }

void PanelState::run(std::function<void(std::stop_token)> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread = start_thread([body = std::move(body), done](std::stop_token stop) {
    body(stop);
    done->store(true);
  });
  // Declared before the lock guard and so destroyed after it: the ended threads are joined with
  // threads_lock_ already released.
  std::vector<Worker> finished;
  std::lock_guard held(threads_lock_);
  // ended sessions leave their threads behind; they are joined here
  auto ended = std::partition(threads_.begin(), threads_.end(), [](const Worker& w) { return !w.done->load(); });
  std::move(ended, threads_.end(), std::back_inserter(finished));
  threads_.erase(ended, threads_.end());
  threads_.push_back(Worker{std::move(done), std::move(thread)});
}

void PanelState::stop_and_join() {
  std::vector<Worker> threads;
  {
    // Swapping the list out lets the joins below run without threads_lock_.
    std::lock_guard held(threads_lock_);
    threads.swap(threads_);
  }
  // Every thread is asked to stop before the first join, so they wind down side by side.
  for (auto& worker : threads) worker.thread.request_stop();
  wake.signal();
  threads.clear();  // joins
}

PanelState& panel_state(App& app) { return app.panel(); }

Result<std::string> read_panel_resources(App& app, const ServerInstance& server) {
  auto target = resolve_panel_target(server);
  if (!target) return fail(target.error());
  auto figures = target->api.resources(target->ref);
  if (!figures) return fail(figures.error());
  // Copied first, because the figures are moved into the table below.
  std::string state = figures->state;
  panel_state(app).stats.with([&](auto& table) { table[server.id] = {std::move(*figures), PanelClock::now()}; });
  return state;
}

Result<> ensure_panel_server_stopped(App& app, const ServerInstance& server) {
  // Asks the panel now instead of trusting stored figures, which may be old.
  auto state = read_panel_resources(app, server);
  if (!state) return fail("서버가 꺼져 있는지 확인하지 못했어요: " + state.error());
  if (*state != "offline") return fail("서버가 켜져 있어요. 먼저 정지해주세요.");
  return {};
}

std::optional<PanelFigures> panel_figures(App& app, std::string_view id) {
  return panel_state(app).stats.with([&](auto& table) -> std::optional<PanelFigures> {
    auto it = table.find(std::string(id));
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
}

bool panel_polled_once(App& app, std::string_view id) {
  return panel_state(app).polled.with([&](auto& set) { return set.contains(std::string(id)); });
}

void forget_panel_figures(App& app, const std::vector<std::string>& ids) {
  panel_state(app).stats.with([&](auto& table) {
    for (const std::string& id : ids) table.erase(id);
  });
}

void start_panel_services(App& app) {
  PanelState& state = panel_state(app);
  state.run([&app](std::stop_token stop) { watch_panel_consoles(app, stop); });
  state.run([&app](std::stop_token stop) { sync_panel_servers_loop(app, stop); });
}

}  // namespace ov::panel
