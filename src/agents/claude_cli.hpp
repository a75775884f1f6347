#pragma once
// The Claude Code command-line agent on this computer, the per-server MCP
// configuration each of its sessions starts with, and the removal of the
// registration older versions left in the agent's own configuration.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::agents {

inline constexpr std::string_view kNoClaude =
    "Claude Code가 이 컴퓨터에 없어요. 안내대로 설치한 뒤 다시 눌러주세요.";

// `claude` in the PATH entries in order, then ~/.local/bin/claude and
// ~/.claude/local/claude; the first that is a file (not a folder).
std::optional<std::filesystem::path> find_claude_cli();

// "claude-mcp-<id with every character but A-Z, a-z, 0-9 as _>.json"; two
// registered servers whose ids read the same that way get a digest of the
// id besides, so neither agent reads the other's file.
std::string mcp_config_file_name(std::string_view server_id, bool clashes);

// Starts the MCP endpoint when needed and writes the server's configuration
// file (compact JSON, owner-only): the endpoint with the server in its URL
// and the server's token. Returns the file's path.
Result<std::filesystem::path> start_mcp_for_session(App& app, std::string_view server_id);

// Deletes mcp.json of older versions and takes the "vaskelduf" entry out of
// "mcpServers" in ~/.claude.json; every failure is silent.
void remove_legacy_mcp_registration();

}  // namespace ov::agents
