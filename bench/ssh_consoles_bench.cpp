// The consoles of many servers on one loopback host, as the host watcher
// follows them. bench/ssh_consoles.sh starts the sshd and the servers'
// stand-in processes, and measures the host's side through the marks these
// leave in OV_BENCH_MARKS.
//
// SshQuietConsoles: "quiet" once every console shows its log, "quiet-end"
// after the quiet while; it then waits for "measured" before it writes a
// line to every log and times how long the last console took to show it.
// With OV_BENCH_LATER, one more server ("later", in the folder "later") is
// registered, not running: each time the watcher finds it running or no
// longer running, "later.log" gets a line "<unix time in µs> 1" or "... 0";
// after the last line came it marks "lines-done" and goes on until
// "by-hand-done" (the script starts and ends Javas there meanwhile).
//
// SshBusyConsoles: once every console shows its log, "writing" as the
// servers start to log OV_BENCH_RATE lines a second each for
// OV_BENCH_SECS seconds, one write a line, and "written" when they stop;
// then it waits for every last line and says whether each came once, in
// order, and how soon. SshConsoleWriters writes the same lines with no app,
// for the peer to follow.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "bench_host.hpp"
#include "console/batcher.hpp"
#include "console/console_log.hpp"
#include "core/settings_store.hpp"
#include "servers/instance_store.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ConsoleClock = std::chrono::steady_clock;

using ov::bench::ssh_bench_env;

bool console_shows(ov::App& app, const std::string& id, const std::string& line) {
  for (const ov::ServerLogEvent& e : ov::console::get_console_logs(app, id))
    if (e.line == line) return true;
  return false;
}

void mark(const char* marks, const char* name) { std::ofstream(fs::path(marks) / name) << "\n"; }

// The host and its servers, as the script made them; none when not run through it.
struct Bench {
  std::string root, marks;
  int count = 0;
  std::vector<ov::ServerInstance> servers;
};

std::optional<Bench> bench_setup(benchmark::State& state, bool with_host) {
  const char *root = ssh_bench_env("OV_BENCH_ROOT"), *count = ssh_bench_env("OV_BENCH_CONSOLES"),
             *marks = ssh_bench_env("OV_BENCH_MARKS");
  if (!root || !count || !marks) {
    state.SkipWithError("run through bench/ssh_consoles.sh");
    return std::nullopt;
  }
  Bench bench{root, marks, std::atoi(count), {}};
  for (int i = 0; i < bench.count; ++i) {
    ov::ServerInstance s;
    s.id = "quiet-" + std::to_string(i), s.name = s.id, s.remoteHost = "bench";
    s.path = (fs::path(root) / ("srv" + std::to_string(i))).string();
    s.core = "Paper", s.version = "1.21.1";
    bench.servers.push_back(s);
  }
  if (!with_host) return bench;
  if (!ov::bench::register_bench_host(state, "bench/ssh_consoles.sh")) return std::nullopt;
  auto added = ov::change_instances([&](std::vector<ov::ServerInstance>& list) -> ov::Result<> {
    list = bench.servers;
    return {};
  });
  if (!added) {
    state.SkipWithError(added.error().c_str());
    return std::nullopt;
  }
  return bench;
}

// Waits until every console shows the log's first line ("started <id>").
bool consoles_follow(ov::App& app, const Bench& bench) {
  auto until = ConsoleClock::now() + 120s;
  for (const ov::ServerInstance& s : bench.servers)
    while (!console_shows(app, s.id, "started " + s.id)) {
      if (ConsoleClock::now() > until) return false;
      std::this_thread::sleep_for(100ms);
    }
  return true;
}

