// browse_server_files on a folder of 100,000 entries, first page and the
// page at offset 50,000, through the window's road (JSON reply included).
// bench/files_browse.sh makes the folder and times `find | sort -f` on it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace {

// The server folder from OV_BENCH_SERVER, registered once in the data home
// the script chose.
bool registered() {
  static bool done = [] {
    const char* folder = std::getenv("OV_BENCH_SERVER");
    if (!folder) return false;
    ov::ServerInstance server;
    server.id = "bench";
    server.name = "bench";
    server.path = folder;
    return ov::save_instances({server}).has_value();
  }();
  return done;
}

void browse(benchmark::State& state, uint32_t offset) {
  if (!registered()) {
    state.SkipWithError("OV_BENCH_SERVER is not set");
    return;
  }
  ov::App app;
  nlohmann::json args = {{"id", "bench"}, {"path", "big"}, {"offset", offset}};
  for (auto _ : state) {
    auto reply = ov::window_invoke(app, "browse_server_files", args);
    if (!reply) state.SkipWithError(reply.error().c_str());
    benchmark::DoNotOptimize(reply);
  }
}

void BrowseFirstPage(benchmark::State& state) { browse(state, 0); }
void BrowseOffset50000(benchmark::State& state) { browse(state, 50000); }

BENCHMARK(BrowseFirstPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BrowseOffset50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
