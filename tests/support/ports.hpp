#pragma once
// Ports for the programs and peers a test starts. Every outgoing connection
// on this machine takes its own local port from the kernel's ephemeral range
// (and so does a port-0 listener), so a port picked there can be gone before
// the program binds it. These come from below or above that range instead,
// at random, each checked by a bind, and each claimed in a folder that every
// test process of the machine shares (the front end's end-to-end support
// claims the same way), so two live tests are never handed one port.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

// The claims: one file per port, holding the claimant's pid. A claim whose
// process is gone is free again.
inline constexpr const char* kPortClaims = "/tmp/ostrivelkane-test-ports";

// The ports a test may be handed: 10000-65535 outside the ephemeral range,
// and outside 25500-25699, where Minecraft servers and this app listen by
// default.
inline std::vector<std::pair<uint16_t, uint16_t>> test_port_ranges(
    std::pair<uint32_t, uint32_t> ephemeral) {
  std::vector<std::pair<uint32_t, uint32_t>> spans = {{10000, 25499}, {25700, 65535}};
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (auto [from, to] : spans) {
    if (ephemeral.first <= from && ephemeral.second >= to) continue;
    if (ephemeral.second < from || ephemeral.first > to) {
      out.emplace_back(from, to);
      continue;
    }
    if (ephemeral.first > from) out.emplace_back(from, ephemeral.first - 1);
    if (ephemeral.second < to) out.emplace_back(ephemeral.second + 1, to);
  }
  return out;
}

// The kernel's range, as /proc/sys/net/ipv4/ip_local_port_range names it.
inline std::pair<uint32_t, uint32_t> ephemeral_port_range() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  uint32_t low = 0, high = 0;
  if (in >> low >> high && low > 0 && low <= high) return {low, high};
  return {32768, 60999};  // the kernel's default
}

// Set in a test run again inside a pid namespace of its own to the number,
// outside, of the process that ran it: numbers in there mean nothing out
// here, nor those out here in there.
inline constexpr const char* kPortClaimant = "OV_TEST_PORT_CLAIMANT";

// The process this one's claims name.
inline pid_t claim_owner() {
  if (const char* outside = std::getenv(kPortClaimant)) return static_cast<pid_t>(std::atol(outside));
  return ::getpid();
}

inline bool pid_alive(pid_t pid) {
  // another namespace's number cannot be looked at from here: taken
  if (std::getenv(kPortClaimant)) return true;
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

namespace ports_detail {

struct Claims {
  std::mutex lock;
  std::vector<uint16_t> held;
  std::mt19937 random{std::random_device{}()};
  // A forked child that ends leaves its parent's claims alone.
  ~Claims() {
    for (uint16_t port : held) {
      std::string path = std::string(kPortClaims) + "/" + std::to_string(port);
      std::ifstream in(path);
      long pid = 0;
      if (in >> pid && pid == claim_owner()) ::unlink(path.c_str());
    }
  }
};
inline Claims& claims() {
  static Claims c;
  return c;
}

// Writes a claim of `port` for `owner`, unless a live process holds one.
inline bool claim(uint16_t port, pid_t owner) {
  ::mkdir(kPortClaims, 01777);
  ::chmod(kPortClaims, 01777);
  std::string path = std::string(kPortClaims) + "/" + std::to_string(port);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::string text = std::to_string(owner) + "\n";
      bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      return whole;
    }
    if (errno != EEXIST) return false;
    std::ifstream in(path);
    long pid = 0;
    // a claim being written has no pid yet: taken
    if (!(in >> pid) || pid_alive(static_cast<pid_t>(pid))) return false;
    ::unlink(path.c_str());
  }
  return false;
}

inline bool binds(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);  // taken on any address is taken
  a.sin_port = htons(port);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return free;
}

}  // namespace ports_detail

// A port nothing listens on now, claimed for `owner` (this process unless
// told; the claim ends with that process). 0 when none is found.
inline uint16_t closed_port_for(pid_t owner) {
  auto ranges = test_port_ranges(ephemeral_port_range());
  if (ranges.empty()) return 0;
  uint32_t count = 0;
  for (auto [from, to] : ranges) count += to - from + 1u;
  auto& c = ports_detail::claims();
  std::lock_guard hold(c.lock);
  std::uniform_int_distribution<uint32_t> pick(0, count - 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint32_t at = pick(c.random);
    uint16_t port = 0;
    for (auto [from, to] : ranges) {
      if (at <= static_cast<uint32_t>(to - from)) {
        port = static_cast<uint16_t>(from + at);
        break;
      }
      at -= to - from + 1u;
    }
    if (!ports_detail::claim(port, owner)) continue;
    if (!ports_detail::binds(port)) {
      ::unlink((std::string(kPortClaims) + "/" + std::to_string(port)).c_str());
      continue;
    }
    if (owner == claim_owner()) c.held.push_back(port);
    return port;
  }
  return 0;
}

inline uint16_t closed_port() { return closed_port_for(claim_owner()); }

}  // namespace ov::test
