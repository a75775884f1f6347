#include "ssh/host_store.hpp"

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/secret_box.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"
#include "servers/instance_view.hpp"
#include "ssh/connection.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kHostsFile = "ssh-hosts.json";
constexpr std::string_view kSecretsFile = "ssh-secrets.json";
constexpr std::string_view kCannotReadHosts = "ssh-hosts.json을 읽을 수 없어요: ";
constexpr std::string_view kCannotWriteHosts = "ssh-hosts.json을 쓸 수 없어요: ";
constexpr std::string_view kCannotWriteSecrets = "ssh-secrets.json을 쓸 수 없어요: ";
constexpr std::string_view kCannotReadSecrets = "ssh-secrets.json을 읽을 수 없어요: ";
constexpr std::string_view kCannotSealSecret = "비밀을 안전하게 저장하지 못했어요: ";
constexpr std::string_view kNeedAddressAndUser = "주소와 사용자 이름을 입력해주세요.";
constexpr std::string_view kConfirmFingerprintFirst = "먼저 호스트 키 지문을 확인해주세요.";
constexpr std::string_view kDataFolderFailed = "앱 데이터 폴더를 생성할 수 없어요: ";
constexpr std::string_view kSshDataFolderFailed = "앱 데이터 폴더를 만들 수 없어요: ";

using StoredSecrets = std::map<std::string, std::string>;

Result<fs::path> ssh_store_file(std::string_view name) {
  auto dir = ssh_store_dir();
  if (!dir) return fail(dir.error());
  return *dir / name;
}

// The file as stored; a missing file or one that does not parse is the
// empty map (the latter kept aside at the next write). One that is there but
// cannot be read is an error.
Result<StoredSecrets> read_stored_secrets(const fs::path& file) {
  auto text = read_store_file(file, kCannotReadSecrets);
  if (!text) return fail(text.error());
  if (!*text) return StoredSecrets{};
  auto parsed = json::parse_json<StoredSecrets>(**text);
  return parsed ? std::move(*parsed) : StoredSecrets{};
}

Result<> write_stored_secrets(const fs::path& file, const StoredSecrets& stored) {
  auto parses = [](std::string_view text) { return bool(json::parse_json<StoredSecrets>(text)); };
  if (auto kept = keep_if_unparseable(file, parses); !kept)
    return fail(kCannotWriteSecrets, kept.error());
  if (auto written = write_file_atomically(file, json::to_pretty(stored)); !written)
    return fail(kCannotWriteSecrets, written.error());
  return {};
}

// Seals every value still in the clear; false when one cannot be sealed.
bool seal_plain_values(StoredSecrets& stored, const SecretBox& box) {
  for (auto& [id, value] : stored) {
    if (SecretBox::is_sealed(value)) continue;
    auto sealed = box.seal(value);
    if (!sealed) return false;
    value = std::move(*sealed);
  }
  return true;
}

}  // namespace

Result<fs::path> ssh_store_dir() {
  auto dir = make_app_data_dir();
  if (!dir && dir.error().starts_with(kDataFolderFailed))
    return fail(kSshDataFolderFailed, std::string_view(dir.error()).substr(kDataFolderFailed.size()));
  return dir;
}

Result<std::vector<SshHost>> load_ssh_hosts() {
  auto file = ssh_store_file(kHostsFile);
  if (!file) return fail(file.error());
  auto text = read_store_file(*file, kCannotReadHosts);
  if (!text) return fail(text.error());
  if (!*text) return std::vector<SshHost>{};
  auto hosts = json::parse_json<std::vector<SshHost>>(**text);
  if (!hosts) return fail(kCannotReadHosts, hosts.error());
  return std::move(*hosts);
}

Result<> save_ssh_hosts(const std::vector<SshHost>& hosts) {
  auto file = ssh_store_file(kHostsFile);
  if (!file) return fail(file.error());
  if (auto written = write_file_atomically(*file, json::to_pretty(hosts)); !written)
    return fail(kCannotWriteHosts, written.error());
  return {};
}

Result<SshHost> get_ssh_host(std::string_view id) {
  auto hosts = load_ssh_hosts();
  if (!hosts) return fail(hosts.error());
  for (SshHost& host : *hosts)
    if (host.id == id) return std::move(host);
  return fail(std::string(kSshHostNotFound));
}

