// Prints a port for a shell script's peer, taken as the tests take theirs
// and claimed for the process named on the command line (the script's own
// shell: this program ends at once).
#include <cstdio>
#include <cstdlib>

#include "support/ports.hpp"

int main(int argc, char** argv) {
  long owner = argc > 1 ? std::strtol(argv[1], nullptr, 10) : static_cast<long>(::getppid());
  if (owner <= 0) {
    std::fprintf(stderr, "usage: ostrivelkane-test-port [PID]\n");
    return 2;
  }
  uint16_t port = ov::test::closed_port_for(static_cast<pid_t>(owner));
  if (port == 0) {
    std::fprintf(stderr, "no free port outside the ephemeral range\n");
    return 1;
  }
  std::printf("%u\n", port);
  return 0;
}
