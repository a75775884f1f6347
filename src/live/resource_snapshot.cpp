/*
 * Turns a server id into one set of CPU, memory and disk figures. get_resource_snapshot looks the
 * server up and takes one of three paths: figures from a provided panel source, shell commands
 * over SSH, or the process tree and disk of this machine. The providers sit in globals behind one
 * mutex and are copied out before use, so they can be swapped while a measurement runs. Remote
 * text passes through a script builder and a parser that must agree on the order of the numbers.
 * Locally the process table is read first and the probe second, each under its own lock.
 */
#include "live/resource_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "live/monitoring.hpp"
#include "platform/process_handle.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/shell_text.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

constexpr std::chrono::seconds kRemoteLimit{30};

// One command on the host's pooled connection.
Result<std::string> exec_on_host(App&, std::string_view host_id, std::string_view command,
                                 std::chrono::seconds limit) {
  auto connection = ssh_connect(host_id);
  if (!connection) return fail(connection.error());
  auto output = ssh_run(**connection, command, static_cast<uint64_t>(limit.count()));
  if (!output) return fail(output.error());
  return std::move(output->out);
}

// Guards the three slots below; go through swap_source and source_of rather than touching a slot
// directly.
std::mutex g_sources_lock;
PanelStatsSource g_panel_stats;
RemotePidSource g_remote_pid;
SshExec g_ssh_exec = exec_on_host;

// The old function leaves through the by-value parameter, so it is never destroyed while the lock
// is held.
template <class F>
F swap_source(F& slot, F next) {
  std::lock_guard lock(g_sources_lock);
  std::swap(slot, next);
  return next;
}

// Hands out a copy so that the call itself runs without the lock; a remote command may take up to
// kRemoteLimit, and a source may itself call a provide function.
template <class F>
F source_of(const F& slot) {
  std::lock_guard lock(g_sources_lock);
  return slot;
}

// Words that do not parse as whole numbers are left out, so an index counts numbers, not words:
// "12 x 7" gives {12, 7}.
std::vector<uint64_t> numbers_in(std::string_view output) {
  std::vector<uint64_t> numbers;
  size_t i = 0;
  while (i < output.size()) {
    while (i < output.size() && is_unicode_space(static_cast<unsigned char>(output[i]))) ++i;
    size_t start = i;
    while (i < output.size() && !is_unicode_space(static_cast<unsigned char>(output[i]))) ++i;
    if (i > start)
      if (auto n = parse_whole_number<uint64_t>(output.substr(start, i - start))) numbers.push_back(*n);
  }
  return numbers;
}

ResourceSnapshot panel_snapshot(App& app, const ServerInstance& server) {
  ResourceSnapshot snapshot;
  auto source = source_of(g_panel_stats);
  std::optional<PanelStats> stats = source ? source(app, server.id) : std::nullopt;
  if (!stats) return snapshot;
  // Disk is filled in before the state check, because a stopped server still occupies space; CPU,
  // memory and the history sample are for a server that is not offline.
  snapshot.diskTotalMib = mib_of_panel_bytes(stats->disk_bytes);
  if (stats->state.empty() || stats->state == "offline") return snapshot;
  snapshot.cpuPercent = static_cast<float>(stats->cpu_absolute);
  snapshot.memoryMib = mib_of_panel_bytes(stats->memory_bytes);
  record_resource_sample(app, server.id, snapshot.cpuPercent, snapshot.memoryMib);
  return snapshot;
}

ResourceSnapshot ssh_snapshot(App& app, const ServerInstance& server) {
  ResourceSnapshot snapshot;
  auto pid_source = source_of(g_remote_pid);
  // With no known pid (0) the CPU script and the history sample are skipped, but the disk is still
  // asked for.
  uint32_t pid = pid_source ? pid_source(app, server.id) : 0;
  auto exec = source_of(g_ssh_exec);
  if (pid != 0) {
    if (exec)
      if (auto out = exec(app, server.remoteHost, remote_cpu_script(pid), kRemoteLimit)) {
        RemoteUsage usage = parse_remote_usage(*out);
        snapshot.cpuPercent = usage.cpu_percent;
        snapshot.memoryMib = usage.memory_mib;
      }
    record_resource_sample(app, server.id, snapshot.cpuPercent, snapshot.memoryMib);
  }
  if (exec)
    if (auto out = exec(app, server.remoteHost, remote_disk_command(server.path), kRemoteLimit))
      std::tie(snapshot.diskFreeMib, snapshot.diskTotalMib) = parse_remote_disk(*out);
  return snapshot;
}

