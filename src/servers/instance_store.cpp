#include "servers/instance_store.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/file_stamp.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"
#include "platform/open_beneath.hpp"
#include "servers/older_layout.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::mutex g_instances_lock;

// The list as the file held it when last read, its paths in their plain
// form (`linked` is settled on every load). Kept only for a file whose stamp
// will tell its next change, and dropped by every save of this process.
struct ParsedInstances {
  fs::path path;
  std::optional<FileStamp> stamp;
  uint64_t saves = 0;
  // shared, so that a listing copies it without holding the lock
  std::shared_ptr<const std::vector<ServerInstance>> list;
};
std::mutex g_parsed_instances_lock;
ParsedInstances g_parsed_instances;
std::atomic<uint64_t> g_instance_saves{0};

// Forward slashes only; on Linux letter case is part of the name.
std::string comparison_key(std::string_view text) {
  std::string key(text);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

// A folder by what it is: whether a name still leads to it.
struct FolderIdentity {
  uint64_t device = 0, inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> folder_identity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The keys as last worked out, for the roots as they were named then and
// the folder that each name and each real path led to. While every one of
// them still leads to its folder the keys stand: a look at each in place of
// the walk of every component that finding a real path takes, on every
// listing. Roots that are not there yet are worked out anew each time.
struct KeptRoots {
  std::vector<fs::path> named;
  std::vector<std::pair<fs::path, FolderIdentity>> leads;
  std::vector<std::string> keys;
};
std::mutex g_kept_roots_lock;
std::optional<KeptRoots> g_kept_roots;

// The roots as they stand, made or not: the chosen one and the default, each
// also by its real path.
Result<std::vector<std::string>> root_keys() {
  auto fallback = default_servers_root();
  auto custom = custom_servers_root();
  if (!custom) return fail(custom.error());
  std::optional<fs::path> chosen = *custom;
  if (!chosen && fallback) chosen = *fallback;
  std::vector<fs::path> named;
  for (const std::optional<fs::path>& root : {chosen, fallback ? std::optional(*fallback) : std::nullopt})
    if (root && std::find(named.begin(), named.end(), *root) == named.end()) named.push_back(*root);

  std::optional<KeptRoots> kept;
  {
    std::lock_guard lock(g_kept_roots_lock);
    if (g_kept_roots && g_kept_roots->named == named) kept = g_kept_roots;
  }
  if (kept && std::all_of(kept->leads.begin(), kept->leads.end(),
                          [](const auto& lead) { return folder_identity(lead.first) == lead.second; }))
    return std::move(kept->keys);

  KeptRoots worked{named, {}, {}};
  bool all_there = true;
  auto add = [&](const fs::path& path) {
    std::string key = comparison_key(path_text(path));
    while (!key.empty() && key.back() == '/') key.pop_back();
    if (key.empty() || std::find(worked.keys.begin(), worked.keys.end(), key) != worked.keys.end()) return;
    worked.keys.push_back(std::move(key));
  };
  for (const fs::path& root : named) {
    add(root);
    std::error_code ec;
    fs::path canonical = fs::canonical(root, ec);
    std::optional<FolderIdentity> of_root = folder_identity(root);
    if (ec || !of_root || folder_identity(canonical) != of_root) {
      all_there = false;
      continue;
    }
    canonical = strip_verbatim_prefix(canonical);
    add(canonical);
    worked.leads.emplace_back(root, *of_root);
    if (canonical != root) worked.leads.emplace_back(canonical, *of_root);
  }
  if (all_there) {
    std::lock_guard lock(g_kept_roots_lock);
    g_kept_roots = worked;
  }
  return std::move(worked.keys);
}

bool inside_a_root(const std::string& path_key, const std::vector<std::string>& roots) {
  for (const std::string& root : roots)
    if (path_key.size() > root.size() && path_key.starts_with(root) && path_key[root.size()] == '/')
      return true;
  return false;
}

// a stored path is text already
void settle_linked(ServerInstance& server, const std::vector<std::string>& roots) {
  server.linked = is_ssh_server(server) || !inside_a_root(comparison_key(server.path), roots);
}

std::vector<std::string> path_parts(std::string_view text) {
  std::vector<std::string> parts;
  if (!text.empty() && text.front() == '/') parts.emplace_back("/");
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(i, end - i);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    i = end + 1;
  }
  return parts;
}

}  // namespace

Result<fs::path> instances_path() { return store_path("instances.json"); }

