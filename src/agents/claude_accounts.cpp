/*
 * Keeps a list of agent accounts and which server uses which, in one JSON file, and gives each
 * account a configuration folder of its own. Every change takes g_store_lock, reads the store,
 * changes it and writes it back whole. The conversation folders of each added account are links
 * into the default ~/.claude, so a server keeps its history when its account changes. A server
 * without an entry uses the default account, which is never stored as a choice.
 */
#include "agents/claude_accounts.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "agents/sessions.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"
#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace ov::claude_accounts {
namespace {

constexpr std::string_view kStoreFile = "claude-accounts.json";
constexpr std::string_view kAccountNotFound = "그 계정을 찾을 수 없어요.";
// The folders all accounts share; prepare_folder links them and remove_claude_account takes the
// links off again.
constexpr std::string_view kSharedFolders[] = {"projects", "file-history"};

// One lock across load, change and save of the store.
std::mutex g_store_lock;

Result<fs::path> store_file() {
  auto dir = app_data_dir();
  if (!dir) return fail(dir.error());
  return *dir / kStoreFile;
}

Result<fs::path> default_folder() {
  auto home = platform::home_dir();
  if (!home) return fail(std::string("HOME is not set"));
  return *home / ".claude";
}

// An account id as one path component of its own.
bool is_plain_component(std::string_view id) {
  // The id is joined into a path that remove_claude_account deletes with all its contents, so
  // "..", a slash or an empty id must not lead out of the accounts folder.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

Result<std::string> checked_name(std::string_view name) {
  std::string trimmed = trim(name);
  // Counted in characters after trimming, not bytes: 40 Hangul syllables pass although they take
  // 120 bytes.
  size_t length = utf8_length(trimmed);
  if (length < 1 || length > 40) return fail("계정 이름은 1~40글자로 적어주세요.");
  return trimmed;
}

bool has_account(const claude::Store& store, std::string_view id) {
  return std::ranges::any_of(store.accounts, [&](const claude::Stored& a) { return a.id == id; });
}

}  // namespace

namespace {

// The store as read for a change, and whether its file was there but did
// not parse (kept aside before the change is written).
struct ReadStore {
  fs::path file;
  claude::Store store;
  bool unparsed = false;
};

// Callers that go on to write must hold g_store_lock from here through write_store, or a change
// made in between is lost. No stored text gives an empty store; text that is not UTF-8 or does not
// parse gives an empty store with unparsed set.
Result<ReadStore> read_store() {
  auto file = store_file();
  if (!file) return fail(file.error());
  auto text = read_store_file(*file, "계정 목록을 읽을 수 없어요: ");
  if (!text) return fail(text.error());
  ReadStore read{*file, {}, false};
  if (!*text) return read;
  if (is_valid_utf8(**text))
    if (auto store = json::parse_json<claude::Store>(**text)) {
      read.store = std::move(*store);
      return read;
    }
  read.unparsed = true;
  return read;
}

Result<> write_store(const ReadStore& read) {
  if (auto written = replace_read_store(read.file, json::to_pretty(read.store), read.unparsed); !written)
    return fail("계정 목록을 저장할 수 없어요: ", written.error());
  return {};
}

}  // namespace

// For reading only: the unparsed flag is dropped, so a store that does not parse looks like one
// without accounts.
Result<claude::Store> load() {
  auto read = read_store();
  if (!read) return fail(read.error());
  return std::move(read->store);
}

Result<fs::path> account_folder(std::string_view id) {
  if (id == kDefaultClaudeAccount) return default_folder();
  if (!is_plain_component(id)) return fail(std::string(kAccountNotFound));
  auto dir = app_data_dir();
  if (!dir) return fail(dir.error());
  return *dir / "claude-accounts" / std::string(id);
}

// Can be run again on a finished folder: directories that exist are accepted and existing entries
// are kept.
Result<> prepare_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("계정 폴더를 만들 수 없어요: ", msg::failure_reason(ec.value()));
  // Narrowed to the owner (0700), as the account's login file lies in this folder.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  auto shared = default_folder();
  if (!shared) return fail(shared.error());
  for (std::string_view name : kSharedFolders) {
    fs::path target = *shared / name;
    // The target is made first, so the new link does not dangle when no session has yet used the
    // default folder.
    fs::create_directories(target, ec);
    if (ec) return fail(msg::failure_reason(ec.value()));
    fs::path link = folder / name;
    if (fs::exists(fs::symlink_status(link, ec))) continue;  // a link, a folder or a file: left alone
    fs::create_directory_symlink(target, link, ec);
    if (ec) return fail("대화 기록 폴더를 이을 수 없어요: ", msg::failure_reason(ec.value()));
  }
  return {};
}

// Judged by the presence of the credentials file alone; its contents are not read.
bool logged_in(std::string_view id) {
  auto folder = account_folder(id);
  if (!folder) return false;
  std::error_code ec;
  fs::path file = *folder / ".credentials.json";
  return fs::exists(file, ec) && !fs::is_directory(file, ec);
}

