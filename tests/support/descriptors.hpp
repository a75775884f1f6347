#pragma once
// Whether the connections this process holds would stay out of a program
// it starts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::test {

// Whether every socket of this process connected to `port` is
// close-on-exec; false when there is none.
inline bool connections_close_on_exec(uint16_t port) {
  int found = 0;
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != port)
      continue;
    ++found;
    if (!(::fcntl(fd, F_GETFD) & FD_CLOEXEC)) return false;
  }
  return found > 0;
}

// The command line that starts a program as a desktop session does: a soft
// limit of 1,024 descriptors under this process's hard one, or `hard`.
inline std::vector<std::string> desktop_descriptor_limit(std::optional<uint64_t> hard = {}) {
  std::string high;
  if (hard) high = std::to_string(*hard);
  else {
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    high = own.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(own.rlim_max);
  }
  return {"prlimit", "--nofile=1024:" + high};
}

}  // namespace ov::test
