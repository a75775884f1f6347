// The fetch of cloudflared from a pinned release: metadata, a streamed body
// hashed on the way, the ELF and size checks, the rename and the digest
// record. bench/cloudflared_download.sh points it at the loopback fake.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/http_client.hpp"
#include "tunnels/quick_tunnel.hpp"

namespace {

void FetchCloudflared(benchmark::State& state) {
  const char* ca = std::getenv("OV_BENCH_CA");
  const char* port = std::getenv("OV_BENCH_PORT");
  if (!ca || !port) {
    state.SkipWithError("run through bench/cloudflared_download.sh");
    return;
  }
  std::ifstream ca_file(ca);
  std::stringstream pem;
  pem << ca_file.rdbuf();
  ov::http::testing::set_routing(ov::http::testing::Routing{{":443:127.0.0.1:" + std::string(port)}, pem.str()});
  for (auto _ : state) {
    auto program = ov::tunnel::ensure_cloudflared();
    if (!program) state.SkipWithError(program.error().c_str());
  }
}
BENCHMARK(FetchCloudflared)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
