/*
 * Gathers what is known about a server and turns it into a graded list of reasons for its
 * slowness. diagnose_lag does the reading and puts live state, memory, CPU, server.properties and
 * performance records into a LagInputs. diagnose judges those inputs without reading anything
 * itself, hands the live part to live_findings and sorts the result. Whether spark can be used is
 * worked out apart from this and attached last. A source that cannot be read leaves its input
 * empty, so only an unknown server id fails the command.
 */
#include "logs/lag.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "files/instance_files.hpp"
#include "live/companion_data.hpp"
#include "live/live_reads.hpp"
#include "live/monitoring.hpp"
#include "live/resource_snapshot.hpp"
#include "logs/crash_reports.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"
#include "worlds/world_folder.hpp"

namespace ov::lag {
namespace {

// A limit ending in Least is the smallest measurement that can give a finding; its High partner
// lifts the level from medium to high. They are compared with >=, so a spot of exactly 80 is
// reported and one of exactly 200 is high.
constexpr uint64_t kHotspotLeast = 80;
constexpr uint64_t kHotspotHigh = 200;
constexpr uint64_t kItemsLeast = 300;
constexpr uint64_t kItemsHigh = 1000;
constexpr uint64_t kOneKindLeast = 400;
constexpr uint64_t kEntitiesLeast = 3000;
constexpr uint64_t kEntitiesHigh = 6000;
constexpr uint64_t kChunksLeast = 1500;
constexpr uint64_t kGrowthWindowMs = 30 * 60 * 1000;
constexpr uint64_t kGrowthLeast = 500;
constexpr uint64_t kMachineSpareMib = 2048;
constexpr float kCpuLeast = 80.0f;
constexpr uint64_t kAikarMemoryMib = 4096;

LagFinding finding(std::string kind, std::string level) {
  LagFinding f;
  f.kind = std::move(kind);
  f.level = std::move(level);
  return f;
}

// The unit of value and limit depends on the kind: heap, for one, carries a percentage beside a
// limit in MiB.
LagFinding measured(std::string kind, std::string level, double value, double limit) {
  LagFinding f = finding(std::move(kind), std::move(level));
  f.value = value;
  f.limit = limit;
  return f;
}

// Appends in the order of the checks and leaves sorting to the caller. An empty optional skips its
// own check, except that the chunk check takes 10 for a missing view distance.
void live_findings(const LagInputs& in, const LiveState& live, bool lagging, std::vector<LagFinding>& out) {
  size_t hotspots = 0;
  for (const Hotspot& spot : live.hotspots) {
    // Only the first three spots that reach the limit are reported, so the order of live.hotspots
    // decides which ones.
    if (hotspots == 3) break;
    if (spot.count < kHotspotLeast) continue;
    ++hotspots;
    LagFinding f = measured("hotspot", spot.count >= kHotspotHigh ? "high" : "medium", double(spot.count),
                            double(kHotspotLeast));
    f.world = spot.world;
    // From chunk to block coordinates, aimed at the middle of the chunk: chunk 3 gives 56, chunk
    // -1 gives -8.
    f.x = spot.x * 16 + 8;
    f.z = spot.z * 16 + 8;
    f.subject = spot.top;
    out.push_back(std::move(f));
  }

  uint64_t items = 0;
  for (const EntityKind& kind : live.entityKinds)
    if (kind.type == "minecraft:item") {
      items = kind.count;
      break;
    }
  uint64_t crowded_items = 0;
  for (const Hotspot& spot : live.hotspots)
    if (spot.count >= kHotspotLeast && spot.top == "minecraft:item") crowded_items += spot.count;
  // Scattered items get their own finding only while crowded item spots hold less than 80% of
  // them. With 500 items, 390 in such spots still gives the finding and 400 does not.
  if (items >= kItemsLeast && 10.0 * double(crowded_items) < 8.0 * double(items)) {
    LagFinding f = measured("items", items >= kItemsHigh ? "high" : "medium", double(items), double(kItemsLeast));
    f.subject = "minecraft:item";
    out.push_back(std::move(f));
  }

  const EntityKind* largest = nullptr;
  for (const EntityKind& kind : live.entityKinds) {
    if (kind.type == "minecraft:item" || kind.type == "minecraft:player" || kind.type == "minecraft:experience_orb")
      continue;
    // With >= the later of two kinds with equal counts wins.
    if (!largest || kind.count >= largest->count) largest = &kind;
  }
  if (largest && largest->count >= kOneKindLeast) {
    LagFinding f = measured("one-kind", "medium", double(largest->count), double(kOneKindLeast));
    f.subject = largest->type;
    out.push_back(std::move(f));
  }

  if (live.entities && *live.entities >= kEntitiesLeast)
    out.push_back(measured("entities", *live.entities >= kEntitiesHigh ? "high" : "medium", double(*live.entities),
                           double(kEntitiesLeast)));

  if (live.chunks) {
    // A view distance d covers a square of 2d + 1 chunks a side for each player. At 10 that is 21
    // * 21 = 441, and an empty server counts as one player. Two players give 882, so more than
    // 1764 loaded chunks are reported; for one player the floor of 1500 decides.
    double side = 2.0 * double(in.view_distance.value_or(10)) + 1.0;
    double expected = side * side * double(std::max<size_t>(live.players.size(), 1));
    if (*live.chunks >= kChunksLeast && double(*live.chunks) > 2.0 * expected)
      out.push_back(measured("chunks", "medium", double(*live.chunks), expected));
  }

  // A maximum of 0 would make the division meaningless. The share is reported as a whole
  // percentage: 3300 of 4096 MiB is about 0.806, so medium with a value of 81.
  if (live.memoryMib && live.maxMemoryMib && *live.maxMemoryMib != 0) {
    double ratio = double(*live.memoryMib) / double(*live.maxMemoryMib);
    if (ratio >= 0.8)
      out.push_back(measured("heap", ratio >= 0.92 ? "high" : "medium", std::round(ratio * 100.0),
                             double(*live.maxMemoryMib)));
  }

  if (in.perf_records && live.entities) {
    for (const GameEvent& record : *in.perf_records) {
      if (!record.entities) continue;
      // A record stamped later than now gets age 0; a plain unsigned subtraction would wrap and
      // push it out of the window.
      uint64_t age = in.now_ms > record.at ? in.now_ms - record.at : 0;
      if (age > kGrowthWindowMs) continue;
      uint64_t before = *record.entities, now = *live.entities;
      uint64_t doubled = before > std::numeric_limits<uint64_t>::max() / 2 ? std::numeric_limits<uint64_t>::max()
                                                                            : before * 2;
      // Growth must both double the count and add 500: 300 to 700 adds too little, 600 to 1200
      // counts. The first test also proves now is not below before, so the subtraction cannot
      // wrap.
      if (now >= doubled && now - before >= kGrowthLeast)
        out.push_back(measured("entity-growth", "medium", double(now), double(before)));
      // Records come oldest first, so the first one in the window with an entity count is the only
      // one compared, whether or not it gave a finding.
      break;
    }
  }

  // A large distance is named only when the server lags. The limit shown is 10, lower than the 12
  // that triggers the finding.
  if (lagging && in.view_distance && *in.view_distance >= 12)
    out.push_back(measured("view-distance", "low", double(*in.view_distance), 10));
  if (lagging && in.simulation_distance && *in.simulation_distance >= 10)
    out.push_back(measured("simulation-distance", "low", double(*in.simulation_distance), 8));
}

// The Paper family has spark built in from 1.21.
bool spark_bundled(std::string_view core, std::string_view version) {
  if (core != "Paper" && core != "Purpur" && core != "Folia") return false;
  size_t dot = version.find('.');
  uint32_t major = parse_whole_number<uint32_t>(version.substr(0, dot)).value_or(0);
  if (major >= 2) return true;
  // "1.21.4" goes on with the rest "21.4" and minor 21, which passes; "1.20" fails. A bare "1" has
  // no minor part to read, and a part that does not parse counts as 0.
  if (major != 1 || dot == std::string_view::npos) return false;
  std::string_view rest = version.substr(dot + 1);
  uint32_t minor = parse_whole_number<uint32_t>(rest.substr(0, rest.find('.'))).value_or(0);
  return minor >= 21;
}

}  // namespace

LagDiagnosis diagnose(const LagInputs& in) {
  LagDiagnosis out;
  // A null pointer and a pointer to an empty optional both mean that there is no live state.
  const LiveState* live = in.live && *in.live ? &**in.live : nullptr;
  if (live) {
    out.hasLive = true;
    out.tps = live->tps;
    out.mspt = live->mspt;
    // TPS decides whenever it is known; MSPT is asked only without it. With neither, the server
    // does not count as lagging.
    out.lagging = live->tps ? *live->tps < kLaggyTps : (live->mspt && *live->mspt > kLaggyMspt);
    live_findings(in, *live, out.lagging, out.findings);
  }
  // On a 16384 MiB host a server limit above 14336 is reported. A host smaller than the reserve
  // gets threshold 0 instead of a wrapped number, and an unknown size skips the check.
  uint64_t threshold = in.machine_mib >= kMachineSpareMib ? in.machine_mib - kMachineSpareMib : 0;
  if (in.machine_mib != 0 && in.memory_mib > threshold)
    out.findings.push_back(measured("machine-memory", "medium", double(in.memory_mib), double(in.machine_mib)));
  if (in.cpu_percent && *in.cpu_percent >= kCpuLeast)
    out.findings.push_back(measured("cpu", "medium", double(*in.cpu_percent), double(kCpuLeast)));
  if (live && out.lagging && in.memory_mib >= kAikarMemoryMib &&
      in.jvm_args.find("MaxGCPauseMillis") == std::string_view::npos)
    out.findings.push_back(finding("aikar", "low"));
  sort_lag_findings_by_level(out.findings);
  return out;
}

bool is_spark_jar(std::string_view file_name) {
  std::string lower = ascii_lower(file_name);
  return lower.size() >= 5 && lower.starts_with("spark") && lower.ends_with(".jar");
}

// An old Paper without the jar is neither available nor installable, since installable goes by the
// core alone.
SparkInfo spark_info_for(std::string_view core, std::string_view version, bool present) {
  SparkInfo info;
  info.bundled = spark_bundled(core, version);
  info.installable = core == "NeoForge" || core == "Fabric" || core == "Forge";
  info.available = present || info.bundled;
  return info;
}

SparkInfo spark_status(std::string_view core, std::string_view version, const std::filesystem::path& server_folder) {
  static constexpr std::string_view kAddonCores[] = {"NeoForge", "Paper", "Folia", "Forge", "Purpur", "Fabric"};
  bool present = false;
  // For a core outside this list the folders are not read and the jar counts as absent.
  if (std::find(std::begin(kAddonCores), std::end(kAddonCores), core) != std::end(kAddonCores)) {
    auto jars = logs::local_jar_names(server_folder);  // ".jar.disabled" is not listed: only enabled ones count
    present = std::any_of(jars.begin(), jars.end(), [](const std::string& jar) { return is_spark_jar(jar); });
  }
  return spark_info_for(core, version, present);
}

Result<LagDiagnosis> diagnose_lag(App& app, std::string id) {
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  const ServerInstance& server = *found;
  bool remote = !is_local_server(server);

  std::optional<LiveState> live;
  if (!remote) {
    live = live::read_live_json(server.path);
  } else if (auto read = live::read_live(app, id)) {
    live = std::move(*read);
  }

  // Both values describe this machine, so for a remote server they stay unknown, which switches
  // off the memory and CPU checks.
  uint64_t machine_mib = 0;
  std::optional<float> cpu;
  if (!remote) {
    machine_mib = platform::SystemProbe::total_memory_bytes() >> 20;
    if (auto usage = live::server_tree_usage(app, id)) cpu = usage->second;
  }

  std::string properties;
  if (server.core != "Pumpkin") {
    if (remote) {
      if (auto text = files::read_remote_instance_text(app, server, "server.properties")) properties = std::move(*text);
    } else if (auto text = read_server_properties_file(server.path); text && *text) {
      properties = std::move(**text);
    }
  }
  std::vector<GameEvent> records;
  if (auto read = live::perf_history(id, "")) records = std::move(*read);

  // LagInputs only borrows: jvm_args views into found, and perf_records and live point at locals,
  // so these must stay alive and unchanged until diagnose returns.
  LagInputs in;
  in.cpu_percent = cpu;
  in.view_distance = files::property_u32(properties, "view-distance");
  in.simulation_distance = files::property_u32(properties, "simulation-distance");
  in.jvm_args = server.jvmArgs;
  in.perf_records = &records;
  in.live = &live;
  in.memory_mib = server.maxMemoryMib;
  in.machine_mib = machine_mib;
  in.now_ms = unix_time_millis();
  LagDiagnosis diagnosis = diagnose(in);

  SparkInfo spark;
  if (!remote) {
    spark = spark_status(server.core, server.version, server.path);
  } else {
    // A folder that cannot be listed is passed over, and a hit in "mods" is kept when "plugins"
    // has none.
    bool present = false;
    for (std::string_view folder : {"mods", "plugins"})
      if (auto rows = files::list_remote_instance_dir(app, server, folder))
        present = present || std::any_of(rows->begin(), rows->end(), [](const FileRow& row) {
                    return !row.directory && is_spark_jar(row.name);
                  });
    spark = spark_info_for(server.core, server.version, present);
  }
  // The report is copied out inside the callback, so nothing points into the table afterwards.
  spark.report = app.measurements().spark.with([&](auto& table) -> std::optional<SparkReport> {
    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
  diagnosis.spark = std::move(spark);
  return diagnosis;
}

}  // namespace ov::lag
