// One large download through the HTTP client and the digests of one large
// file, each run once. bench/downloads.sh starts the loopback fake, points
// these at it through the environment, and times curl and sha*sum alike.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/http_client.hpp"

namespace {

// An empty variable counts as unset, so the benchmarks skip themselves instead of working on an
// empty path.
const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

void DownloadFile(benchmark::State& state) {
  const char *ca = env("OV_BENCH_CA"), *port = env("OV_BENCH_PORT"), *url = env("OV_BENCH_URL"),
             *out = env("OV_BENCH_OUT");
  if (!ca || !port || !url || !out) {
    state.SkipWithError("run through bench/downloads.sh");
    return;
  }
  std::ifstream ca_file(ca);
  std::stringstream pem;
  pem << ca_file.rdbuf();
  ov::http::testing::set_routing(
      ov::http::testing::Routing{{":443:127.0.0.1:" + std::string(port)}, pem.str()});
  auto client = ov::http::http_client().value();
  uint64_t bytes = 0;
  for (auto _ : state) {
    // The callback's figure is taken as a running total, so it replaces the last one instead of
    // being added to it.
    auto done = ov::download_file(client, url, out, [&](uint64_t received, std::optional<uint64_t>) {
      bytes = received;
    });
    if (!done) state.SkipWithError(done.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(DownloadFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One body serves both digests; the captures below bind the kind and appear as Digest/Sha256 and
// Digest/Sha512.
void Digest(benchmark::State& state, ov::DigestKind kind) {
  const char* file = env("OV_BENCH_FILE");
  if (!file) {
    state.SkipWithError("run through bench/downloads.sh");
    return;
  }
  for (auto _ : state) {
    auto digest = ov::file_digest(file, kind);
    if (!digest) state.SkipWithError(digest.error().c_str());
    benchmark::DoNotOptimize(digest);
  }
  // The file's size stands for all bytes processed only because each digest runs for a single
  // iteration; with more it would have to be multiplied.
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK_CAPTURE(Digest, Sha256, ov::DigestKind::Sha256)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Digest, Sha512, ov::DigestKind::Sha512)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
