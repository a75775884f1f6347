#pragma once
// The window's commands on an SSH host: the host key before registering, the
// servers location on the host, and the connection test.
#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "records/hosts.hpp"

namespace ov {

// Connects without logging in (no user name or password goes out) and
// reports the host key; `changed` when a registered host at the same address
// and port has another confirmed fingerprint.
Result<HostKey> probe_ssh_host(std::string address, uint16_t port);

// The host's servers location: the stored `root` (trimmed, trailing "/"
// removed), or "$HOME/drovank" made on the host and stored as the root.
Result<std::string> make_remote_root_folder(std::string_view host_id);
Result<std::string> ensure_ssh_root(std::string host_id);

// Looks the host over, reading only: system, Java, screen and tmux, and the
// Java processes that look like Minecraft servers with their folders.
Result<BoxInfo> test_ssh_host(std::string id);

}  // namespace ov
