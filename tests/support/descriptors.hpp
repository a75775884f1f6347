#pragma once
// Whether the connections this process holds would stay out of a program
// it starts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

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

}  // namespace ov::test
