// The loopback HTTPS fake as a program, for benchmarks against other
// clients. Writes the test authority to the file named by the argument,
// prints "<https port> <http port>", and serves until SIGTERM or SIGINT.
//   /bytes?n=COUNT   COUNT bytes of a fixed pattern, with Content-Length
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/https_fake.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ov-https-fake CA-FILE\n");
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
  std::ofstream(argv[1], std::ios::binary) << ov::test::test_pki().ca_pem;
  std::printf("%u %u\n", fake.tls_port(), fake.plain_port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  fake.stop();
  return 0;
}