Result<std::vector<ServerInstance>> load_instances() {
  auto path = instances_path();
  if (!path) return fail(path.error());
  // the save count before the file's stamp: a save in between misses the kept list
  const uint64_t saves = g_instance_saves.load();
  const auto read_at = std::chrono::system_clock::now();
  // the kept list while the file is still the one it was read from: a look, no open
  std::optional<std::vector<ServerInstance>> list;
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::shared_ptr<const std::vector<ServerInstance>> kept_list;
    {
      std::lock_guard lock(g_parsed_instances_lock);
      const ParsedInstances& kept = g_parsed_instances;
      if (kept.stamp == file_stamp(st) && kept.saves == saves && kept.path == *path) kept_list = kept.list;
    }
    if (kept_list) list = *kept_list;
  }
  if (!list) {
    auto text = read_store_file(*path, "서버 목록을 읽을 수 없어요: ", &st);
    if (!text) return fail(text.error());
    if (!*text) return std::vector<ServerInstance>{};  // no list yet
    auto parsed = json::parse_json<std::vector<ServerInstance>>(**text);
    if (!parsed) return fail("서버 목록 형식이 형식이 맞지 않아요: ", parsed.error());
    for (ServerInstance& server : *parsed) {
      server.path = path_text(strip_verbatim_prefix(server.path));
      if (server.serverJar) *server.serverJar = path_text(strip_verbatim_prefix(*server.serverJar));
    }
    const FileStamp stamp = file_stamp(st);
    if (stamp_settled(stamp, read_at)) {
      std::lock_guard lock(g_parsed_instances_lock);
      g_parsed_instances = {*path, stamp, saves, std::make_shared<const std::vector<ServerInstance>>(*parsed)};
    }
    list = std::move(*parsed);
  }

  // which servers are registered in place follows from the roots
  auto roots = root_keys();
  if (!roots) return fail(roots.error());
  for (ServerInstance& server : *list) settle_linked(server, *roots);
  return std::move(*list);
}

Result<> settle_linked(ServerInstance& server) {
  auto roots = root_keys();
  if (!roots) return fail(roots.error());
  settle_linked(server, *roots);
  return {};
}

Result<> save_instances(const std::vector<ServerInstance>& list) {
  auto path = instances_path();
  if (!path) return fail(path.error());
  if (auto kept = keep_if_unparseable(*path, [](std::string_view text) {
        return bool(json::parse_json<std::vector<ServerInstance>>(text));
      });
      !kept)
    return fail("서버 목록을 저장할 수 없어요: ", kept.error());
  // no server joins the list before the first start's note of which are older
  if (auto noted = write_unwritten_older_layout(); !noted) return fail("서버 목록을 저장할 수 없어요: ", noted.error());
  auto written = write_file_atomically(*path, json::to_pretty(list));
  g_instance_saves.fetch_add(1);
  if (!written) return fail("서버 목록을 저장할 수 없어요: ", written.error());
  return {};
}

std::unique_lock<std::mutex> lock_instances() { return std::unique_lock(g_instances_lock); }

Result<> change_instances(const std::function<Result<>(std::vector<ServerInstance>&)>& change) {
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  if (auto changed = change(*list); !changed) return changed;
  return save_instances(*list);
}

Result<ServerInstance> find_instance(std::string_view id) {
  auto list = load_instances();
  if (!list) return fail(list.error());
  for (ServerInstance& server : *list)
    if (server.id == id) return std::move(server);
  return fail(std::string(kInstanceNotFound));
}

Result<std::optional<ServerInstance>> find_remote_instance(std::string_view id) {
  auto list = load_instances();
  if (!list) return fail(list.error());
  for (ServerInstance& server : *list)
    if (server.id == id && is_ssh_server(server)) return std::optional(std::move(server));
  return std::optional<ServerInstance>{};
}

Result<std::optional<ServerInstance>> find_panel_instance(std::string_view id) {
  auto list = load_instances();
  if (!list) return fail(list.error());
  for (ServerInstance& server : *list)
    if (server.id == id && is_panel_server(server)) return std::optional(std::move(server));
  return std::optional<ServerInstance>{};
}

Result<> require_local_instance(std::string_view id, std::string_view feature) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  return require_local(*at, feature);
}

Result<LocatedInstance> locate_instance(std::string_view id) {
  auto list = load_instances();
  if (!list) return fail(list.error());
  LocatedInstance at;
  for (ServerInstance& server : *list) {
    if (server.id != id) continue;
    at.panel |= is_panel_server(server);
    at.ssh |= is_ssh_server(server);
    if (!at.server) at.server = std::move(server);
  }
  return at;
}

Result<> require_local(const LocatedInstance& at, std::string_view feature) {
  // the panel first, as every branch choice orders the places
  if (at.panel) return fail(std::string(feature) + "은(는) 아직 패널 서버에서 할 수 없어요.");
  if (at.ssh) return fail(std::string(feature) + "은(는) 아직 SSH 서버에서 할 수 없어요.");
  return {};
}

ServerInstance* find_in(std::vector<ServerInstance>& list, std::string_view id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const ServerInstance& s) { return s.id == id; });
  return it == list.end() ? nullptr : &*it;
}

bool same_folder(std::string_view stored, const fs::path& folder) {
  return path_parts(stored) == path_parts(folder.native());
}

bool is_within(const fs::path& path, const fs::path& folder) {
  auto inner = path_parts(path.native()), outer = path_parts(folder.native());
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

const ServerInstance* registered_at(const std::vector<ServerInstance>& list, const fs::path& folder) {
  auto want = path_parts(folder.native());
  for (const ServerInstance& server : list)
    if (path_parts(server.path) == want) return &server;
  return nullptr;
}

}  // namespace ov
