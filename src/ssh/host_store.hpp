#pragma once
// The registry of SSH hosts: ssh-hosts.json (the hosts, no secret) and
// ssh-secrets.json (host id -> the password or key passphrase, each sealed
// with the user's key, core/secret_box.hpp), both in the app data folder.
// Nothing is kept in memory: each call reads what it needs.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/hosts.hpp"

namespace ov {

class App;

inline constexpr std::string_view kSshHostNotFound = "등록된 SSH 서버를 찾을 수 없어요.";

// The app data folder, made when missing.
Result<std::filesystem::path> ssh_store_dir();

// In file order; no file is the empty list. An unreadable file is an error
// and is never replaced by an empty list.
Result<std::vector<SshHost>> load_ssh_hosts();
Result<> save_ssh_hosts(const std::vector<SshHost>& hosts);
// The first host with this id.
Result<SshHost> get_ssh_host(std::string_view id);

// Host id -> secret. A missing file, or one that does not parse, reads as no
// secrets, and a value that cannot be opened counts as none; a file that is
// there but cannot be read is an error. Values an older version wrote in the
// clear are sealed in the file at once.
Result<std::map<std::string, std::string>> load_ssh_secrets();
// Sets (or with nothing, removes) the secret of one host; the other entries
// stay as stored. A secret that cannot be sealed is not written at all, nor
// is anything when the file cannot be read.
Result<> store_ssh_secret(std::string_view id, const std::optional<std::string>& secret);

// The registry part of deleting a host: the host and its secret.
Result<> remove_ssh_host(std::string_view id);

// Commands.
Result<std::vector<SshHostView>> list_ssh_hosts();
// `secret` absent keeps the stored one; "" removes it.
Result<> save_ssh_host(SshHost host, std::optional<std::string> secret);
// Also takes the host's servers off the server list (their files stay);
// returns how many.
Result<uint32_t> delete_ssh_host(App& app, std::string id);

}  // namespace ov
