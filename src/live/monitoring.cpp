/*
 * Holds per-server load figures in memory and combines them into samples. read_live supplies the
 * add-on mark and the TPS snapshot, record_resource_sample looks up the last TPS, and
 * push_resource_sample joins everything into the history that get_resource_history copies out.
 * Each table has its own guard, and values are copied out before the next table is touched.
 */
#include "live/monitoring.hpp"

#include <set>

#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "state/app.hpp"

namespace ov::live {
namespace {

// Lists the servers whose data was missing, so one that was never asked about does not count as
// missing. std::less<> lets a string_view be looked up without building a string.
Guarded<std::set<std::string, std::less<>>>& addon_state() {
  static Guarded<std::set<std::string, std::less<>>> table;
  return table;
}

std::optional<TpsSnapshot> stored_snapshot(App& app, std::string_view server_id) {
  return app.measurements().tps.with([&](auto& table) -> std::optional<TpsSnapshot> {
    auto it = table.find(std::string(server_id));
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
}

}  // namespace

void mark_addon_data(std::string_view server_id, bool found) {
  addon_state().with([&](auto& set) {
    if (found) {
      if (auto it = set.find(server_id); it != set.end()) set.erase(it);
    } else {
      set.emplace(server_id);
    }
  });
}

bool addon_data_missing(std::string_view server_id) {
  return addon_state().with([&](auto& set) { return set.contains(server_id); });
}

Result<std::optional<TpsSnapshot>> get_tps_snapshot(App& app, std::string id) {
  auto snapshot = stored_snapshot(app, id);
  // An old snapshot is only withheld, not erased; last_tps can still return it.
  if (!snapshot || !tps_snapshot_is_fresh(*snapshot, unix_time_secs())) return std::optional<TpsSnapshot>();
  return snapshot;
}

std::vector<ResourceSample> get_resource_history(App& app, std::string id) {
  return app.monitoring().resource_history.with([&](auto& table) {
    auto it = table.find(id);
    if (it == table.end()) return std::vector<ResourceSample>();
    return std::vector<ResourceSample>(it->second.begin(), it->second.end());
  });
}

uint64_t system_memory_mib(App& app) {
  return app.monitoring().system.with([](platform::SystemProbe&) {
    // Shifting by 20 bits turns bytes into MiB: 8589934592 becomes 8192.
    return platform::SystemProbe::total_memory_bytes() >> 20;
  });
}

std::optional<float> last_tps(App& app, std::string_view server_id) {
  auto snapshot = stored_snapshot(app, server_id);
  return snapshot ? snapshot->tps : std::nullopt;
}

void push_resource_sample(App& app, std::string_view server_id, float cpu_percent, uint64_t memory_mib,
                          std::optional<float> tps) {
  // one table at a time: the heap figure, then the add-on mark, then the history
  std::optional<uint64_t> memory;
  if (auto snapshot = stored_snapshot(app, server_id)) memory = snapshot->heapMib;
  // The passed figure stands in only once read_live has found no add-on data. Until then a missing
  // heap figure leaves the sample's memory empty.
  if (!memory && addon_data_missing(server_id)) memory = memory_mib;
  ResourceSample sample{unix_time_secs(), cpu_percent, memory, tps};
  app.monitoring().resource_history.with([&](auto& table) {
    // The first sample of a server creates its queue. With 600 samples held, the next one pushes
    // out the oldest.
    auto& queue = table[std::string(server_id)];
    queue.push_back(sample);
    while (queue.size() > kResourceHistoryLimit) queue.pop_front();
  });
}

void record_resource_sample(App& app, std::string_view server_id, float cpu_percent, uint64_t memory_mib) {
  push_resource_sample(app, server_id, cpu_percent, memory_mib, last_tps(app, server_id));
}

}  // namespace ov::live
