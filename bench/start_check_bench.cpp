// The look Start takes for a copy of the server running outside the app: a
// walk over every process of the machine, where nothing runs the folder.
// bench/start_check.sh starts 500 processes first, and times fuser asking
// the same of the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/java_processes.hpp"
#include "state/app.hpp"

namespace {

namespace fs = std::filesystem;

void StartCheck(benchmark::State& state) {
  const char* dir_env = std::getenv("OV_BENCH_DIR");
  fs::path folder = fs::path(dir_env ? dir_env : fs::temp_directory_path() / "ostrivelkane-bench") / "server";
  fs::create_directories(folder / "world");
  std::ofstream(folder / "server.jar") << "stand-in";
  std::ofstream(folder / "world" / "session.lock") << "";
  ov::ServerInstance server;
  server.id = "bench";
  server.path = folder.string();
  server.core = "Paper";
  server.serverJar = "server.jar";
  ov::App app;
  for (auto _ : state)
    if (ov::console::start_blocker_of(app, server)) return state.SkipWithError("something runs the folder");
}
BENCHMARK(StartCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