Result<ResourceSnapshot> local_snapshot(App& app, const ServerInstance& server) {
  ResourceSnapshot snapshot;
  auto usage = server_tree_usage(app, server.id);
  // Usage is optional here: a server that is not running still gets its disk figures, with no
  // sample added.
  if (usage) {
    snapshot.memoryMib = usage->first >> 20;
    snapshot.cpuPercent = usage->second;
  }
  std::error_code ec;
  // Resolving links first makes the disk figures those of the volume that really holds the files.
  // A folder that cannot be resolved fails the whole call.
  fs::path resolved = fs::canonical(server.path, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  if (auto space = platform::disk_space(resolved)) {
    snapshot.diskTotalMib = space->total_bytes >> 20;
    snapshot.diskFreeMib = space->free_bytes >> 20;
  }
  // Comes after the folder check, so a call that ends in an error leaves no sample in the history.
  if (usage) push_resource_sample(app, server.id, snapshot.cpuPercent, snapshot.memoryMib, last_tps(app, server.id));
  return snapshot;
}

}  // namespace

PanelStatsSource provide_panel_stats(PanelStatsSource source) { return swap_source(g_panel_stats, std::move(source)); }
RemotePidSource provide_remote_pid(RemotePidSource source) { return swap_source(g_remote_pid, std::move(source)); }
SshExec provide_ssh_exec(SshExec exec) { return swap_source(g_ssh_exec, std::move(exec)); }

Result<ResourceSnapshot> get_resource_snapshot(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return panel_snapshot(app, *server);
  if (is_ssh_server(*server)) return ssh_snapshot(app, *server);
  return local_snapshot(app, *server);
}

std::optional<std::pair<uint64_t, float>> server_tree_usage(App& app, std::string_view id) {
  struct Named {
    uint32_t pid;
    uint64_t start_time;
  };
  // Pid and start time are copied out together, so the table's lock is free again before the
  // probe's lock is taken for the slower reads.
  auto process = app.processes().with([&](auto& table) -> std::optional<Named> {
    auto it = table.find(std::string(id));
    if (it == table.end()) return std::nullopt;
    return Named{it->second.pid, it->second.start_time};
  });
  if (!process) return std::nullopt;
  return app.monitoring().system.with([&](platform::SystemProbe& probe) -> std::optional<std::pair<uint64_t, float>> {
    // the server's own processes, not every process of the machine
    probe.refresh_tree(static_cast<pid_t>(process->pid), kTreeDepth);
    auto usage = process_tree_usage(probe, process->pid);
    // still its start after the reads: a number taken again never goes
    // back, so every read of it was of the server's process
    if (platform::process_start_time(static_cast<pid_t>(process->pid)) != process->start_time) return std::nullopt;
    return usage;
  });
}

// Walks up from each process instead of down from the root. With root 100, child 200 and
// grandchild 300, process 300 looks at 200, then at 100, and is counted. The step limit also ends
// the walk if stale parent ids form a loop. The root is a member even when the table lacks it, so
// users of the set must look each id up again.
std::unordered_set<pid_t> process_tree_members(const std::unordered_map<pid_t, platform::ProbedProcess>& table,
                                               pid_t root_pid) {
  std::unordered_set<pid_t> members{root_pid};
  for (const auto& [pid, process] : table) {
    pid_t parent = process.parent;
    for (int depth = 0; depth < kTreeDepth && parent != 0; ++depth) {
      if (parent == root_pid) {
        members.insert(pid);
        break;
      }
      auto up = table.find(parent);
      if (up == table.end()) break;
      parent = up->second.parent;
    }
  }
  return members;
}

