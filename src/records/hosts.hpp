#pragma once
// The places servers live besides this machine: SSH hosts and game-server
// panels, what the SSH commands report about a host, and the Claude accounts
// a server's agent runs under. Secrets never appear here.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace ov {

// ---------------------------------------------------------------- SSH hosts

// An element of ssh-hosts.json; its secret lives in ssh-secrets.json.
struct SshHost {
  std::string id;
  std::string name;
  std::string address;
  uint16_t port = 22;
  std::string username;
  std::string auth;  // free text: only exactly "password" logs in by password
  std::string keyPath;
  std::string fingerprint;  // "SHA256:..." confirmed at registration; empty: never connect
  std::string root;         // servers location on the host; empty: the login's home

  bool operator==(const SshHost&) const = default;
};

bool logs_in_by_password(const SshHost& host);
// A fingerprint of only white space counts as none.
bool fingerprint_confirmed(const SshHost& host);

// A row of list_ssh_hosts: the host's keys inline, then `hasSecret`.
struct SshHostView {
  SshHost host;
  bool hasSecret = false;

  bool operator==(const SshHostView&) const = default;
};

// The host key shown before a host is registered.
struct HostKey {
  std::string algorithm;
  std::string fingerprint;
  bool changed = false;

  bool operator==(const HostKey&) const = default;
};

// One Java server process running on a host.
struct FoundServer {
  uint32_t pid = 0;
  std::string user;
  std::string folder;
  std::string command;

  bool operator==(const FoundServer&) const = default;
};

// What one look around a host found (test_ssh_host).
struct BoxInfo {
  std::string os;
  std::string java;
  bool screen = false;
  bool tmux = false;
  std::vector<FoundServer> servers;
  std::string sftpError;  // why SFTP cannot start; empty when it works
  // Tools the app's commands need that the host lacks ("stat -c" for an
  // option a tool of another kind lacks); empty when it has them all.
  std::vector<std::string> missingTools;

  bool operator==(const BoxInfo&) const = default;
};

// One line of the folder picker on a host.
struct RemoteEntry {
  std::string name;
  std::string path;
  bool directory = false;
  bool looksLikeServer = false;

  bool operator==(const RemoteEntry&) const = default;
};

// What a server folder's files say about the server.
struct Detected {
  std::string core;
  std::string version;
  uint16_t port = 0;
  std::string jar;  // the jar's file name, not its path

  bool operator==(const Detected&) const = default;
};

// A server found below a host's servers location; `found` is written inline.
struct FoundFolder {
  std::string name;
  std::string path;
  Detected found;

  bool operator==(const FoundFolder&) const = default;
};

// ---------------------------------------------------------------- panels

enum class PanelRole : uint8_t { User, Admin };

// An element of panel-hosts.json; its keys live in panel-secrets.json.
struct PanelHost {
  std::string id;
  std::string name;
  std::string url;  // without a trailing slash
  PanelRole role = PanelRole::User;  // older files have none: the side that can do less
  std::vector<std::string> hidden;   // short ids the user took off the list

  bool operator==(const PanelHost&) const = default;
};

// A row of list_panel_hosts: the host's keys inline, then which keys are stored.
struct PanelHostView {
  PanelHost host;
  bool hasKey = false;
  bool hasAppKey = false;

  bool operator==(const PanelHostView&) const = default;
};

// ---------------------------------------------------------------- Claude

inline constexpr std::string_view kDefaultClaudeAccount = "default";
inline constexpr std::string_view kDefaultClaudeAccountName = "기본 계정";

namespace claude {

// One account the user added.
struct Stored {
  std::string id;  // "acct" + milliseconds since the epoch
  std::string name;

  bool operator==(const Stored&) const = default;
};

// claude-accounts.json. The built-in default account is never stored.
struct Store {
  std::vector<Stored> accounts;
  std::map<std::string, std::string> servers;  // server id -> account id

  bool operator==(const Store&) const = default;
};

}  // namespace claude

// One account as the screen shows it.
struct ClaudeAccount {
  std::string id;
  std::string name;
  bool loggedIn = false;

  bool operator==(const ClaudeAccount&) const = default;
};

// The reply of claude_accounts.
struct ClaudeAccounts {
  std::vector<ClaudeAccount> accounts;
  std::string current;

  bool operator==(const ClaudeAccounts&) const = default;
};

// The account a server uses: its mapped account while the store still holds
// it, otherwise the default one.
std::string claude_account_of(const claude::Store& store, std::string_view server_id);

// The built-in account first, then the store's in order; `logged_in` says
// whether an account's folder holds a saved login.
ClaudeAccounts claude_accounts_view(const claude::Store& store, std::string_view server_id,
                                    const std::function<bool(std::string_view id)>& logged_in);

// The result of claude_info.
struct ClaudeInfo {
  std::string path;
  std::string workspace;
  std::string live;
  bool history = false;

  bool operator==(const ClaudeInfo&) const = default;
};

// The reply of claude_chat_state: the server's live chat and the permission
// prompts it has not had an answer to.
struct ChatState {
  std::string id;
  std::vector<std::string> pending;  // the raw JSON lines, oldest first

  bool operator==(const ChatState&) const = default;
};

}  // namespace ov

OV_RECORD(ov::SshHost);
OV_RECORD(ov::SshHostView);
OV_RECORD(ov::HostKey);
OV_RECORD(ov::FoundServer);
OV_RECORD(ov::BoxInfo);
OV_RECORD(ov::RemoteEntry);
OV_RECORD(ov::Detected);
OV_RECORD(ov::FoundFolder);
OV_ENUM(ov::PanelRole);
OV_RECORD(ov::PanelHost);
OV_RECORD(ov::PanelHostView);
OV_RECORD(ov::claude::Stored);
OV_RECORD(ov::claude::Store);
OV_RECORD(ov::ClaudeAccount);
OV_RECORD(ov::ClaudeAccounts);
OV_RECORD(ov::ClaudeInfo);
OV_RECORD(ov::ChatState);
