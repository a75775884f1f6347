#pragma once
// What the application remembers between calls about each server's load:
// the resource history, which servers showed no add-on data when last asked,
// and the machine's probe. The last TPS report lives with the console's
// measurements (console/line_handler.hpp). Memory only, empty at start.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"
#include "core/result.hpp"
#include "platform/system_probe.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::live {

// At one sample a second, about ten minutes.
inline constexpr size_t kResourceHistoryLimit = 600;

struct Monitoring {
  Guarded<std::map<std::string, std::deque<ResourceSample>>> resource_history;
  Guarded<platform::SystemProbe> system;
};

// Whether the last read_live of the server found no live data.
void mark_addon_data(std::string_view server_id, bool found);
bool addon_data_missing(std::string_view server_id);

// The commands: null when the snapshot is older than 60 s or missing.
Result<std::optional<TpsSnapshot>> get_tps_snapshot(App& app, std::string id);
std::vector<ResourceSample> get_resource_history(App& app, std::string id);
uint64_t system_memory_mib(App& app);

// The last TPS ever reported (no age limit).
std::optional<float> last_tps(App& app, std::string_view server_id);

// Appends one sample; its memory is the add-on's heap figure when known,
// else `memory_mib` when the add-on is known to be absent, else null.
void push_resource_sample(App& app, std::string_view server_id, float cpu_percent, uint64_t memory_mib,
                          std::optional<float> tps);
// The same with the server's last TPS.
void record_resource_sample(App& app, std::string_view server_id, float cpu_percent, uint64_t memory_mib);

}  // namespace ov::live
