#pragma once
// Carries out one tools/call: finds the server the connection is locked to,
// runs the commands behind the tool through the command gate as a manager of
// that server alone, and shapes the reply. Every failure is an error text.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "mcp/mcp_rpc.hpp"
#include <nlohmann/json.hpp>

#include "json/value.hpp"
#include "json/writer.hpp"

namespace ov::mcp {

Result<json::Value> call_mcp_tool(const McpCall& call, std::string_view name, const json::Value& args);

// The pieces the file tools share with the rest.

// A command by name through the gate, as a manager of the locked server only.
Result<json::Value> invoke_command(const McpCall& call, std::string_view name, json::Value args);
// The same, written into `out` as the command makes its result.
Result<> invoke_command_into(const McpCall& call, std::string_view name, const json::Value& args,
                             json::Writer& out);
// {"id": the server, ...extra}.
json::Value server_args(const std::string& id, json::Value extra = json::Value::object());
// The argument as trimmed text; "`<name>` is required." when absent, not a
// string or blank.
Result<std::string> required_text(const json::Value& args, std::string_view name);
// The same, but none instead of the error.
std::optional<std::string> optional_text(const json::Value& args, std::string_view name);

// The five file tools; `id` is the resolved server.
Result<json::Value> list_files_tool(const McpCall& call, const std::string& id, const json::Value& args);
Result<json::Value> read_file_tool(const McpCall& call, const std::string& id, const json::Value& args);
Result<json::Value> write_file_tool(const McpCall& call, const std::string& id, const json::Value& args);
Result<json::Value> make_folder_tool(const McpCall& call, const std::string& id, const json::Value& args);
Result<json::Value> delete_file_tool(const McpCall& call, const std::string& id, const json::Value& args);

}  // namespace ov::mcp
