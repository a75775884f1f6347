/*
 * Reads and writes the two store files and turns a registered panel into a request handle. Hosts
 * and keys are kept apart and tied by the panel's id. A handle is built by finding the host,
 * fetching its keys and passing both through the check that also serves freshly typed input. Edits
 * load a whole store, change it in memory and write it back whole, and the keys are sealed on
 * every save.
 */
#include "panel/panel_store.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/secret_box.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"
#include "panel/panel_rules.hpp"
#include "panel/panel_state.hpp"
#include "servers/instance_view.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::panel {
namespace {

constexpr std::string_view kPanelHostsFile = "panel-hosts.json";
constexpr std::string_view kPanelSecretsFile = "panel-secrets.json";
// A sealed store starts with this line; anything else is the older plain form.
constexpr std::string_view kSealedPanelSecrets = "ostrivelkane-sealed-panel-secrets\n";
constexpr std::string_view kPanelFolderFailed = "앱 데이터 폴더를 만들 수 없어요: ";
constexpr std::string_view kCannotReadPanelHosts = "panel-hosts.json을 읽을 수 없어요: ";
constexpr std::string_view kCannotWritePanelHosts = "panel-hosts.json을 쓸 수 없어요: ";
constexpr std::string_view kCannotWritePanelSecrets = "panel-secrets.json을 쓸 수 없어요: ";
constexpr std::string_view kCannotReadPanelSecrets = "panel-secrets.json을 읽을 수 없어요: ";
constexpr std::string_view kNoPanel = "등록된 패널을 찾을 수 없어요.";
constexpr std::string_view kPanelKeyMissing = "패널 API 키가 없어요. 세션 관리에서 다시 등록해주세요.";
constexpr std::string_view kAdminNeedsAppKey = "관리자는 Application API 키가 있어야 해요.";
constexpr std::string_view kUserNeedsKey = "사용자는 계정 API 키가 있어야 해요.";
constexpr std::string_view kEnterAppKey = "Application API 키를 입력해주세요.";
constexpr std::string_view kEnterAccountKey = "계정 API 키를 입력해주세요.";
constexpr std::string_view kCannotSealPanelSecrets = "비밀을 안전하게 저장하지 못했어요: ";

// Both keys of a panel share one flat map: for the id "p1" the account key is under "p1" and the
// Application key under "p1#app".
std::string app_member(std::string_view id) { return std::string(id) + "#app"; }

// An entry with empty text counts as no key.
bool holds_key(const PanelSecrets& secrets, const std::string& name) {
  auto it = secrets.find(name);
  return it != secrets.end() && !it->second.empty();
}

// Blank input counts as not given: "  " becomes none, " abc " becomes "abc".
std::optional<std::string> given_key(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  std::string trimmed = trim(*key);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

Result<fs::path> panel_file(std::string_view name) {
  auto dir = panel_data_dir();
  if (!dir) return fail(dir.error());
  return *dir / name;
}

// The plain JSON of a stored file; none when the user's key does not open it
// (a damaged or foreign store). No key to try at all is an error.
Result<std::optional<std::string>> opened_secrets_text(std::string_view stored) {
  // Plain text goes back before the user's key is asked for, so an unsealed store can be read even
  // where that key is not to be had.
  if (!stored.starts_with(kSealedPanelSecrets)) return std::optional<std::string>(std::string(stored));
  auto box = SecretBox::for_user();
  if (!box) return fail(box.error());
  // The marker line is in the clear and is cut off; only what follows it is sealed.
  return box->open(stored.substr(kSealedPanelSecrets.size()));
}

// Tells the save whether the file on disk still holds usable keys, by the same opening and parsing
// that the load uses. A failure to get the user's key counts as unreadable too.
bool secrets_readable(std::string_view stored) {
  auto text = opened_secrets_text(stored);
  return text && *text && bool(json::parse_json<PanelSecrets>(**text));
}

// Hiding adds the identifier only when it is absent, so hiding twice leaves one entry; showing
// erases every copy of it.
Result<> edit_hidden(std::string_view host_id, std::string_view identifier, bool hide) {
  auto hosts = load_panel_hosts();
  if (!hosts) return fail(hosts.error());
  auto host = std::find_if(hosts->begin(), hosts->end(), [&](const PanelHost& h) { return h.id == host_id; });
  if (host != hosts->end()) {
    if (!hide) std::erase(host->hidden, std::string(identifier));
    else if (std::find(host->hidden.begin(), host->hidden.end(), identifier) == host->hidden.end())
      host->hidden.emplace_back(identifier);
  }
  return save_panel_hosts(*hosts);
}

}  // namespace

Result<fs::path> panel_data_dir() {
  auto dir = app_data_dir();
  // Two failures are told apart here: an unknown location is passed on as it stands, while a
  // folder that cannot be created gets the prefix.
  if (!dir) return fail(dir.error());
  auto made = make_app_data_dir();
  if (!made) return fail(kPanelFolderFailed, made.error());
  return *made;
}

Result<std::vector<PanelHost>> load_panel_hosts() {
  auto file = panel_file(kPanelHostsFile);
  if (!file) return fail(file.error());
  auto text = read_store_file(*file, kCannotReadPanelHosts);
  if (!text) return fail(text.error());
  // No file yet means no panels. A file that cannot be read or parsed is an error instead, because
  // the sync would take an empty list to mean that every panel is gone and unlink their servers.
  if (!*text) return std::vector<PanelHost>{};
  auto hosts = json::parse_json<std::vector<PanelHost>>(**text);
  if (!hosts) return fail(kCannotReadPanelHosts, hosts.error());
  return std::move(*hosts);
}

Result<> save_panel_hosts(const std::vector<PanelHost>& hosts) {
  std::string text = json::to_pretty(hosts);
  auto file = panel_file(kPanelHostsFile);
  if (!file) return fail(file.error());
  auto parses = [](std::string_view t) { return bool(json::parse_json<std::vector<PanelHost>>(t)); };
  // A file on disk that does not parse is kept aside before it is replaced; if that fails, the
  // save stops and the file stays in place.
  if (auto kept = keep_if_unparseable(*file, parses); !kept)
    return fail(kCannotWritePanelHosts, kept.error());
  if (auto written = write_file_atomically(*file, text); !written) return fail(kCannotWritePanelHosts, written.error());
  return {};
}

Result<PanelSecrets> load_panel_secrets() {
  auto file = panel_file(kPanelSecretsFile);
  if (!file) return fail(file.error());
  auto stored = read_store_file(*file, kCannotReadPanelSecrets);
  if (!stored) return fail(stored.error());
  if (!*stored) return PanelSecrets{};
  auto text = opened_secrets_text(**stored);
  // This failure says that the user's key could not be had, not that the store is damaged.
  // Returned as an empty map, it would let the next edit save over keys that are still good.
  if (!text) return fail(kCannotReadPanelSecrets, text.error());
  // one that does not open or parse is kept aside at the next save
  if (!*text) return PanelSecrets{};
  auto secrets = json::parse_json<PanelSecrets>(**text);
  if (!secrets) return PanelSecrets{};
  // a store an older version left in the clear is sealed at once
  if (!(*stored)->starts_with(kSealedPanelSecrets)) (void)save_panel_secrets(*secrets);
  return std::move(*secrets);
}

Result<> save_panel_secrets(const PanelSecrets& secrets) {
  // Sealing comes before any file work, so a failure here leaves the stored keys as they were.
  auto box = SecretBox::for_user();
  if (!box) return fail(kCannotWritePanelSecrets, std::string(kCannotSealPanelSecrets) + box.error());
  auto sealed = box->seal(json::to_pretty(secrets));
  if (!sealed) return fail(kCannotWritePanelSecrets, std::string(kCannotSealPanelSecrets) + sealed.error());
  auto file = panel_file(kPanelSecretsFile);
  if (!file) return fail(file.error());
  if (auto kept = keep_if_unparseable(*file, secrets_readable); !kept) return fail(kCannotWritePanelSecrets, kept.error());
  // The marker must come first, since opened_secrets_text tells a sealed store from a plain one by
  // it.
  if (auto written = write_file_atomically(*file, std::string(kSealedPanelSecrets) + *sealed); !written)
    return fail(kCannotWritePanelSecrets, written.error());
  return {};
}

Result<PanelHost> find_panel_host(std::string_view id) {
  auto hosts = load_panel_hosts();
  if (!hosts) return fail(hosts.error());
  for (PanelHost& host : *hosts)
    if (host.id == id) return std::move(host);
  return fail(std::string(kNoPanel));
}

Result<StoredPanelKeys> stored_panel_keys(std::string_view id) {
  auto secrets = load_panel_secrets();
  if (!secrets) return fail(secrets.error());
  // A key with no entry stays unset. An entry with empty text is passed on as it is, and
  // check_panel_keys then treats it as not given.
  StoredPanelKeys keys;
  if (auto it = secrets->find(std::string(id)); it != secrets->end()) keys.first = it->second;
  if (auto it = secrets->find(app_member(id)); it != secrets->end()) keys.second = it->second;
  return keys;
}

Result<> hide_panel_server(std::string_view host_id, std::string_view identifier) {
  return edit_hidden(host_id, identifier, true);
}

Result<> unhide_panel_server(std::string_view host_id, std::string_view identifier) {
  return edit_hidden(host_id, identifier, false);
}

Result<Api> check_panel_keys(std::string_view url, const std::optional<std::string>& key,
                             const std::optional<std::string>& app_key, PanelRole role) {
  std::optional<std::string> account = given_key(key);
  std::optional<std::string> application = given_key(app_key);
  // The role decides which key is required; the other one is optional but still goes into the
  // handle. An admin panel may thus carry an account key as well, and the server sync works only
  // with that one.
  if (role == PanelRole::Admin && !application) return fail(std::string(kEnterAppKey));
  if (role == PanelRole::User && !account) return fail(std::string(kEnterAccountKey));
  auto normal = normalize_panel_url(url);
  if (!normal) return fail(normal.error());
  return Api{std::move(*normal), std::move(account), std::move(application), role == PanelRole::Admin};
}

Result<Api> panel_api_for_host(std::string_view host_id) {
  auto host = find_panel_host(host_id);
  if (!host) return fail(host.error());
  auto keys = stored_panel_keys(host_id);
  if (!keys) return fail(keys.error());
  auto api = check_panel_keys(host->url, keys->first, keys->second, host->role);
  if (!api) return fail(std::string(kPanelKeyMissing));
  return api;
}

Result<PanelTarget> resolve_panel_target(const ServerInstance& server) {
  auto api = panel_api_for_host(server.panelHost);
  if (!api) return fail(api.error());
  return PanelTarget{std::move(*api), ServerRef{server.panelServer, server.panelDaemon}};
}

Result<std::vector<PanelHostView>> list_panel_hosts() {
  auto hosts = load_panel_hosts();
  if (!hosts) return fail(hosts.error());
  auto stored = load_panel_secrets();
  if (!stored) return fail(stored.error());
  const PanelSecrets& secrets = *stored;
  std::vector<PanelHostView> views;
  for (PanelHost& host : *hosts) {
    // Both flags are worked out before the host is moved into the view, as they need its id. The
    // view says whether keys exist and does not carry them.
    bool has_key = holds_key(secrets, host.id);
    bool has_app_key = holds_key(secrets, app_member(host.id));
    views.push_back(PanelHostView{std::move(host), has_key, has_app_key});
  }
  return views;
}

Result<> save_panel_host(PanelHost host, std::optional<std::string> key, std::optional<std::string> app_key) {
  auto url = normalize_panel_url(host.url);
  if (!url) return fail(url.error());
  host.url = std::move(*url);
  // A blank name falls back to the address without its scheme, cut at the first "/". A port stays
  // in the name, and with no "/" the whole rest is taken.
  if (trim(host.name).empty()) {
    std::string_view shown = host.url;
    if (shown.starts_with("https://")) shown.remove_prefix(8);
    else if (shown.starts_with("http://")) shown.remove_prefix(7);
    host.name = std::string(shown.substr(0, shown.find('/')));
  }
  // The role's key is checked before anything is written. A key given now must not be blank; with
  // none given, the stored one counts. For an admin with a stored Application key, leaving the key
  // out passes, while sending "  " is refused.
  auto before = load_panel_secrets();
  if (!before) return fail(before.error());
  if (host.role == PanelRole::Admin) {
    bool ok = app_key ? !trim(*app_key).empty() : holds_key(*before, app_member(host.id));
    if (!ok) return fail(std::string(kAdminNeedsAppKey));
  } else {
    bool ok = key ? !trim(*key).empty() : holds_key(*before, host.id);
    if (!ok) return fail(std::string(kUserNeedsKey));
  }
  auto hosts = load_panel_hosts();
  if (!hosts) return fail(hosts.error());
  auto same = std::find_if(hosts->begin(), hosts->end(), [&](const PanelHost& h) { return h.id == host.id; });
  if (same != hosts->end()) {
    // The hidden list is owned by the stored record and changed through hide and unhide, so for a
    // known panel the incoming list is dropped. A new panel keeps the one it came with.
    host.hidden = std::move(same->hidden);
    *same = host;
  } else {
    hosts->push_back(host);
  }
  // The hosts are written first, and a failure returns before the stored keys are touched.
  if (auto saved = save_panel_hosts(*hosts); !saved) return saved;
  auto stored = load_panel_secrets();
  if (!stored) return fail(stored.error());
  PanelSecrets& secrets = *stored;
  // A key that was not given leaves the stored one alone, a blank one deletes it, and any other
  // text replaces it trimmed.
  auto apply = [&](const std::optional<std::string>& given, const std::string& name) {
    if (!given) return;
    std::string trimmed = trim(*given);
    if (trimmed.empty()) secrets.erase(name);
    else secrets[name] = std::move(trimmed);
  };
  apply(key, host.id);
  apply(app_key, app_member(host.id));
  // A user panel keeps no Application key. This has to follow the two calls above, or a key given
  // in this same call would stay.
  if (host.role == PanelRole::User) secrets.erase(app_member(host.id));
  return save_panel_secrets(secrets);
}

Result<uint32_t> delete_panel_host(App& app, std::string id) {
  auto hosts = load_panel_hosts();
  if (!hosts) return fail(hosts.error());
  // both stores read before either changes
  auto secrets = load_panel_secrets();
  if (!secrets) return fail(secrets.error());
  std::erase_if(*hosts, [&](const PanelHost& h) { return h.id == id; });
  if (auto saved = save_panel_hosts(*hosts); !saved) return fail(saved.error());
  // Erasing a name that is not there does nothing, so a panel with only one key needs no special
  // case.
  secrets->erase(id);
  secrets->erase(app_member(id));
  if (auto saved = save_panel_secrets(*secrets); !saved) return fail(saved.error());
  // The servers go last. Should this fail, the panel is already unregistered, and the pruning in
  // the sync loop picks up the servers still pointing to it.
  auto removed = unlink_instances(app, [&](const ServerInstance& server) { return server.panelHost == id; });
  if (!removed) return fail(removed.error());
  forget_panel_figures(app, *removed);
  return static_cast<uint32_t>(removed->size());
}

}  // namespace ov::panel
