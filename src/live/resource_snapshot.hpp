#pragma once
// How much CPU and memory a server uses and how much disk is left where its
// files are, measured on the server's place; each call for a running server
// adds one sample to its resource history.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/result.hpp"
#include "platform/system_probe.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::live {

Result<ResourceSnapshot> get_resource_snapshot(App& app, std::string id);

// How many generations below a server's process count as its own.
inline constexpr int kTreeDepth = 17;

// The process and its descendants (at most 17 generations down): resident
// bytes and the share of the whole machine's CPU, 0 to 100. The caller holds
// the probe's lock and has just refreshed it (the tree of `root` at least).
std::pair<uint64_t, float> process_tree_usage(platform::SystemProbe& probe, uint32_t root);
// The tree of the process the app runs for the server, measured as above;
// none when it runs none, or when the number its table holds is another
// process's by the time it is read (the server's ended and was collected).
std::optional<std::pair<uint64_t, float>> server_tree_usage(App& app, std::string_view id);
// The ids that count: the root and every process whose parent chain reaches
// it within 17 steps.
std::unordered_set<pid_t> process_tree_members(const std::unordered_map<pid_t, platform::ProbedProcess>& table,
                                               pid_t root);

// What the SSH and panel areas provide for measuring their servers; until
// they do, their servers measure as zeros.
struct PanelStats {
  std::string state;  // "offline", "starting", "running", ...
  double cpu_absolute = 0;
  double memory_bytes = 0;
  double disk_bytes = 0;
};
using PanelStatsSource = std::function<std::optional<PanelStats>(App& app, std::string_view server_id)>;
// The server's process id on its SSH host; 0 when none is known.
using RemotePidSource = std::function<uint32_t(App& app, std::string_view server_id)>;
// One command on a new channel to the host, with a time limit; its standard
// output. The SSH area's pooled connection unless a test provides another.
using SshExec = std::function<Result<std::string>(App& app, std::string_view host_id, std::string_view command,
                                                  std::chrono::seconds limit)>;
// Each gives the one before; an empty function takes it away.
PanelStatsSource provide_panel_stats(PanelStatsSource source);
RemotePidSource provide_remote_pid(RemotePidSource source);
SshExec provide_ssh_exec(SshExec exec);

// The shell texts run on an SSH host, and what their output says.
std::string remote_cpu_script(uint32_t pid);
std::string remote_disk_command(std::string_view folder);
struct RemoteUsage {
  float cpu_percent = 0;
  uint64_t memory_mib = 0;
};
RemoteUsage parse_remote_usage(std::string_view output);
std::pair<uint64_t, uint64_t> parse_remote_disk(std::string_view output);  // (free, total) MiB
// A panel's byte count as MiB: NaN and negatives give 0, the too large the maximum.
uint64_t mib_of_panel_bytes(double bytes);

}  // namespace ov::live
