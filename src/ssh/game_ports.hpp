#pragma once
// The game port of each server on an SSH host, as a local server's is
// known: the port its host's server.properties names, and the one a running
// server took. The host watcher keeps them (look_at_ports, after its
// listing of the host): it reads the file again only when its size or time
// changed, and looks at them only while a list shows the server, or when it
// finds the server's process anew (its port is the file's then).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/instance.hpp"
#include "ssh/state.hpp"

namespace ov {

// What a list shows of an SSH server's port: the one it listens on while it
// runs (else the file's), and the file's where that differs.
struct RemotePortView {
  uint16_t port = 0;
  std::optional<uint16_t> next;
};

// The ports known of `server`, whose process runs or not, with the stored
// `port` where no file was read; marks the server as looked at, so that the
// watcher follows its file.
RemotePortView remote_port_view(RemoteState& state, const ServerInstance& server, bool running);

// The port a running server listens on, as far as it is known: the port its
// file named when the watcher found its process; the file's, else the stored
// one.
uint16_t remote_running_port(RemoteState& state, const ServerInstance& server);

// The watcher's part, for one host after a listing that answered: `servers`
// are its (id, folder) pairs, `found` the runs the listing found.
void look_at_ports(RemoteState& state, const std::string& host,
                   const std::vector<std::pair<std::string, std::string>>& servers,
                   const std::map<std::string, RemoteRun, std::less<>>& found);

}  // namespace ov
