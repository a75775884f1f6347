#pragma once
// The Claude chat pane: the agent run with "-p" over newline-delimited JSON
// on its standard streams. Every output line reaches the window as a
// "claude-chat" event; permission prompts wait in the chat's pending list
// until the window answers them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/value.hpp"
#include "records/hosts.hpp"

namespace ov {
class App;
}

namespace ov::agents {

inline constexpr std::string_view kChatEnded = "대화가 끝났어요. 다시 열어주세요.";

// The mode passed on ("" is "default"), or the refusal.
Result<std::string> check_chat_mode(std::string_view mode);
// The model passed on, trimmed ("" and "default" are the agent's default:
// empty), or the refusal.
Result<std::string> check_chat_model(std::string_view model);
// The request id of a "can_use_tool" control request line, else none.
std::optional<std::string> permission_request_id(std::string_view line);

// One compact JSON line to the live chat's input.
Result<> write_chat_line(App& app, const std::string& id, const json::Value& value);
void emit_chat_line(App& app, std::string_view id, std::string_view line, bool exited);

// Commands.
Result<std::string> claude_chat_open(App& app, std::string server, bool fresh, std::string mode, std::string model);
Result<> claude_chat_send(App& app, std::string id, std::string content);
ChatState claude_chat_state(App& app, std::string server);
Result<std::vector<std::string>> claude_chat_history(App& app, std::string server);
void claude_chat_close(App& app, std::string id);
Result<> claude_chat_answer(App& app, std::string id, std::string request_id, bool allow,
                            std::optional<std::string> input, std::optional<std::string> permissions,
                            std::optional<std::string> message);
Result<> claude_chat_interrupt(App& app, std::string id);
Result<> claude_chat_mode(App& app, std::string id, std::string mode);
Result<> claude_chat_model(App& app, std::string id, std::string model);

}  // namespace ov::agents
