// A backup of a server folder made on a loopback host, and a server of this
// computer copied onto it, each run once. bench/ssh_host.sh starts the sshd,
// makes the folder and times `ssh host tar -czf` and `scp -r` alike.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>

#include "bench_host.hpp"
#include "servers/instance_store.hpp"
#include "ssh/host_store.hpp"
#include "ssh/archives.hpp"
#include "transfer/ssh_server_upload.hpp"
#include "state/app.hpp"

namespace {

using ov::bench::register_bench_host;
using ov::bench::ssh_bench_env;

void peak_rss(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void SshHostBackup(benchmark::State& state) {
  const char* folder = ssh_bench_env("OV_BENCH_FOLDER");
  if (!register_bench_host(state, "bench/ssh_host.sh") || !folder) return;
  for (auto _ : state) {
    auto made = ov::ssh_create_backup("bench", folder, "manual");
    if (!made) return state.SkipWithError(made.error().c_str());
  }
  peak_rss(state);
}
BENCHMARK(SshHostBackup)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SshHostUpload(benchmark::State& state) {
  const char* folder = ssh_bench_env("OV_BENCH_FOLDER");
  if (!register_bench_host(state, "bench/ssh_host.sh") || !folder) return;
  ov::ServerInstance server;
  server.id = "local-bench", server.name = "Bench Upload", server.path = folder;
  auto added = ov::change_instances([&](std::vector<ov::ServerInstance>& list) -> ov::Result<> {
    list.push_back(server);
    return {};
  });
  if (!added) return state.SkipWithError(added.error().c_str());
  ov::App app;
  for (auto _ : state) {
    auto copied = ov::upload_instance_to_host(app, server.id, "bench");
    if (!copied) return state.SkipWithError(copied.error().c_str());
  }
  peak_rss(state);
}
BENCHMARK(SshHostUpload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
