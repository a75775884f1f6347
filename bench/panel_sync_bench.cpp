// One panel sync that brings a panel's 2,000 servers into an empty list,
// against the loopback panel whose address the script gives.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "panel/panel_store.hpp"
#include "panel/panel_sync.hpp"
#include "state/app.hpp"

namespace {

void PanelSyncTwoThousand(benchmark::State& state) {
  const char* url = std::getenv("OV_BENCH_PANEL_URL");
  const char* dir = std::getenv("OV_BENCH_DIR");
  if (!url || !dir) {
    state.SkipWithError("OV_BENCH_PANEL_URL and OV_BENCH_DIR are set by bench/panel_sync.sh");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets a folder of its own, home0 to home2, so that servers added by one sync
    // are not already there for the next.
    std::filesystem::path home = std::filesystem::path(dir) / ("home" + std::to_string(round++));
    std::filesystem::create_directories(home);
    // Set before the panel is saved and the App is made, so that both come after the switch to
    // this iteration's home.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    ov::PanelHost host{"bench", "Bench panel", url, ov::PanelRole::User, {}};
    if (!ov::panel::save_panel_host(host, "bench-key", std::nullopt)) state.SkipWithError("the panel could not be registered");
    ov::App app;
    state.ResumeTiming();
    ov::PanelSync result = ov::panel::run_panel_sync(app);
    // The time means something only for a complete sync, so any count other than 2,000 fails the
    // run and is reported, for example as "added 1950".
    if (result.added != 2000) state.SkipWithError(("added " + std::to_string(result.added)).c_str());
  }
}
BENCHMARK(PanelSyncTwoThousand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
