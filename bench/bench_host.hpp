#pragma once
// The loopback host of the SSH benchmarks, as their scripts (bench/ssh_*.sh)
// started it and named it in the environment: OV_BENCH_SSH_PORT, _KEY, _FP,
// _USER and OV_BENCH_ROOT.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ssh/host_store.hpp"

namespace ov::bench {

// A variable of the environment; null when unset or empty.
inline const char* ssh_bench_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Registers the host as "bench"; false (the benchmark skipped with why) when
// the script did not name it.
inline bool register_bench_host(benchmark::State& state, const char* script) {
  const char *port = ssh_bench_env("OV_BENCH_SSH_PORT"), *key = ssh_bench_env("OV_BENCH_SSH_KEY"),
             *fingerprint = ssh_bench_env("OV_BENCH_SSH_FP"), *user = ssh_bench_env("OV_BENCH_SSH_USER"),
             *root = ssh_bench_env("OV_BENCH_ROOT");
  if (!port || !key || !fingerprint || !user || !root) {
    state.SkipWithError((std::string("run through ") + script).c_str());
    return false;
  }
  SshHost host{.id = "bench", .name = "bench", .address = "127.0.0.1",
               .port = static_cast<uint16_t>(std::atoi(port)), .username = user, .auth = "key",
               .keyPath = key, .fingerprint = fingerprint};
  host.root = root;
  if (auto saved = save_ssh_host(host, std::nullopt); !saved) {
    state.SkipWithError(saved.error().c_str());
    return false;
  }
  return true;
}

}  // namespace ov::bench