// An empty optional means the default folder. That holds for a server without an entry, one set to
// the default, and one whose account is no longer in the list.
Result<std::optional<fs::path>> config_dir_for_server(std::string_view server_id) {
  auto store = load();
  if (!store) return fail(store.error());
  auto it = store->servers.find(std::string(server_id));
  if (it == store->servers.end() || it->second == kDefaultClaudeAccount || !has_account(*store, it->second))
    return std::optional<fs::path>{};
  auto folder = account_folder(it->second);
  if (!folder) return std::optional<fs::path>{};
  (void)prepare_folder(*folder);  // the session still gets its folder
  return std::optional<fs::path>(*folder);
}

Result<ClaudeAccounts> list_claude_accounts(std::string server) {
  auto store = load();
  if (!store) return fail(store.error());
  return claude_accounts_view(*store, server, [](std::string_view id) { return logged_in(id); });
}

Result<std::string> add_claude_account(std::string name) {
  auto trimmed = checked_name(name);
  if (!trimmed) return fail(trimmed.error());
  std::lock_guard lock(g_store_lock);
  auto loaded = read_store();
  if (!loaded) return fail(loaded.error());
  claude::Store& store = loaded->store;
  // The id is built from the time and checked against the stored accounts, so two accounts added
  // in the same millisecond do not share one.
  std::string id =
      free_stamped_id("acct", unix_time_millis(), [&](const std::string& taken) { return has_account(store, taken); });
  auto folder = account_folder(id);
  if (!folder) return fail(folder.error());
  // The folder comes before the store entry, so an account is not listed when its folder could not
  // be prepared.
  if (auto prepared = prepare_folder(*folder); !prepared) return fail(prepared.error());
  store.accounts.push_back({id, *trimmed});
  if (auto saved = write_store(*loaded); !saved) return fail(saved.error());
  return id;
}

Result<> rename_claude_account(std::string id, std::string name) {
  auto trimmed = checked_name(name);
  if (!trimmed) return fail(trimmed.error());
  std::lock_guard lock(g_store_lock);
  auto loaded = read_store();
  if (!loaded) return fail(loaded.error());
  claude::Store& store = loaded->store;
  auto it = std::ranges::find_if(store.accounts, [&](const claude::Stored& a) { return a.id == id; });
  if (it == store.accounts.end()) return fail(std::string(kAccountNotFound));
  // Only the shown name changes; the id, and with it the folder and the servers' choices, stays.
  it->name = *trimmed;
  return write_store(*loaded);
}

// The store is changed last. If a step on disk fails, the account stays listed and the removal can
// be repeated, since entries already gone are skipped.
Result<> remove_claude_account(std::string id) {
  if (id == kDefaultClaudeAccount) return fail("기본 계정은 지울 수 없어요.");
  std::lock_guard lock(g_store_lock);
  auto loaded = read_store();
  if (!loaded) return fail(loaded.error());
  claude::Store& store = loaded->store;
  if (!has_account(store, id)) return fail(std::string(kAccountNotFound));
  auto folder = account_folder(id);
  if (!folder) return fail(folder.error());
  std::error_code ec;
  for (std::string_view name : kSharedFolders) {
    fs::path entry = *folder / name;
    // symlink_status describes the link itself; following it would report the shared folder. rmdir
    // then refuses a real folder with conversations in it, which stops the removal before
    // remove_all.
    fs::file_status status = fs::symlink_status(entry, ec);
    if (!fs::exists(status)) continue;
    // The link alone goes, never what it leads to; a real folder only when empty.
    bool removed = fs::is_symlink(status) ? fs::remove(entry, ec) : ::rmdir(entry.c_str()) == 0;
    if (!removed) {
      std::string why = fs::is_symlink(status) ? msg::failure_reason(ec.value()) : msg::failure_reason(errno);
      return fail("대화 기록 연결을 떼어 낼 수 없어요: ", why);
    }
  }
  if (fs::exists(fs::symlink_status(*folder, ec))) {
    fs::remove_all(*folder, ec);
    if (ec) return fail("계정 폴더를 지울 수 없어요: ", msg::failure_reason(ec.value()));
  }
  std::erase_if(store.accounts, [&](const claude::Stored& a) { return a.id == id; });
  // Servers that used the account lose their entry and so fall back to the default.
  std::erase_if(store.servers, [&](const auto& entry) { return entry.second == id; });
  return write_store(*loaded);
}

Result<> use_claude_account(App& app, std::string server, std::string id) {
  {
    // The lock covers only the store and is released before the sessions are closed. If saving
    // fails, the running sessions are left as they are.
    std::lock_guard lock(g_store_lock);
    auto loaded = read_store();
    if (!loaded) return fail(loaded.error());
    claude::Store& store = loaded->store;
    if (id != kDefaultClaudeAccount) {
      if (!has_account(store, id)) return fail(std::string(kAccountNotFound));
      store.servers[server] = id;
    } else {
      // The default is recorded by having no entry.
      store.servers.erase(server);
    }
    if (auto saved = write_store(*loaded); !saved) return saved;
  }
  // The next session of the server starts with the chosen folder.
  agents::close_terminal_session(app, server);
  agents::close_chat_session(app, server);
  return {};
}

}  // namespace ov::claude_accounts
