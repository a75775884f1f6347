// get_resource_snapshot of a running local server, 100 calls through the
// window's road: each refreshes the whole process table and sums the
// server's tree. bench/resource_snapshot.sh fills the machine with processes
// and times `ps -e -o pid,ppid,rss,%cpu` against it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace {

void ResourceSnapshot(benchmark::State& state) {
  const char* folder = std::getenv("OV_BENCH_SERVER");
  const char* pid = std::getenv("OV_BENCH_PID");
  if (!folder || !pid) {
    state.SkipWithError("OV_BENCH_SERVER and OV_BENCH_PID are not set");
    return;
  }
  ov::ServerInstance server;
  server.id = "measured";
  server.name = "measured";
  server.path = folder;
  if (!ov::save_instances({server})) {
    state.SkipWithError("cannot register the server");
    return;
  }
  ov::App app;
  app.processes().with([&](auto& table) {
    ov::ManagedProcess& running = table["measured"];
    running.server_id = "measured";
    running.pid = static_cast<uint32_t>(std::atoi(pid));
  });
  nlohmann::json args = {{"id", "measured"}};
  for (auto _ : state) {
    auto reply = ov::window_invoke(app, "get_resource_snapshot", args);
    if (!reply) state.SkipWithError(reply.error().c_str());
    benchmark::DoNotOptimize(reply);
  }
  app.processes().with([](auto& table) { table.clear(); });
}

BENCHMARK(ResourceSnapshot)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
