#pragma once
// The MCP endpoint: HTTP/1.1 POST to /mcp on 127.0.0.1, one request per
// connection, at most 8 requests at work at once. It starts with the first
// Claude session of a run and runs until the application ends.
//
// Any local program can connect, so a connection earns its place by its
// request: until its head has passed every check and its body is whole it
// waits in a small room that one thread watches, with short deadlines, and
// past the room's bound the one that has sent nothing for longest gives
// way. Refusals are answered from the room. Idle connections and bodies
// that stop coming, however many, never hold the places of the agents'
// calls; a whole request waits there for a place in turn rather than being
// turned away, and one server's token never holds all the places.
//
// Every server whose session started gets a token of its own; a connection
// is locked to its token's server, and a `server=` that names another server
// is refused like a wrong token.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "core/result.hpp"
#include "state/agent_endpoint.hpp"

namespace ov {
class App;
class Registry;
namespace platform {
class TcpStream;
}
}  // namespace ov

namespace ov::mcp {

inline constexpr uint64_t kMcpBodyLimit = 16ull * 1024 * 1024;

struct McpOptions {
  uint16_t port = kMcpPort;              // 0: any free port (tests)
  const Registry* registry = nullptr;    // nullptr: the program's command table
  uint32_t max_connections = 8;          // requests at work, each with a valid token
  // One server's token holds at most this many of them, so that one agent's
  // slow calls never keep another server's agent out.
  uint32_t per_server = 6;
  // Connections in the room: their request not whole yet, or waiting for
  // a place; and the bytes of their bodies, all together.
  uint32_t waiting = 64;
  uint64_t waiting_bytes = 2 * kMcpBodyLimit;
  std::chrono::milliseconds read_timeout = std::chrono::seconds(15);  // each byte of a body, from the last
  std::chrono::milliseconds head_deadline = std::chrono::seconds(5);  // the whole head, from the connection on
  // A whole request that finds no place within this is answered busy.
  std::chrono::milliseconds place_wait = std::chrono::seconds(60);
  uint32_t line_bytes = 8 * 1024;   // one line of the head
  uint32_t header_lines = 100;
};

// Whether an Origin may call: http or https on 127.0.0.1 or localhost, with
// any port.
bool is_local_origin(std::string_view origin);

class McpEndpoint final : public AgentEndpoint {
 public:
  McpEndpoint();
  // Stops it.
  ~McpEndpoint() override;
  McpEndpoint(const McpEndpoint&) = delete;
  McpEndpoint& operator=(const McpEndpoint&) = delete;

  // Before the first start.
  void configure(McpOptions options);

  Result<std::string> start(App& app) override;
  std::string token_for(std::string_view server_id) override;
  // The server a presented token belongs to; every stored token is compared
  // in constant time.
  std::optional<std::string> server_of(std::string_view presented) const;

  // The bound port, once running.
  std::optional<uint16_t> port() const;
  // Requests at work, in their places.
  uint32_t connections() const { return live_->connections.load(); }
  // Connections in the room: their request not whole yet, or waiting for a place.
  uint32_t waiting() const { return live_->waiting.load(); }
  // The bytes of their bodies.
  uint64_t waiting_bytes() const { return live_->bytes.load(); }

  // Stops the listener and waits for the connections being served; for the
  // end of the run (a later call does nothing).
  void stop();

  struct Live {
    std::atomic<uint32_t> connections{0};
    std::atomic<uint32_t> waiting{0};
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    std::condition_variable ended;
    std::set<platform::TcpStream*> streams;  // being served, under `lock`
    std::map<std::string, uint32_t> by_server;  // places at work, under `lock`
  };

 private:
  McpOptions options_;
  mutable std::mutex tokens_lock_;               // "mcp": token -> server
  std::map<std::string, std::string> tokens_;
  mutable std::mutex lock_;                      // "mcp": the listener and the last bind error
  std::optional<uint16_t> port_;
  std::optional<std::string> last_error_;
  struct Listening;
  std::shared_ptr<Listening> listening_;
  std::jthread accept_thread_;  // the room's
  std::shared_ptr<Live> live_ = std::make_shared<Live>();
};

// The endpoint of the application, started on first use.
Result<std::string> start_mcp_listener(App& app);

}  // namespace ov::mcp
