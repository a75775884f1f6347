#pragma once
// The scripted SSH peers of ssh_peer.py (password logins, a command that ends
// without an exit status, a handshake that stalls) and a listener that never
// says a word.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/program.hpp"
#include "tools/fake_server_process.hpp"

namespace ov::test {

class SshPeer {
 public:
  explicit SshPeer(std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-W", "ignore",
                                     std::string(OV_SOURCE_DIR) + "/tests/ssh/ssh_peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto peer = start_peer(argv);
    if (!peer.child) return;
    child_ = std::move(peer.child);
    std::istringstream words(peer.first_line);
    words >> port_ >> fingerprint_;
    EXPECT_NE(port_, 0) << "the peer did not start";
  }
  ~SshPeer() {
    if (!child_) return;
    child_->kill_tree();
    child_->wait();
  }
  uint16_t port() const { return port_; }
  const std::string& fingerprint() const { return fingerprint_; }

 private:
  std::optional<platform::Child> child_;
  uint16_t port_ = 0;
  std::string fingerprint_;
};

// Accepts TCP connections (the kernel does) and never sends anything.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace ov::test
