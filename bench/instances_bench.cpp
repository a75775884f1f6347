// The server list at a large size: reading and writing instances.json with
// 2,000 servers. bench/instances.sh runs jq over the same file for scale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "json/json.hpp"
#include "records/instance.hpp"

namespace {

constexpr size_t kServers = 2000;

// Makes the same list on every run: the seed is fixed, and the standard fixes mt19937's sequence,
// whereas its distributions may differ between libraries, hence the plain remainders. Each draw
// moves the generator on, so adding, removing or reordering one changes the values after it and
// with them the file being measured.
std::vector<ov::ServerInstance> make_instances(size_t count) {
  static const char* cores[] = {"Paper", "Vanilla", "Fabric", "Forge", "NeoForge", "Purpur", "Folia", "Pumpkin"};
  static const char* versions[] = {"1.21.4", "1.21.1", "1.20.6", "1.20.4", "1.20.1", "1.19.4", "1.18.2", "1.16.5"};
  static const char* names[] = {"야생 서버", "크리에이티브", "Survival SMP", "미니게임", "모드팩 테스트", "로비",
                                "스카이블럭", "친구들과 \"봄\" 시즌"};
  static const char* jvm[] = {"", "-XX:+UseG1GC -XX:MaxGCPauseMillis=200",
                              "-XX:+UseG1GC -XX:+ParallelRefProcEnabled -XX:MaxGCPauseMillis=200 "
                              "-XX:+UnlockExperimentalVMOptions -XX:+DisableExplicitGC -XX:G1NewSizePercent=30",
                              "-Dfile.encoding=UTF-8\t-Duser.timezone=Asia/Seoul"};
  std::mt19937 rng(42);
  // Takes the array by reference, since std::size needs its length and a decayed pointer has none.
  auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
  std::vector<ov::ServerInstance> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    ov::ServerInstance s;
    uint64_t created = 1700000000 + i * 3607;
    // Creation times lie 3,607 s apart, which is 3,607,000 in the id's number, while the random
    // part stays below 1,000; so no two ids can be equal.
    s.id = "srv-" + std::to_string(created * 1000 + rng() % 1000);
    s.name = std::string(pick(names)) + " " + std::to_string(i + 1);
    s.core = pick(cores);
    s.version = pick(versions);
    s.createdAt = created;
    // Shifts by 0 to 3, giving 1024, 2048, 4096 or 8192.
    s.maxMemoryMib = 1024u << (rng() % 4);
    s.minMemoryMib = rng() % 3 == 0 ? 0 : 1024;
    s.jvmArgs = pick(jvm);
    // Runs from 25565 to 25764 and then starts over, so servers 200 places apart share a port.
    s.port = static_cast<uint16_t>(25565 + i % 200);
    s.sortOrder = static_cast<uint32_t>(i);
    s.startWithApp = rng() % 5 == 0;
    s.crashRestart = rng() % 2 == 0;
    s.coreBuild = rng() % 2 ? std::to_string(100 + rng() % 150) : "";
    s.lastRunAt = rng() % 4 ? created + rng() % 900000 : 0;
    // The index, not the generator, decides where a server lives, so the mix is exact: of 2,000
    // servers 200 are on SSH hosts, 200 on the panel and 1,600 local.
    switch (i % 10) {
      case 0:  // on an SSH host
        s.remoteHost = "ssh-" + std::to_string(i % 7);
        s.path = "/home/ubuntu/server/" + std::string(s.core) + "-" + std::to_string(i);
        s.startScript = "start.sh";
        s.linked = true;
        break;
      case 1:  // on a panel
        s.panelHost = "panel-1";
        // For index 1 this gives "10007919". Up to 2,000 servers the number has eight digits, so
        // the cut changes nothing.
        s.panelServer = std::to_string(10000000 + i * 7919).substr(0, 8);
        // Panel servers have indexes 1, 11, 21 and so on, so the two daemons alternate.
        s.panelDaemon = i % 20 == 1 ? "elytra" : "wings";
        s.path = "panel:" + s.panelServer;
        break;
      default:
        s.path = "/home/kim/.local/share/Ostrivelkane/servers/" + s.id;
    }
    // Must follow the switch, as the jar's path is built on s.path. Forge and NeoForge get a
    // launch mode and no jar.
    if (s.core == std::string("Forge") || s.core == std::string("NeoForge")) {
      s.launchMode = "script";
    } else {
      s.serverJar = s.path + "/" + std::string(s.core) + "-" + s.version + ".jar";
    }
    s.javaPath = rng() % 3 ? "java" : "/usr/lib/jvm/java-21-openjdk-amd64/bin/java";
    if (rng() % 8 == 0) s.customCommand = "java -Xmx4G -jar server.jar nogui";
    // Only the SSH case sets a start script, so only those servers carry a hash.
    if (!s.startScript.empty()) s.startScriptHash = "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef";
    out.push_back(std::move(s));
  }
  return out;
}

// The file the benchmarks read, also left for the script's jq run.
const std::string& instances_file() {
  // A static initialiser runs once per process, so the file is made at the first call and all
  // three benchmarks work on the same bytes.
  static const std::string path = [] {
    const char* dir = std::getenv("OV_BENCH_DIR");
    std::filesystem::path folder = dir ? dir : std::filesystem::temp_directory_path() / "ostrivelkane-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "instances.json";
    // The stream is a temporary, destroyed at the end of this statement; the file is therefore
    // flushed and closed before anyone reads it.
    std::ofstream(file, std::ios::binary) << ov::json::to_pretty(make_instances(kServers));
    return file.string();
  }();
  return path;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::filesystem::file_size(path), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void InstancesRead(benchmark::State& state) {
  // Read ahead of the loop, so that parsing alone is timed and not the disk.
  std::string text = read_all(instances_file());
  for (auto _ : state) {
    auto list = ov::json::parse_json<std::vector<ov::ServerInstance>>(text);
    // Checking the length too keeps a list that parsed but lost entries from passing as a fast
    // result.
    if (!list || list->size() != kServers) state.SkipWithError("the list did not read");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(InstancesRead)->Unit(benchmark::kMillisecond);

void InstancesWrite(benchmark::State& state) {
  std::string text = read_all(instances_file());
  auto list = ov::json::parse_json<std::vector<ov::ServerInstance>>(text).value();
  for (auto _ : state) {
    std::string out = ov::json::to_pretty(list);
    benchmark::DoNotOptimize(out);
  }
  // Throughput is given in bytes of the file's text, the same measure as in InstancesRead, so the
  // two rates can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(InstancesWrite)->Unit(benchmark::kMillisecond);

// What `jq .` does: read the file, parse it, write it pretty.
void InstancesFileRoundTrip(benchmark::State& state) {
  const std::string& path = instances_file();
  for (auto _ : state) {
    // Here the file is read inside the loop, unlike in the two benchmarks above, so its cost
    // counts in each iteration.
    auto list = ov::json::parse_json<std::vector<ov::ServerInstance>>(read_all(path));
    std::string out = ov::json::to_pretty(list.value());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(InstancesFileRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
