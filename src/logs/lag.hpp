#pragma once
// Why a server is heavy: a pure judgement over the facts at hand (the
// add-on's live state, settings, the host's memory, CPU, performance
// records), and whether the spark profiler can be used there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/lag.hpp"
#include "records/live.hpp"

namespace ov {
class App;
}

namespace ov::lag {

struct LagInputs {
  std::optional<float> cpu_percent;  // of the whole machine, 0 to 100
  std::optional<uint32_t> view_distance;
  std::optional<uint32_t> simulation_distance;
  std::string_view jvm_args;
  const std::vector<GameEvent>* perf_records = nullptr;  // oldest first
  const std::optional<LiveState>* live = nullptr;
  uint64_t memory_mib = 0;
  uint64_t machine_mib = 0;  // 0 when unknown
  uint64_t now_ms = 0;
};

// Findings highest level first; `spark` stays empty.
LagDiagnosis diagnose(const LagInputs& in);

// "spark…jar" in any letter case.
bool is_spark_jar(std::string_view file_name);
SparkInfo spark_info_for(std::string_view core, std::string_view version, bool present);
// From the enabled jars of "mods" and "plugins" of a local server folder.
SparkInfo spark_status(std::string_view core, std::string_view version, const std::filesystem::path& server_folder);

// Command; the lag watcher runs the same body.
Result<LagDiagnosis> diagnose_lag(App& app, std::string id);

}  // namespace ov::lag
