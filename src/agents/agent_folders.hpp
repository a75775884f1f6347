#pragma once
// The agent folder of each server: a folder of the user's own under
// Documents/Drovank where that server's Claude sessions work, with the
// agent's notes (CLAUDE.md) and, for a local server, a link to the real
// server folder. It follows the server's name and takes in the folders of
// older layouts. Also the system prompt and the tools every session is denied.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::claude_term {

// Finds, makes, renames or moves in the server's agent folder; records it in
// agent-folders.json and seeds CLAUDE.md and the server-folder link.
Result<std::filesystem::path> agent_folder(std::string_view server_id);

// < > : " | ? * and control characters as "_"; "/" and "\" as well unless
// `keep_slashes`.
std::string replace_unsafe_chars(std::string_view text, bool keep_slashes);

// The folder name a server's agent folder takes, from its name.
std::string agent_folder_name(const ServerInstance& server);

// Where the Claude Code agent keeps the conversations of a working folder:
// ~/.claude/projects/<the path with every character but A-Z, a-z, 0-9 as "-">.
std::optional<std::filesystem::path> project_folder(const std::filesystem::path& working);

// Whether an earlier conversation of the working folder can be continued.
bool has_history(const std::filesystem::path& working);

// Moves an agent folder, and its conversations along with it.
Result<> move_agent_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// The text every session gets after --append-system-prompt.
std::string system_prompt(const ServerInstance& server, const std::filesystem::path& folder);

// The arguments that deny every session the shell's delete commands.
const std::vector<std::string>& forbidden_tool_args();

// The seeded text of a new CLAUDE.md.
std::string_view claude_md_seed();

// Command claude_open_folder: shows the agent folder in the file manager.
Result<> open_agent_folder(std::string server);

}  // namespace ov::claude_term
