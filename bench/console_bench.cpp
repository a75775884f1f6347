// Console throughput: a local server floods its standard output and every
// line travels the real road — the output reader, the console line handler
// and the batcher — until the last "log:batch" holds it. bench/console.sh
// pipes the same flood to `wc -l` for scale.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "console/batcher.hpp"
#include "power/power_actions.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"
#include "support/ports.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The scenario file asks for this many lines and the benchmark waits for this many, so one
// constant keeps the two sides equal.
constexpr long kLines = 200000;

// Counts without overlap, since each search resumes past the whole match: "aa" is found twice in
// "aaaa". The word must not be empty, or the search would stay at one place forever.
size_t count_of(std::string_view text, std::string_view word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// The server folder, with fake-java linked in as its Java, in the app data
// home that OV_BENCH_DIR names.
ov::ServerInstance flood_server(const fs::path& dir) {
  const char* fake = std::getenv("OV_FAKE_JAVA");
  if (!fake) throw std::runtime_error("OV_FAKE_JAVA must name the fake-java program");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  fs::path folder = dir / "servers" / "flood";
  fs::create_directories(folder);
  fs::create_directories(dir / "bin");
  std::error_code ec;
  // A link left by an earlier run has to go first, because create_symlink fails when the name
  // already exists.
  fs::remove(dir / "bin" / "java", ec);
  fs::create_symlink(fake, dir / "bin" / "java");
  std::ofstream(folder / "server.jar") << "stand-in";
  std::ofstream(folder / "server.properties") << "server-port=" << ov::test::closed_port() << "\n";
  std::ofstream(folder / "fake-scenario.txt") << "flood " << kLines << "\nsleep 60000\n";
  ov::ServerInstance s;
  s.id = "flood";
  s.name = "Flood";
  s.path = folder.string();
  s.core = "Paper";
  s.version = "1.21.1";
  s.serverJar = (folder / "server.jar").string();
  s.javaPath = (dir / "bin" / "java").string();
  s.maxMemoryMib = 1024;
  return s;
}

void ConsoleFlood(benchmark::State& state) {
  const char* dir_env = std::getenv("OV_BENCH_DIR");
  fs::path dir = dir_env ? dir_env : fs::temp_directory_path() / "ostrivelkane-bench";
  ov::ServerInstance server = flood_server(dir);
  auto saved = ov::change_instances([&](std::vector<ov::ServerInstance>& list) -> ov::Result<> {
    // Replaces the whole list instead of appending, so the flood server is its only entry however
    // often this runs in the same data home.
    list = {server};
    return {};
  });
  if (!saved) return state.SkipWithError(saved.error().c_str());

  size_t seen = 0;
  for (auto _ : state) {
    ov::App app;
    ov::console::start_log_batcher(app);
    std::mutex lock;
    std::condition_variable arrived;
    size_t lines = 0;
    // Subscribed before the server starts, so that no early batch goes uncounted. The handler
    // holds references to lock, arrived and lines, which are destroyed before app; each way out
    // that follows therefore unsubscribes first.
    auto handle = app.events().subscribe([&](std::string_view name, std::string_view payload) {
      if (name != "log:batch") return;
      // One batch carries many lines, so the payload's text is searched for the flood's own words.
      // This is done before taking the lock, which then covers only the addition.
      size_t n = count_of(payload, "Flood line ");
      std::lock_guard held(lock);
      lines += n;
      if (lines >= static_cast<size_t>(kLines)) arrived.notify_all();
    });
    auto started = ov::start_instance(app, ov::Road::Window, "flood");
    if (!started) {
      app.events().unsubscribe(handle);
      return state.SkipWithError(started.error().c_str());
    }
    bool all = false;
    {
      std::unique_lock held(lock);
      // The predicate is checked before sleeping, so a flood that finished before this point is
      // not waited for. After 120 s without the full count, all stays false.
      all = arrived.wait_for(held, 120s, [&] { return lines >= static_cast<size_t>(kLines); });
    }
    // Ending the server is not part of the throughput, so the clock stands still until it is done.
    state.PauseTiming();
    app.events().unsubscribe(handle);
    ov::stop_servers_on_exit(app, 0ms, 10ms);
    state.ResumeTiming();
    seen += lines;
    // The count must match exactly: the wait ends at 200,000 or more, so lines that came twice are
    // caught here, as are lines that never came.
    if (!all || lines != static_cast<size_t>(kLines))
      return state.SkipWithError(("lines lost: saw " + std::to_string(lines)).c_str());
  }
  // The library divides a rate counter by the elapsed time: five runs make 1,000,000 lines, and 4
  // s in all would show as 250,000 a second.
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
  // what each run saw arrive, on average
  state.counters["lines"] = static_cast<double>(seen) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
// Real time is needed because this thread mostly sleeps in wait_for while others work; its CPU
// time would say little.
BENCHMARK(ConsoleFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
