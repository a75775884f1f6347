// The consoles of many quiet servers on one loopback host, as the host
// watcher follows them. bench/ssh_consoles.sh starts the sshd and the
// servers' stand-in processes, and measures the host's side through the
// marks this leaves: "quiet" once every console shows its log, "quiet-end"
// after the quiet while; it then waits for "measured" before it writes a
// line to every log and times how long the last console took to show it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console/console_log.hpp"
#include "servers/instance_store.hpp"
#include "ssh/host_store.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ConsoleClock = std::chrono::steady_clock;

const char* consoles_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool console_shows(ov::App& app, const std::string& id, const std::string& line) {
  for (const ov::ServerLogEvent& e : ov::console::get_console_logs(app, id))
    if (e.line == line) return true;
  return false;
}

void SshQuietConsoles(benchmark::State& state) {
  const char *port = consoles_env("OV_BENCH_SSH_PORT"), *key = consoles_env("OV_BENCH_SSH_KEY"),
             *fingerprint = consoles_env("OV_BENCH_SSH_FP"), *user = consoles_env("OV_BENCH_SSH_USER"),
             *root = consoles_env("OV_BENCH_ROOT"), *count = consoles_env("OV_BENCH_CONSOLES"),
             *quiet = consoles_env("OV_BENCH_QUIET_SECS"), *marks = consoles_env("OV_BENCH_MARKS");
  if (!port || !key || !fingerprint || !user || !root || !count || !quiet || !marks)
    return state.SkipWithError("run through bench/ssh_consoles.sh");
  ov::SshHost host{.id = "bench", .name = "bench", .address = "127.0.0.1",
                   .port = static_cast<uint16_t>(std::atoi(port)), .username = user, .auth = "key",
                   .keyPath = key, .fingerprint = fingerprint};
  host.root = root;
  if (auto saved = ov::save_ssh_host(host, std::nullopt); !saved) return state.SkipWithError(saved.error().c_str());
  std::vector<ov::ServerInstance> servers;
  for (int i = 0; i < std::atoi(count); ++i) {
    ov::ServerInstance s;
    s.id = "quiet-" + std::to_string(i), s.name = s.id, s.remoteHost = "bench";
    s.path = (fs::path(root) / ("srv" + std::to_string(i))).string();
    s.core = "Paper", s.version = "1.21.1";
    servers.push_back(s);
  }
  auto added = ov::change_instances([&](std::vector<ov::ServerInstance>& list) -> ov::Result<> {
    list = servers;
    return {};
  });
  if (!added) return state.SkipWithError(added.error().c_str());
  auto mark = [&](const char* name) { std::ofstream(fs::path(marks) / name) << "\n"; };
  for (auto _ : state) {
    ov::App app;
    ov::start_ssh_watcher(app);
    auto until = ConsoleClock::now() + 120s;
    for (const ov::ServerInstance& s : servers)
      while (!console_shows(app, s.id, "started " + s.id)) {
        if (ConsoleClock::now() > until) return state.SkipWithError("a console never showed its log");
        std::this_thread::sleep_for(100ms);
      }
    std::this_thread::sleep_for(2s);
    mark("quiet");
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(quiet)));
    mark("quiet-end");
    for (auto waited = 0s; !fs::exists(fs::path(marks) / "measured") && waited < 60s; waited += 1s)
      std::this_thread::sleep_for(1s);
    auto written = ConsoleClock::now();
    for (const ov::ServerInstance& s : servers)
      std::ofstream(fs::path(s.path) / "logs" / "latest.log", std::ios::app) << "after the quiet " << s.id << "\n";
    for (const ov::ServerInstance& s : servers)
      while (!console_shows(app, s.id, "after the quiet " + s.id)) {
        if (ConsoleClock::now() - written > 30s) return state.SkipWithError("a line after the quiet never came");
        std::this_thread::sleep_for(5ms);
      }
    state.counters["last_line_ms"] =
        std::chrono::duration<double, std::milli>(ConsoleClock::now() - written).count();
    app.remote().stop_and_join();
  }
}
BENCHMARK(SshQuietConsoles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
