/*
 * Polls the TPS of running servers on a thread of its own and sends an alert when one stays slow.
 * Each pass first drops the entries of stopped servers, then feeds one reading per server to
 * observe, which keeps the timing and decides. WatchWorld supplies ids, readings, clock and alert
 * as functions. The table lives on the thread's stack, so it needs no lock.
 */
#include "logs/lag_watcher.hpp"

#include <condition_variable>
#include <mutex>

#include "core/fault.hpp"
#include "core/helpers.hpp"
#include "json/json.hpp"
#include "live/companion_data.hpp"
#include "logs/lag.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace ov::lag {

void LagWatchTable::keep_only(const std::vector<std::string>& running) {
  std::erase_if(table_, [&](const auto& entry) {
    return std::find(running.begin(), running.end(), entry.first) == running.end();
  });
}

bool LagWatchTable::observe(const std::string& id, double tps, uint64_t now) {
  LagWatch& watch = table_[id];
  if (tps >= kRearmTps) watch.armed = true;
  // A reading of 15 ends the slow spell, but only 18 re-arms. After an alert, swings between 14
  // and 16 start new spells without a new alert.
  if (tps >= kLowTps) {
    watch.low_since.reset();
    return false;
  }
  if (!watch.low_since) {
    watch.low_since = now;
    return false;
  }
  auto since = [&](uint64_t then) { return now > then ? now - then : 0; };
  // A spell that began at second 1000 can alert from 1060 on. One held back only by the gap keeps
  // its low_since and alerts once the gap has passed.
  if (since(*watch.low_since) < kLowForSecs || !watch.armed || since(watch.last_alert) < kAlertGapSecs) return false;
  watch.last_alert = now;
  watch.armed = false;
  return true;
}

void watch_pass(LagWatchTable& table, const WatchWorld& world) {
  std::vector<std::string> ids = world.running_ids();
  table.keep_only(ids);
  uint64_t now = world.now_secs();
  for (const std::string& id : ids) {
    std::optional<double> tps = world.live_tps(id);
    // Without a reading the entry stays untouched, so a running spell neither ends nor starts
    // over.
    if (!tps) continue;
    if (table.observe(id, *tps, now)) world.alert(id, *tps);
  }
}

void send_lag_alert(App& app, const std::string& id, double tps) {
  auto server = find_instance(id);
  json::Value findings = json::Value::array();
  // If the diagnosis fails, the alert still goes out with an empty findings list.
  if (auto diagnosis = diagnose_lag(app, id)) {
    if (diagnosis->findings.size() > kAlertFindings) diagnosis->findings.resize(kAlertFindings);
    findings = json::to_value(diagnosis->findings);
  }
  json::Value payload = {{"serverId", id}, {"name", server ? server->name : std::string()}, {"tps", tps},
                         {"findings", std::move(findings)}};
  // Must come before the payload is moved away.
  std::string text = payload.dump();
  push_web_event(app, "server-lag", std::move(payload));
  app.events().emit("server-lag", text);
}

std::jthread spawn_lag_watcher(App& app, std::chrono::milliseconds pause) {
  return start_thread([&app, pause](std::stop_token stop) {
    LagWatchTable table;
    WatchWorld world;
    world.running_ids = [&app] {
      return app.processes().with([](auto& processes) {
        std::vector<std::string> ids;
        for (const auto& [id, process] : processes) ids.push_back(id);
        return ids;
      });
    };
    world.live_tps = [](const std::string& id) -> std::optional<double> {
      auto server = find_instance(id);
      if (!server || !is_local_server(*server)) return std::nullopt;
      auto live = live::read_live_json(server->path);
      if (!live) return std::nullopt;
      return live->tps;
    };
    world.now_secs = [] { return unix_time_secs(); };
    world.alert = [&app](const std::string& id, double tps) { send_lag_alert(app, id, tps); };
    std::mutex lock;
    std::condition_variable_any wake;
    for (;;) {
      {
        std::unique_lock held(lock);
        // The predicate is constantly false, so this is a sleep that a stop request cuts short;
        // stop_requested is then what ends the thread.
        if (wake.wait_for(held, stop, pause, [] { return false; }) || stop.stop_requested()) return;
      }
      // a fault in one pass is reported and the watcher goes on
      run_guarded([&] { watch_pass(table, world); });
    }
  });
}

}  // namespace ov::lag
