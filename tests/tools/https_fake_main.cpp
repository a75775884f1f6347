// The loopback HTTPS fake as a program, for benchmarks against other
// clients. Writes the test authority to the file named by the argument,
// prints "<https port> <http port>", and serves until SIGTERM or SIGINT.
//   /bytes?n=COUNT   COUNT bytes of a fixed pattern, with Content-Length
//   PATH=FILE        (further arguments) the file's bytes at PATH, streamed
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/https_fake.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ov-https-fake CA-FILE [PATH=FILE ...]\n");
    return 2;
  }
  // Blocked before the server's threads start, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  ov::test::HttpsFake fake;
  fake.route("/bytes", [](ov::test::Exchange& ex) {
    const std::string& query = ex.request().query;
    unsigned long long count = query.starts_with("n=") ? std::stoull(query.substr(2)) : 0;
    static const std::string pattern = [] {
      std::string bytes(1 << 20, '\0');
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
      return bytes;
    }();
    if (!ex.send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(count) + "\r\n\r\n"))
      return;
    while (count > 0) {
      size_t piece = count < pattern.size() ? static_cast<size_t>(count) : pattern.size();
      if (!ex.send(std::string_view(pattern.data(), piece))) return;
      count -= piece;
    }
  });
  for (int i = 2; i < argc; ++i) {
    std::string spec = argv[i];
    size_t eq = spec.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "not PATH=FILE: %s\n", argv[i]);
      return 2;
    }
    std::string file = spec.substr(eq + 1);
    fake.route(spec.substr(0, eq), [file](ov::test::Exchange& ex) {
      std::ifstream in(file, std::ios::binary | std::ios::ate);
      if (!in) return ex.respond(404, "");
      auto size = static_cast<unsigned long long>(in.tellg());
      in.seekg(0);
      if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")) return;
      std::string piece(1 << 20, '\0');
      while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        if (!ex.send(std::string_view(piece.data(), static_cast<size_t>(in.gcount())))) return;
    });
  }
  std::ofstream(argv[1], std::ios::binary) << ov::test::test_pki().ca_pem;
  std::printf("%u %u\n", fake.tls_port(), fake.plain_port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  fake.stop();
  return 0;
}
