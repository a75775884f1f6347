// The worlds of a server: their folders with each dimension, and the
// settings in level.dat. Local servers for now; SSH and panel servers are
// refused by name until their branches arrive.
#include <unordered_map>

#include "backups/saved_copy.hpp"
#include "commands/define.hpp"
#include "core/audit_log.hpp"
#include "core/list_orders.hpp"
#include "core/text.hpp"
#include "map/map_folders.hpp"
#include "records/inputs.hpp"
#include "servers/instance_store.hpp"
#include "servers/operation_lock.hpp"
#include "servers/stopped_guard.hpp"
#include "worlds/level_data.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

Result<ServerInstance> local_world_server(std::string_view id, std::string_view feature) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (!at->server) return fail(std::string(kInstanceNotFound));
  if (auto local = require_local(*at, feature); !local) return fail(local.error());
  return std::move(*at->server);
}

bool holds_level_dat(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "level.dat", ec);
}

// A name of at least 7 bytes ending "_nether" is the nether, of at least 8
// ending "_the_end" the end.
std::string realm_by_name(std::string_view name) {
  if (name.size() >= 7 && name.ends_with("_nether")) return "nether";
  if (name.size() >= 8 && name.ends_with("_the_end")) return "end";
  return "overworld";
}

std::optional<uint64_t> measured(const std::unordered_map<std::string, uint64_t>& sizes, const fs::path& folder) {
  auto it = sizes.find(folder.native());
  if (it == sizes.end()) return std::nullopt;
  return it->second;
}

// The trimmed world name when it is one plain folder name.
Result<std::string> checked_world_name(std::string_view world) {
  std::string name = trim(world);
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.front() == '.' ||
      name.find('\0') != std::string::npos)
    return fail("월드 이름이 형식이 맞지 않아요.");
  return name;
}

// <server>/<world>/level.dat, resolved, inside the server folder.
Result<fs::path> world_level_dat_path(const ServerInstance& server, std::string_view world) {
  auto name = checked_world_name(world);
  if (!name) return fail(name.error());
  std::error_code ec;
  fs::path folder = fs::canonical(server.path, ec);
  if (ec) return fail("level.dat 파일을 찾을 수 없어요.");
  fs::path level = fs::canonical(folder / *name / "level.dat", ec);
  if (ec) return fail("level.dat 파일을 찾을 수 없어요.");
  if (!is_within(level, folder) || level == folder) return fail("서버 폴더 밖의 월드는 열 수 없어요.");
  if (!fs::is_regular_file(level, ec)) return fail("level.dat 파일을 찾을 수 없어요.");
  return level;
}

}  // namespace

Result<std::vector<WorldEntry>> list_worlds(std::string id) {
  auto server = local_world_server(id, "월드 목록");
  if (!server) return fail(server.error());
  fs::path folder = server->path;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return fail(ec.message());
  std::vector<WorldEntry> rows;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec)) continue;
    std::string name = path_text(it->path().filename());
    bool level = holds_level_dat(it->path());
    if (!level && name != "world_nether" && name != "world_the_end") continue;
    std::string world = name == "world_nether" || name == "world_the_end" ? "world" : name;
    fs::path world_folder = it->path();
    std::unordered_map<std::string, uint64_t> sizes;
    uint64_t bytes = folder_bytes(world_folder, &sizes);
    if (auto row = world_entry(world_folder, name, realm_by_name(name), world, level, false, bytes))
      rows.push_back(std::move(*row));
    if (!level) continue;
    for (bool is_end : {false, true}) {
      auto region = map::region_dir(folder, it->path().filename().string(), is_end);
      if (!region || !is_within(region->lexically_normal(), world_folder.lexically_normal())) continue;
      std::string label = is_end ? "엔드" : "네더";
      if (auto row = world_entry(region->parent_path(), name + " (" + label + ")", is_end ? "end" : "nether",
                                 name, false, true, measured(sizes, region->parent_path())))
        rows.push_back(std::move(*row));
    }
    for (const map::CustomDimension& dim : map::list_custom_dimensions(world_folder))
      if (auto row = world_entry(dim.folder, name + " (" + dim.realm + ")", dim.realm, name, false, true,
                                 measured(sizes, dim.folder)))
        rows.push_back(std::move(*row));
  }
  sort_worlds_by_name(rows);
  return rows;
}

Result<WorldSettings> read_world_settings(std::string id, std::string world) {
  auto server = local_world_server(id, "월드 설정");
  if (!server) return fail(server.error());
  auto level = world_level_dat_path(*server, world);
  if (!level) return fail(level.error());
  return read_level_dat(*level);
}

Result<> save_world_settings(App& app, WorldSettingsInput input) {
  auto server = local_world_server(input.id, "월드 설정 저장");
  if (!server) return fail(server.error());
  if (auto stopped = ensure_instance_stopped(app, input.id); !stopped) return stopped;
  auto held = OperationLock::take(input.id);
  if (!held) return fail(held.error());
  auto level = world_level_dat_path(*server, input.world);
  if (!level) return fail(level.error());
  std::string world = *checked_world_name(input.world);
  // the files as they were, before anything in them changes
  for (const fs::path& relative : {fs::path(world) / "level.dat", fs::path(world) / kGameRulesFile})
    if (auto kept = keep_copy_before_save(input.id, server->path, relative); !kept) return kept;
  LevelChanges changes;
  changes.difficulty = input.difficulty;
  changes.hardcore = input.hardcore;
  changes.spawn = input.spawn;
  changes.gameRules = std::move(input.gameRules);
  auto digest = write_level_dat(*level, changes);
  if (!digest) return fail(digest.error());
  append_audit_entry(app, input.id, "월드", "level.dat 저장", input.world + " · 원본 SHA-256 " + digest->substr(0, 16));
  return {};
}

void register_world_commands(Registry& r) {
  define<&list_worlds>(r, {98, "list_worlds", CommandKind::Async, {"id"},
      "The worlds of this server with their dimensions. Where a dimension lies differs by core (table below); the "
      "only place that knows these places is the world map's region lookup (`region_dir`), which the map already "
      "used and which the list asks too, so that this knowledge lives in one place only.\n\n| Core | Nether folder "
      "|\n|---|---|\n| Paper, Purpur, Folia | `world_nether/DIM-1`, a sibling of the world folder |\n| vanilla, "
      "Forge, NeoForge, Fabric | `world/DIM-1`, inside the world folder |\n| 26.x | "
      "`world/dimensions/minecraft/the_nether` |",
      true, WebList::Read});
  define<&read_world_settings>(r, {137, "read_world_settings", CommandKind::Async, {"id", "world"}, "", true,
      WebList::Read});
  define<&save_world_settings>(r, {138, "save_world_settings", CommandKind::Async, {"input"},
      "Edits \"level.dat\", always through the stopped-server check, an automatic backup and a record of the hash "
      "of the file as it was before the edit.",
      true, WebList::Server, "input.id"});
}

}  // namespace ov
