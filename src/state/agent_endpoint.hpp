#pragma once
// The MCP endpoint as the Claude sessions reach it: the road itself lives on
// top (mcp/mcp_endpoint.hpp), and a session only starts it and asks for its
// server's token.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

class App;

// The endpoint's port on 127.0.0.1, which no tunnel may open.
inline constexpr uint16_t kMcpPort = 25570;

class AgentEndpoint {
 public:
  virtual ~AgentEndpoint() = default;
  // The endpoint URL, "http://127.0.0.1:<port>/mcp"; binds on first use. A
  // failed bind is tried again by the next call.
  virtual Result<std::string> start(App& app) = 0;
  // The server's token: 64 lower-case hex digits, made at its first call in
  // this run and kept in memory only.
  virtual std::string token_for(std::string_view server_id) = 0;
};

}  // namespace ov
