#pragma once
// The JSON-RPC 2.0 layer of the MCP endpoint: initialize, ping, tools/list and
// tools/call, one message at a time, no state between messages.
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace ov {
class App;
class Registry;
}  // namespace ov

namespace ov::mcp {

inline constexpr std::string_view kMcpProtocolVersion = "2025-06-18";
// The one older version whose tool messages are the same.
inline constexpr std::string_view kMcpOlderProtocolVersion = "2024-11-05";
inline constexpr std::string_view kMcpServerName = "drovank";
inline constexpr std::string_view kMcpServerVersion = "0.8.3";
inline constexpr size_t kToolTextLimit = 60000;

// What every tool call of one connection shares: the application, the
// command table the tools reach, and the server the connection is locked to.
struct McpCall {
  App& app;
  const Registry& table;
  std::string lock;
};

// The reply to one message; none for a notification (a message without `id`).
std::optional<json::Value> handle_mcp_request(const McpCall& call, const json::Value& message);

// A tool's value as the text of its result: a string as it is, anything else
// as indented JSON with data URLs replaced; cut past 60,000 bytes with a
// notice of the whole length in characters.
std::string tool_result_text(const json::Value& value);

// Every string that begins with "data:" becomes "[image]", at any depth.
json::Value strip_data_urls(json::Value value);

}  // namespace ov::mcp
