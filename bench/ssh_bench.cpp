// 64 MiB up and down over SFTP to a loopback sshd, each run once.
// bench/ssh_transfer.sh starts the sshd, points these at it through the
// environment, and times scp of the same file alike. bench/ssh_backup.sh
// does the same for a backup of a server folder on the host and for copying
// a server of this computer onto the host.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "backups/ssh_backup.hpp"
#include "files/archives.hpp"
#include "servers/instance_store.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sftp.hpp"
#include "transfer/ssh_server_upload.hpp"
#include "state/app.hpp"

namespace {

const char* bench_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Registers the loopback host and connects (outside the timed part).
std::shared_ptr<ov::SshConnection> bench_connection(benchmark::State& state) {
  const char *port = bench_env("OV_BENCH_SSH_PORT"), *key = bench_env("OV_BENCH_SSH_KEY"),
             *fingerprint = bench_env("OV_BENCH_SSH_FP"), *user = bench_env("OV_BENCH_SSH_USER");
  if (!port || !key || !fingerprint || !user) {
    state.SkipWithError("run through bench/ssh_transfer.sh");
    return nullptr;
  }
  ov::SshHost host{.id = "bench", .name = "bench", .address = "127.0.0.1",
                   .port = static_cast<uint16_t>(std::atoi(port)), .username = user, .auth = "key",
                   .keyPath = key, .fingerprint = fingerprint};
  if (const char* root = bench_env("OV_BENCH_ROOT")) host.root = root;
  if (auto saved = ov::save_ssh_host(host, std::nullopt); !saved) {
    state.SkipWithError(saved.error().c_str());
    return nullptr;
  }
  auto conn = ov::ssh_connect("bench");
  if (!conn) {
    state.SkipWithError(conn.error().c_str());
    return nullptr;
  }
  return *conn;
}

constexpr size_t kBenchChunk = 1024 * 1024;

void SftpUpload(benchmark::State& state) {
  auto conn = bench_connection(state);
  const char *local = bench_env("OV_BENCH_FILE"), *remote = bench_env("OV_BENCH_REMOTE");
  if (!conn || !local || !remote) return;
  uint64_t bytes = 0;
  for (auto _ : state) {
    auto sftp = ov::ssh_open_sftp(*conn);
    if (!sftp) return state.SkipWithError(sftp.error().c_str());
    auto file = (*sftp)->open_write(remote);
    if (!file) return state.SkipWithError(file.error().c_str());
    std::ifstream in(local, std::ios::binary);
    std::vector<char> buffer(kBenchChunk);
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
      auto written = file->send({buffer.data(), static_cast<size_t>(in.gcount())});
      if (!written) return state.SkipWithError(written.error().c_str());
      bytes += in.gcount();
    }
    if (auto closed = file->close(); !closed) return state.SkipWithError(closed.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(SftpUpload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SftpDownload(benchmark::State& state) {
  auto conn = bench_connection(state);
  const char *remote = bench_env("OV_BENCH_REMOTE"), *back = bench_env("OV_BENCH_BACK");
  if (!conn || !remote || !back) return;
  uint64_t bytes = 0;
  for (auto _ : state) {
    auto sftp = ov::ssh_open_sftp(*conn);
    if (!sftp) return state.SkipWithError(sftp.error().c_str());
    auto file = (*sftp)->open_read(remote);
    if (!file) return state.SkipWithError(file.error().c_str());
    std::ofstream out(back, std::ios::binary | std::ios::trunc);
    auto read = file->read_to_end([&](std::string_view data) -> ov::Result<> {
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
      bytes += data.size();
      return {};
    });
    if (!read) return state.SkipWithError(read.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(SftpDownload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The server folder OV_BENCH_FOLDER, registered as a server of the host.
void SshBackup(benchmark::State& state) {
  auto conn = bench_connection(state);
  const char* folder = bench_env("OV_BENCH_FOLDER");
  if (!conn || !folder) return;
  ov::ServerInstance server;
  server.id = "bench-remote", server.name = "bench", server.path = folder, server.remoteHost = "bench";
  ov::App app;
  for (auto _ : state) {
    auto made = ov::create_ssh_backup(app, server, "bench");
    if (!made) return state.SkipWithError(made.error().c_str());
  }
}
BENCHMARK(SshBackup)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The local server folder OV_BENCH_LOCAL_SERVER copied onto the host.
void UploadInstanceToHost(benchmark::State& state) {
  auto conn = bench_connection(state);
  const char* folder = bench_env("OV_BENCH_LOCAL_SERVER");
  if (!conn || !folder) return;
  ov::ServerInstance server;
  server.id = "bench-local", server.name = "bench-local", server.path = folder;
  if (auto saved = ov::save_instances({server}); !saved) return state.SkipWithError(saved.error().c_str());
  ov::App app;
  // the process's own peak before the copy, so that what the copy adds shows
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    auto copied = ov::upload_instance_to_host(app, "bench-local", "bench");
    if (!copied) return state.SkipWithError(copied.error().c_str());
  }
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  state.counters["rss_before_kib"] = static_cast<double>(before.ru_maxrss);
  state.counters["rss_peak_kib"] = static_cast<double>(after.ru_maxrss);
}
BENCHMARK(UploadInstanceToHost)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The top-level items of OV_BENCH_ZIP_FOLDER, a server of the host, zipped
// with zip_server_paths; bench/ssh_zip.sh times `zip -qr -6` over ssh alike.
void SshZipPaths(benchmark::State& state) {
  auto conn = bench_connection(state);
  const char* folder = bench_env("OV_BENCH_ZIP_FOLDER");
  const char* items = bench_env("OV_BENCH_ZIP_ITEMS");
  if (!conn || !folder || !items) return;
  ov::ServerInstance server;
  server.id = "bench-zip", server.name = "bench-zip", server.path = folder, server.remoteHost = "bench";
  if (auto saved = ov::save_instances({server}); !saved) return state.SkipWithError(saved.error().c_str());
  std::vector<std::string> paths;
  for (std::string_view rest = items; !rest.empty();) {
    size_t comma = rest.find(',');
    paths.emplace_back(rest.substr(0, comma));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  ov::App app;
  for (auto _ : state) {
    auto made = ov::files::zip_server_paths(app, "bench-zip", paths, "bench");
    if (!made) return state.SkipWithError(made.error().c_str());
  }
}
BENCHMARK(SshZipPaths)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// OV_BENCH_COMMANDS short commands one after another on one pooled
// connection: as every call runs them (the host's sh on its input, after the
// login said it is ready), and as ssh_exec runs them (the text to the login
// shell, nothing more), so that the round trip the ready mark costs shows.
// bench/ssh_commands.sh times OpenSSH's client on a shared connection alike.
template <class Run>
void run_commands(benchmark::State& state, Run run) {
  auto conn = bench_connection(state);
  const char* count = bench_env("OV_BENCH_COMMANDS");
  if (!conn || !count) return;
  int commands = std::atoi(count);
  for (auto _ : state) {
    for (int i = 0; i < commands; ++i) {
      auto out = run(*conn, "echo " + std::to_string(i));
      if (!out) return state.SkipWithError(out.error().c_str());
      if (out->out != std::to_string(i) + "\n") return state.SkipWithError(("wrong output: " + out->out).c_str());
    }
  }
}

void SshRunCommands(benchmark::State& state) {
  run_commands(state, [](ov::SshConnection& conn, const std::string& command) { return ov::ssh_run(conn, command); });
}
BENCHMARK(SshRunCommands)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SshExecCommands(benchmark::State& state) {
  run_commands(state, [](ov::SshConnection& conn, const std::string& command) {
    return ov::ssh_exec(conn, command, ov::kSshRunSecs);
  });
}
BENCHMARK(SshExecCommands)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
