/*
 * Turns one parsed message into its reply object. handle_mcp_request checks the shape, picks a
 * branch by method name and wraps the branch's value together with the caller's id. A tool that
 * fails still produces a normal result, marked isError, while an unknown method produces a
 * JSON-RPC error. Tool output goes through tool_result_text, which replaces data URLs in
 * structured values and bounds the length. What the branches need to know about the connection
 * arrives in McpCall.
 */
#include "mcp/mcp_rpc.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "mcp/mcp_dispatch.hpp"
#include "mcp/mcp_tools.hpp"

namespace ov::mcp {
namespace {

// The tools named here are entries of the catalogue in mcp_tools.cpp, so a rename there has to be
// repeated in this text.
constexpr std::string_view kInstructions =
    "Drovank is the user's Minecraft server manager app. These tools act on servers registered in it (local, "
    "SSH home server, or Fenwarobisk panel). Start with list_servers to get ids. Before changing things "
    "(starting/stopping, writing files, installing or removing mods/plugins, changing server.properties) tell "
    "the user what you are about to do and why. For crashes read list_crash_reports / read_console / "
    "search_logs first. Paths are relative to the server folder and cannot leave it. Messages from the app are "
    "in Korean. Plugin servers (Paper/Purpur/Folia) take plugins, Fabric/NeoForge/Forge take mods.";
// Begins with a space because it is appended directly to the last sentence of kInstructions.
constexpr std::string_view kLockedSentence =
    " This connection is locked to ONE server: every tool acts on it and the `server` argument can be left out.";

json::Value text_content(std::string text) {
  return json::Value::array({json::Value{{"text", std::move(text)}, {"type", "text"}}});
}

json::Value initialize_result(const McpCall& call, const json::Value& params) {
  std::string instructions(kInstructions);
  if (!call.lock.empty()) instructions += kLockedSentence;
  // A version this endpoint speaks is echoed; for any other it offers its own.
  std::string version(kMcpProtocolVersion);
  // A client asking for "2024-11-05" gets that back; any other value, a non-string or no params at
  // all leaves "2025-06-18".
  if (params.is_object())
    if (auto it = params.find("protocolVersion"); it != params.end() && *it == kMcpOlderProtocolVersion)
      version = kMcpOlderProtocolVersion;
  return {{"capabilities", {{"tools", json::Value::object()}}},
          {"instructions", std::move(instructions)},
          {"protocolVersion", std::move(version)},
          {"serverInfo", {{"name", kMcpServerName}, {"version", kMcpServerVersion}}}};
}

// A missing or non-string name goes on as an empty string, and missing arguments as an empty
// object. Arguments that are present are handed over whatever their type, so the tools check that
// themselves.
json::Value call_result(const McpCall& call, const json::Value& params) {
  std::string name;
  json::Value arguments = json::Value::object();
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) arguments = *it;
  }
  Result<json::Value> outcome = call_mcp_tool(call, name, arguments);
  if (!outcome) return {{"content", text_content(std::move(outcome.error()))}, {"isError", true}};
  return {{"content", text_content(tool_result_text(*outcome))}};
}

}  // namespace

// Works on its own copy: each element is moved out, converted and written back to its place.
// Object keys are left alone, and a string with "data:" further in is kept.
json::Value strip_data_urls(json::Value value) {
  if (value.is_string()) {
    if (value.get_ref<const std::string&>().starts_with("data:")) return "[image]";
  } else if (value.is_array() || value.is_object()) {
    for (auto& element : value) element = strip_data_urls(std::move(element));
  }
  return value;
}

std::string tool_result_text(const json::Value& value) {
  // Strings skip the data URL replacement. For the rest, the replace handler matters: without it
  // dump throws on text that is not valid UTF-8.
  std::string text = value.is_string()
                         ? value.get<std::string>()
                         : strip_data_urls(value).dump(2, ' ', false, json::Value::error_handler_t::replace);
  if (text.size() <= kToolTextLimit) return text;
  size_t cut = kToolTextLimit;
  // never inside a character: back up over continuation bytes
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // Counted before the resize, as the notice gives the length of the full text. The notice itself
  // comes on top of the limit.
  size_t whole = utf8_length(text);
  text.resize(cut);
  text += "\n… (잘림: 전체 " + std::to_string(whole) + "자)";
  return text;
}

std::optional<json::Value> handle_mcp_request(const McpCall& call, const json::Value& message) {
  if (!message.is_object()) return std::nullopt;
  auto id = message.find("id");
  // Presence is what counts: a message with `"id": null` is still answered.
  if (id == message.end()) return std::nullopt;
  std::string method;
  if (auto m = message.find("method"); m != message.end() && m->is_string()) method = m->get<std::string>();
  json::Value params;
  if (auto p = message.find("params"); p != message.end()) params = *p;

  json::Value result;
  if (method == "initialize") {
    result = initialize_result(call, params);
  } else if (method == "ping") {
    result = json::Value::object();
  } else if (method == "tools/list") {
    result = {{"tools", mcp_tools_json()}};
  } else if (method == "tools/call") {
    result = call_result(call, params);
  } else {
    return json::Value{{"error", {{"code", -32601}, {"message", "unknown method " + method}}},
                       {"id", *id},
                       {"jsonrpc", "2.0"}};
  }
  return json::Value{{"id", *id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

}  // namespace ov::mcp
