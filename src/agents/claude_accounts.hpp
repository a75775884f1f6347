#pragma once
// Several Claude logins side by side: the account store claude-accounts.json,
// one configuration folder per added account under claude-accounts/, whose
// "projects" and "file-history" are links to the default account's, so all
// accounts share conversations. A server's sessions run with its account's
// folder as CLAUDE_CONFIG_DIR.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/hosts.hpp"

namespace ov {
class App;
}

namespace ov::claude_accounts {

// A missing or broken store reads as empty (a broken one is kept aside
// before a change is written over it); one that is there but cannot be read
// is an error. Changes write it pretty, through a temporary file.
Result<claude::Store> load();
// ~/.claude for "default", else claude-accounts/<id> in the app data folder.
Result<std::filesystem::path> account_folder(std::string_view id);
// Makes the folder and the two links to the default account's folders.
Result<> prepare_folder(const std::filesystem::path& folder);
// Whether the account's folder holds a saved login (.credentials.json).
bool logged_in(std::string_view id);
// The folder a server's sessions use, when it uses an added account.
Result<std::optional<std::filesystem::path>> config_dir_for_server(std::string_view server_id);

// Commands.
Result<ClaudeAccounts> list_claude_accounts(std::string server);
Result<std::string> add_claude_account(std::string name);
Result<> rename_claude_account(std::string id, std::string name);
Result<> remove_claude_account(std::string id);
Result<> use_claude_account(App& app, std::string server, std::string id);

}  // namespace ov::claude_accounts