Result<std::map<std::string, std::string>> load_ssh_secrets() {
  auto file = ssh_store_file(kSecretsFile);
  if (!file) return fail(file.error());
  auto read = read_stored_secrets(*file);
  if (!read) return fail(read.error());
  StoredSecrets& stored = *read;
  if (stored.empty()) return std::map<std::string, std::string>{};
  auto box = SecretBox::for_user();
  std::map<std::string, std::string> secrets;
  bool plain_found = false;
  for (const auto& [id, value] : stored) {
    if (!SecretBox::is_sealed(value)) {
      plain_found = true;
      secrets[id] = value;  // an older file: the value is the secret itself
    } else if (box) {
      if (auto opened = box->open(value)) secrets[id] = std::move(*opened);
    }
  }
  // what an older version wrote in the clear is sealed at once
  if (plain_found && box && seal_plain_values(stored, *box)) (void)write_stored_secrets(*file, stored);
  return secrets;
}

Result<> store_ssh_secret(std::string_view id, const std::optional<std::string>& secret) {
  auto file = ssh_store_file(kSecretsFile);
  if (!file) return fail(kCannotWriteSecrets, file.error());
  auto read = read_stored_secrets(*file);
  if (!read) return fail(read.error());
  StoredSecrets& stored = *read;
  if (!secret) {
    stored.erase(std::string(id));
  } else {
    auto box = SecretBox::for_user();
    if (!box) return fail(kCannotSealSecret, box.error());
    auto sealed = box->seal(*secret);
    if (!sealed) return fail(kCannotSealSecret, sealed.error());
    stored[std::string(id)] = std::move(*sealed);
    if (!seal_plain_values(stored, *box)) return fail(kCannotSealSecret, "a stored value cannot be sealed");
  }
  return write_stored_secrets(*file, stored);
}

Result<> remove_ssh_host(std::string_view id) {
  auto hosts = load_ssh_hosts();
  if (!hosts) return fail(hosts.error());
  // both stores read before either changes
  if (auto secrets = load_ssh_secrets(); !secrets) return fail(secrets.error());
  std::erase_if(*hosts, [&](const SshHost& host) { return host.id == id; });
  if (auto saved = save_ssh_hosts(*hosts); !saved) return saved;
  if (auto removed = store_ssh_secret(id, std::nullopt); !removed) return removed;
  forget_ssh_connection(id);
  return {};
}

Result<std::vector<SshHostView>> list_ssh_hosts() {
  auto hosts = load_ssh_hosts();
  if (!hosts) return fail(hosts.error());
  auto secrets = load_ssh_secrets();
  if (!secrets) return fail(secrets.error());
  std::vector<SshHostView> views;
  views.reserve(hosts->size());
  for (SshHost& host : *hosts) {
    auto it = secrets->find(host.id);
    bool has_secret = it != secrets->end() && !it->second.empty();
    views.push_back({std::move(host), has_secret});
  }
  return views;
}

Result<> save_ssh_host(SshHost host, std::optional<std::string> secret) {
  if (trim(host.address).empty() || trim(host.username).empty()) return fail(std::string(kNeedAddressAndUser));
  if (!fingerprint_confirmed(host)) return fail(std::string(kConfirmFingerprintFirst));
  auto hosts = load_ssh_hosts();
  if (!hosts) return fail(hosts.error());
  if (secret)
    if (auto secrets = load_ssh_secrets(); !secrets) return fail(secrets.error());
  auto it = std::find_if(hosts->begin(), hosts->end(), [&](const SshHost& h) { return h.id == host.id; });
  if (it != hosts->end()) *it = host;
  else hosts->push_back(host);
  if (auto saved = save_ssh_hosts(*hosts); !saved) return saved;
  if (secret) {
    std::optional<std::string> value;
    if (!secret->empty()) value = std::move(*secret);
    if (auto stored = store_ssh_secret(host.id, value); !stored) return stored;
  }
  forget_ssh_connection(host.id);
  return {};
}

Result<uint32_t> delete_ssh_host(App& app, std::string id) {
  if (auto removed = remove_ssh_host(id); !removed) return fail(removed.error());
  auto unlinked = unlink_instances(app, [&](const ServerInstance& s) { return s.remoteHost == id; });
  if (!unlinked) return fail(unlinked.error());
  return static_cast<uint32_t>(unlinked->size());
}

}  // namespace ov
