#pragma once
// The Claude terminal pane: the agent on a pseudo-terminal for one server,
// its keystrokes, its screen output as "claude-term" events, the output kept
// for a pane opened later, the terminal's size, and its end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agents/sessions.hpp"
#include "core/result.hpp"
#include "records/hosts.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::agents {

inline constexpr std::string_view kSessionEnded = "끝난 세션이에요.";

// The whole UTF-8 text of the pending bytes, keeping back an unfinished
// character at their end for the next read; bytes that can never be UTF-8
// become U+FFFD (and then nothing is kept back).
std::string take_utf8_text(std::string& pending);

// The environment changes of every agent session.
struct AgentEnvironment {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;
};
// A Claude account store that cannot be read is the error: the session never
// starts under another account than the server's.
Result<AgentEnvironment> agent_environment(std::string_view server_id, bool terminal);

// What either kind of session starts from: the agent, the server, its agent
// folder and MCP configuration, and whether it goes on with the last
// conversation. Checked before the server's running sessions are ended.
struct SessionStart {
  std::filesystem::path cli;
  ServerInstance instance;
  std::filesystem::path folder;
  std::filesystem::path config;
  bool continuing = false;
  // The arguments after the form's own: --continue, the forbidden tools,
  // the MCP configuration and the system prompt.
  std::vector<std::string> common_args() const;
};
Result<SessionStart> prepare_session_start(App& app, const std::string& server, bool fresh);

// Commands.
Result<ClaudeInfo> claude_info(App& app, std::string server);
Result<std::string> claude_open(App& app, std::string server, bool fresh, uint16_t cols, uint16_t rows);
Result<> claude_write(App& app, std::string id, std::string data);
Result<> claude_resize(App& app, std::string id, uint16_t cols, uint16_t rows);
// The output kept so far. At the moment of the copy it sends the mark, a
// "claude-term" event of the session with empty data that has not ended
// (output pieces are never empty): the pieces sent before the mark are in the
// copy, those after it are not, so a pane attaching again writes each once.
std::string claude_backlog(App& app, std::string id);
void claude_close(App& app, std::string id);

}  // namespace ov::agents