void SshQuietConsoles(benchmark::State& state) {
  auto bench = bench_setup(state, true);
  const char* quiet = ssh_bench_env("OV_BENCH_QUIET_SECS");
  if (!bench || !quiet) return quiet ? void() : state.SkipWithError("run through bench/ssh_consoles.sh");
  const char* marks = bench->marks.c_str();
  const bool later = ssh_bench_env("OV_BENCH_LATER") != nullptr;
  if (later) {
    ov::ServerInstance s;
    s.id = "later", s.name = s.id, s.remoteHost = "bench";
    s.path = (fs::path(bench->root) / "later").string();
    s.core = "Paper", s.version = "1.21.1";
    auto added = ov::change_instances([&](std::vector<ov::ServerInstance>& list) -> ov::Result<> {
      list.push_back(s);
      return {};
    });
    if (!added) return state.SkipWithError(added.error().c_str());
  }
  for (auto _ : state) {
    ov::App app;
    // when the watcher finds "later" running, or no longer running
    std::jthread later_watch;
    if (later)
      later_watch = std::jthread([&](std::stop_token stop) {
        std::ofstream log(fs::path(marks) / "later.log", std::ios::app);
        bool was = false;
        while (!stop.stop_requested()) {
          bool now = app.remote().running.with([](auto& running) { return running.contains("later"); });
          if (now != was) {
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            log << us.count() << (now ? " 1" : " 0") << std::endl;
            was = now;
          }
          std::this_thread::sleep_for(5ms);
        }
      });
    ov::start_ssh_watcher(app);
    if (!consoles_follow(app, *bench)) return state.SkipWithError("a console never showed its log");
    std::this_thread::sleep_for(2s);
    mark(marks, "quiet");
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(quiet)));
    mark(marks, "quiet-end");
    for (auto waited = 0s; !fs::exists(fs::path(marks) / "measured") && waited < 60s; waited += 1s)
      std::this_thread::sleep_for(1s);
    auto written = ConsoleClock::now();
    for (const ov::ServerInstance& s : bench->servers)
      std::ofstream(fs::path(s.path) / "logs" / "latest.log", std::ios::app) << "after the quiet " << s.id << "\n";
    for (const ov::ServerInstance& s : bench->servers)
      while (!console_shows(app, s.id, "after the quiet " + s.id)) {
        if (ConsoleClock::now() - written > 30s) return state.SkipWithError("a line after the quiet never came");
        std::this_thread::sleep_for(5ms);
      }
    state.counters["last_line_ms"] =
        std::chrono::duration<double, std::milli>(ConsoleClock::now() - written).count();
    if (later) {
      mark(marks, "lines-done");
      for (auto waited = 0s; !fs::exists(fs::path(marks) / "by-hand-done") && waited < 600s; waited += 1s)
        std::this_thread::sleep_for(1s);
    }
    app.remote().stop_and_join();
  }
}
BENCHMARK(SshQuietConsoles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A line of a busy log: which server, its number, and when it was written (steady clock, ns),
// padded to the length of a usual server line.
std::string busy_line(const std::string& id, int number, int64_t at_ns) {
  char text[160];
  int n = std::snprintf(text, sizeof text, "[12:00:00] [Server thread/INFO]: %s line %d at %lld ", id.c_str(), number,
                        static_cast<long long>(at_ns));
  std::string line(text, static_cast<size_t>(n));
  line.resize(std::max<size_t>(line.size(), 119), '.');
  return line + "\n";
}
struct BusyLine {
  std::string id;
  int number = -1;
  int64_t at_ns = 0;
};
std::optional<BusyLine> read_busy_line(std::string_view line) {
  size_t head = line.find("]: "), number = line.find(" line "), at = line.find(" at ");
  if (head == std::string_view::npos || number == std::string_view::npos || at == std::string_view::npos) return {};
  BusyLine busy;
  busy.id = std::string(line.substr(head + 3, number - head - 3));
  std::string_view digits = line.substr(number + 6, at - number - 6), when = line.substr(at + 4);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), busy.number).ec != std::errc()) return {};
  if (std::from_chars(when.data(), when.data() + when.size(), busy.at_ns).ec != std::errc()) return {};
  return busy;
}
int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ConsoleClock::now().time_since_epoch()).count();
}