std::pair<uint64_t, float> process_tree_usage(platform::SystemProbe& probe, uint32_t root) {
  const auto& table = probe.processes();
  uint64_t bytes = 0;
  double cpu = 0;
  for (pid_t pid : process_tree_members(table, static_cast<pid_t>(root))) {
    auto it = table.find(pid);
    if (it == table.end()) continue;
    uint64_t resident = probe.resident_of(pid);
    // Compares against the room left rather than adding first, since the unsigned sum would wrap;
    // the total stops at the maximum.
    bytes = resident > std::numeric_limits<uint64_t>::max() - bytes ? std::numeric_limits<uint64_t>::max()
                                                                      : bytes + resident;
    cpu += it->second.cpu_percent;
  }
  // The sum over processes is per processor, so it is divided by their number: 200 and 100 on 8
  // logical processors give 37.5. The clamp absorbs readings slightly over the full machine.
  cpu /= platform::SystemProbe::logical_processors();
  return {bytes, static_cast<float>(std::clamp(cpu, 0.0, 100.0))};
}

// Reads the process's CPU ticks and the machine's total ticks twice, 0.4 seconds apart, and prints
// six numbers in the order parse_remote_usage indexes them. An unreadable stat file ends the
// script with status 1. The fallback to 0 for a missing VmRSS keeps the later number in its
// position.
std::string remote_cpu_script(uint32_t pid) {
  // sums printed with %.0f: mawk prints a number past 2^31 as 2.6e+09, which a host of many cores
  // reaches within days of uptime
  return "p=/proc/" + std::to_string(pid) +
         "\n[ -r $p/stat ] || exit 1"
         "\nu1=$(awk '{printf \"%.0f\\n\", $14+$15}' $p/stat); "
         "t1=$(awk '/^cpu /{printf \"%.0f\\n\", $2+$3+$4+$5+$6+$7+$8}' /proc/stat)"
         "\nsleep 0.4"
         "\nu2=$(awk '{printf \"%.0f\\n\", $14+$15}' $p/stat); "
         "t2=$(awk '/^cpu /{printf \"%.0f\\n\", $2+$3+$4+$5+$6+$7+$8}' /proc/stat)"
         "\nrss=$(awk '/^VmRSS/{print $2}' $p/status 2>/dev/null)"
         "\necho \"$u1 $u2 $t1 $t2 ${rss:-0} $(nproc)\"";
}

std::string remote_disk_command(std::string_view folder) {
  return "df -Pk -- " + shell_quote(folder) + " 2>/dev/null | awk 'NR==2{print $4, $2}'";
}

// For "1000 1040 50000 50400 2097152 8" the process used 40 of 400 ticks, so CPU is 10 percent,
// and 2097152 KiB is 2048 MiB. The machine's ticks already cover all its processors, so there is
// no division by the sixth number. Fewer than six numbers give zeros.
RemoteUsage parse_remote_usage(std::string_view output) {
  std::vector<uint64_t> n = numbers_in(output);
  if (n.size() < 6) return {};
  // A counter that went backwards counts as no use; the unsigned subtraction would otherwise wrap
  // to a huge value.
  uint64_t used = n[1] > n[0] ? n[1] - n[0] : 0;
  double cpu = n[3] > n[2] ? double(used) / double(n[3] - n[2]) * 100.0 : 0.0;
  return {static_cast<float>(cpu), n[4] / 1024};
}

// Takes KiB and keeps the printed order, free before total: "10485760 104857600" gives {10240,
// 102400}.
std::pair<uint64_t, uint64_t> parse_remote_disk(std::string_view output) {
  std::vector<uint64_t> n = numbers_in(output);
  if (n.size() < 2) return {0, 0};
  return {n[0] / 1024, n[1] / 1024};
}

uint64_t mib_of_panel_bytes(double bytes) {
  double mib = std::floor(bytes * 0x1p-20);
  // Written as a negation because every comparison with NaN is false, so NaN ends here too.
  if (!(mib > 0)) return 0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so it has to be caught before
  // the cast.
  if (mib >= 0x1p64) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(mib);
}

}  // namespace ov::live
