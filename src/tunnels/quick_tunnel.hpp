#pragma once
// The quick tunnel: cloudflared, run as a child, gives the web panel a public
// https address under the quick-tunnel domain and forwards it to the local
// web server until it is ended.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/process.hpp"
#include "tunnels/release_file.hpp"

namespace ov {
class App;
}

namespace ov::tunnel {

inline constexpr ReleaseFile kCloudflared{"cloudflare/cloudflared", "2024.12.2", "cloudflared-linux-amd64"};
inline constexpr std::string_view kQuickTunnelDomain = "trycloudflare.com";

struct Tunnel {
  platform::Child process;
  std::string url;  // without a trailing "/"
};

// The running tunnel, if any. Starts are serialised among themselves; a stop
// during a start makes that start end its cloudflared instead of storing it.
class TunnelSlot {
 public:
  TunnelSlot() = default;
  ~TunnelSlot();  // ends a tunnel still running
  TunnelSlot(const TunnelSlot&) = delete;
  TunnelSlot& operator=(const TunnelSlot&) = delete;

  std::mutex lock;
  std::optional<Tunnel> tunnel;
  uint64_t stops = 0;  // raised by every stop, under `lock`
  std::mutex starting;
};

// tunnel/cloudflared in the app data folder, fetched when missing or changed.
Result<std::filesystem::path> ensure_cloudflared();

// The public address of a new tunnel to the web server's tunnel listener on
// `port` (loopback), or of the one that runs already. Waits up to 30 seconds
// for the address.
Result<std::string> start(App& app, uint16_t port);

// Ends the tunnel and everything cloudflared started; nothing when none runs.
void stop(App& app);

// The address of the running tunnel; a tunnel whose cloudflared has ended is
// collected and cleared, and gives none.
std::optional<std::string> running_address(App& app);

// The quick-tunnel address in one line of cloudflared's output.
std::optional<std::string> find_tunnel_address(std::string_view line);

}  // namespace ov::tunnel