// Each server's log written as a busy server writes it, a line at a time (as log4j flushes):
// `rate` lines a second into each, by the clock, for `secs` seconds.
void write_logs(const Bench& bench, int rate, int secs) {
  std::vector<std::jthread> writers;
  const int lines = rate * secs;
  const auto start = ConsoleClock::now() + 10ms;
  for (const ov::ServerInstance& s : bench.servers)
    writers.emplace_back([&, id = s.id, log = fs::path(s.path) / "logs" / "latest.log"] {
      int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return;
      for (int k = 0; k < lines; ++k) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(int64_t{1'000'000'000} * k / rate));
        std::string line = busy_line(id, k, steady_ns());
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      }
      ::close(fd);
    });
}

void SshConsoleWriters(benchmark::State& state) {
  auto bench = bench_setup(state, false);
  const char *rate = ssh_bench_env("OV_BENCH_RATE"), *secs = ssh_bench_env("OV_BENCH_SECS");
  if (!bench || !rate || !secs) return rate && secs ? void() : state.SkipWithError("run through bench/ssh_consoles.sh");
  for (auto _ : state) {
    mark(bench->marks.c_str(), "writing");
    write_logs(*bench, std::atoi(rate), std::atoi(secs));
    mark(bench->marks.c_str(), "written");
  }
}
BENCHMARK(SshConsoleWriters)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SshBusyConsoles(benchmark::State& state) {
  auto bench = bench_setup(state, true);
  const char *rate_text = ssh_bench_env("OV_BENCH_RATE"), *secs_text = ssh_bench_env("OV_BENCH_SECS");
  if (!bench || !rate_text || !secs_text)
    return rate_text && secs_text ? void() : state.SkipWithError("run through bench/ssh_consoles.sh");
  const int rate = std::atoi(rate_text), secs = std::atoi(secs_text), lines = rate * secs;
  // a console keeps few lines: its latest are looked at every 10 ms for when they came
  ov::AppSettings settings = ov::load_app_settings().value_or(ov::AppSettings{});
  settings.consoleLineLimit = 200;
  static_cast<void>(ov::save_app_settings(settings));
  for (auto _ : state) {
    // Every line that reaches a console, in the order it came: once each, in order.
    struct Seen {
      int next = 0, missing = 0, doubled = 0;
    };
    std::mutex lock;
    std::map<std::string, Seen> seen;
    ov::App app;
    app.batcher().start([&](std::vector<ov::ServerLogEvent>&& batch) {
      std::lock_guard held(lock);
      for (const ov::ServerLogEvent& e : batch) {
        auto busy = read_busy_line(e.line);
        if (!busy) continue;
        Seen& of = seen[e.serverId];
        if (busy->number < of.next) ++of.doubled;
        else of.missing += busy->number - of.next, of.next = busy->number + 1;
      }
    });
    ov::start_ssh_watcher(app);
    if (!consoles_follow(app, *bench)) return state.SkipWithError("a console never showed its log");
    std::this_thread::sleep_for(2s);
    // How soon each line came: the console's newest lines, every 10 ms.
    std::atomic<bool> looking = true;
    std::map<std::string, int> looked;  // the last number looked at, by console
    int64_t latest_ns = 0, timed = 0, late = 0;
    std::jthread looker([&] {
      while (looking) {
        for (const ov::ServerInstance& s : bench->servers) {
          auto shown = ov::console::get_console_logs(app, s.id);
          int64_t now = steady_ns();
          const int last = looked.contains(s.id) ? looked[s.id] : -1;
          int newest = last;
          for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            auto busy = read_busy_line(it->line);
            if (!busy) continue;
            if (busy->number <= last) break;
            newest = std::max(newest, busy->number);
            latest_ns = std::max(latest_ns, now - busy->at_ns);
            ++timed;
            if (now - busy->at_ns > 250'000'000) ++late;
          }
          looked[s.id] = newest;
        }
        std::this_thread::sleep_for(10ms);
      }
    });
    mark(bench->marks.c_str(), "writing");
    write_logs(*bench, rate, secs);
    mark(bench->marks.c_str(), "written");
    auto until = ConsoleClock::now() + 30s;
    auto all_came = [&] {
      std::lock_guard held(lock);
      return std::ranges::all_of(bench->servers, [&](const ov::ServerInstance& s) { return seen[s.id].next >= lines; });
    };
    while (!all_came() && ConsoleClock::now() < until) std::this_thread::sleep_for(50ms);
    looking = false;
    looker.join();
    app.remote().stop_and_join();
    std::lock_guard held(lock);
    int missing = 0, doubled = 0;
    for (const ov::ServerInstance& s : bench->servers) {
      missing += seen[s.id].missing + std::max(0, lines - seen[s.id].next);
      doubled += seen[s.id].doubled;
    }
    state.counters["lines"] = static_cast<double>(lines) * bench->count;
    state.counters["missing"] = missing;
    state.counters["doubled"] = doubled;
    state.counters["timed"] = static_cast<double>(timed);
    state.counters["late"] = static_cast<double>(late);
    state.counters["latest_ms"] = static_cast<double>(latest_ns) / 1e6;
  }
}
BENCHMARK(SshBusyConsoles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
