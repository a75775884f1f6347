#pragma once
// Test peers for server tests: a running fake-java in a folder, and a
// one-connection loopback TCP server that plays a scripted peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/ports.hpp"

namespace ov::test {

inline std::filesystem::path fake_java_path() {
  return std::filesystem::path(OV_BINARY_DIR) / "fake-java";
}

inline std::filesystem::path fake_fixture(std::string_view name) {
  return std::filesystem::path(OV_TEST_FIXTURES) / "fake" / name;
}

// Waits for a file the fake writes and returns its first line.
inline std::optional<std::string> wait_for_file_line(const std::filesystem::path& file,
                                                     std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// fake-java (or any program) started in `folder` with piped standard streams;
// the whole process group is killed when the run is dropped.
class ServerRun {
 public:
  ServerRun(const std::filesystem::path& folder, std::vector<std::string> argv,
            std::vector<std::pair<std::string, std::string>> env = {}) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.cwd = folder;
    request.env = std::move(env);
    auto child = platform::Child::spawn(request);
    if (!child) {
      spawn_error_ = child.error();
      return;
    }
    child_ = std::move(*child);
    out_ = std::thread([this, fd = child_.release_stdout()] { read_lines(fd, out_lines_); });
    err_ = std::thread([this, fd = child_.release_stderr()] { read_lines(fd, err_lines_); });
  }

  // The usual launch: java-like flags, "-jar server.jar nogui".
  static std::vector<std::string> java_argv() {
    return {fake_java_path().string(), "-Xmx1024M", "-Xms1024M", "-jar", "server.jar", "nogui"};
  }

  ~ServerRun() {
    if (child_.pid() > 0) {
      platform::kill_process_group(child_.pid(), SIGKILL);
      child_.wait();
    }
    if (out_.joinable()) out_.join();
    if (err_.joinable()) err_.join();
  }

  const std::string& spawn_error() const { return spawn_error_; }
  pid_t pid() const { return child_.pid(); }
  bool send(std::string_view bytes) { return child_.write_stdin(bytes).has_value(); }

  // True once a standard-output line containing `text` was printed.
  bool wait_for_line(std::string_view text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& l : out_lines_)
        if (l.find(text) != std::string::npos) return true;
      return false;
    });
  }

  std::vector<std::string> out_lines() {
    std::lock_guard lock(lock_);
    return out_lines_;
  }
  std::vector<std::string> err_lines() {
    std::lock_guard lock(lock_);
    return err_lines_;
  }

  // The exit status, once the process ended within `limit`; output drained.
  std::optional<platform::ExitStatus> wait_exit(
      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto status = child_.try_wait()) {
        // The readers may still hold its last lines; a grandchild can keep the
        // pipes open, so the wait for them is short.
        wait_output_closed(std::chrono::seconds(1));
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // Waits until both output streams are closed.
  bool wait_output_closed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return closed_ == 2; });
  }

 private:
  void read_lines(int fd, std::vector<std::string>& into) {
    std::string pending;
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t start = 0, nl;
      std::lock_guard lock(lock_);
      while ((nl = pending.find('\n', start)) != std::string::npos) {
        into.push_back(pending.substr(start, nl - start));
        start = nl + 1;
      }
      pending.erase(0, start);
      changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(lock_);
    if (!pending.empty()) into.push_back(pending);
    ++closed_;
    changed_.notify_all();
  }

  platform::Child child_;
  std::string spawn_error_;
  std::thread out_, err_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> out_lines_, err_lines_;
  int closed_ = 0;
};

// Listens on a free loopback port and hands the first connection to `peer`.
class LoopbackServer {
 public:
  // backlog 0 and no accept: connection attempts beyond the first hang, which
  // stands in for a host that never answers.
  explicit LoopbackServer(std::function<void(int fd)> peer, bool accept = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, accept ? 4 : 0);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    if (!accept) {
      // The one queued connection fills the backlog; later SYNs are dropped.
      filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (accept) {
      thread_ = std::thread([this, peer = std::move(peer)] {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        peer(c);
        ::close(c);
      });
    }
  }
  ~LoopbackServer() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (filler_ >= 0) ::close(filler_);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

  // Helpers for peers.
  static std::string read_some(int fd, size_t at_least) {
    std::string got;
    char buf[4096];
    while (got.size() < at_least) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  static void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace ov::test
