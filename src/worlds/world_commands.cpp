// The worlds of a server: their folders with each dimension, and the
// settings in level.dat, on every place. A remote world's settings files are
// copied into a local mirror, changed there with the same NBT code, and the
// changed copies sent back.
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "backups/saved_copy.hpp"
#include "base/text.hpp"
#include "commands/define.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "files/instance_files.hpp"
#include "map/map_folders.hpp"
#include "platform/local_tree.hpp"
#include "records/inputs.hpp"
#include "servers/instance_store.hpp"
#include "servers/operation_lock.hpp"
#include "servers/stopped_guard.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/shell_text.hpp"
#include "worlds/level_data.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

using files::Place;

// A folder that cannot be examined counts as having no level.dat, since the error code is dropped.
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

// The lookup compares path strings exactly, so the folder must be spelled as folder_bytes recorded
// it. A folder not in the map gives no value rather than a size of 0.
std::optional<uint64_t> measured(const std::unordered_map<std::string, uint64_t>& sizes, const fs::path& folder) {
  auto it = sizes.find(folder.native());
  if (it == sizes.end()) return std::nullopt;
  return it->second;
}

// The trimmed world name when it is one plain folder name.
Result<std::string> checked_world_name(std::string_view world) {
  std::string name = trim(world);
  // The name is joined to the server folder and, for a remote world, to the mirror folder too.
  // Separators, a leading dot and a NUL are refused so that it can only stand for one folder
  // directly below them: "world" passes, "../world" and "a/b" do not.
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
  // Both paths are made canonical before they are compared. A link inside the server folder is
  // then judged by where it leads, so a world linked from outside is refused, while one linked to
  // another place inside it still opens.
  fs::path folder = fs::canonical(server.path, ec);
  if (ec) return fail("level.dat 파일을 찾을 수 없어요.");
  fs::path level = fs::canonical(folder / *name / "level.dat", ec);
  if (ec) return fail("level.dat 파일을 찾을 수 없어요.");
  if (!is_within(level, folder) || level == folder) return fail("서버 폴더 밖의 월드는 열 수 없어요.");
  if (!fs::is_regular_file(level, ec)) return fail("level.dat 파일을 찾을 수 없어요.");
  return level;
}

Result<std::vector<WorldEntry>> local_worlds(const ServerInstance& server) {
  fs::path folder = server.path;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return fail(msg::failure_reason(ec.value()));
  std::vector<WorldEntry> rows;
  for (; it != end; it.increment(ec)) {
    // An error in the middle of the walk ends the list early but keeps the rows found so far; only
    // a folder that cannot be opened at all is reported as a failure.
    if (ec) break;
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec)) continue;
    std::string name = path_text(it->path().filename());
    bool level = holds_level_dat(it->path());
    // Without a level.dat, only these two names are kept. They are the sibling folders that hold
    // the nether and the end of "world", so the next line names "world" as the world they belong
    // to.
    if (!level && name != "world_nether" && name != "world_the_end") continue;
    std::string world = name == "world_nether" || name == "world_the_end" ? "world" : name;
    fs::path world_folder = it->path();
    std::unordered_map<std::string, uint64_t> sizes;
    // One walk measures the whole folder and fills sizes for the folders in it, so the dimension
    // rows below look their size up instead of walking the same files again.
    uint64_t bytes = folder_bytes(world_folder, &sizes);
    if (auto row = world_entry(world_folder, name, realm_by_name(name), world, level, false, bytes))
      rows.push_back(std::move(*row));
    // Dimensions are looked for only in a folder with its own level.dat; "world_nether" without
    // one has its single row already.
    if (!level) continue;
    for (bool is_end : {false, true}) {
      auto region = map::region_dir(folder, it->path().filename().string(), is_end);
      // The region lookup may answer with a sibling such as world_nether/DIM-1. That folder gets
      // its own row from the outer loop, so only a region inside this world is added here;
      // otherwise the nether would be listed twice.
      if (!region || !is_within(region->lexically_normal(), world_folder.lexically_normal())) continue;
      std::string label = is_end ? "엔드" : "네더";
      // The row stands for the folder above "region", so for "world/DIM-1/region" it describes
      // "world/DIM-1".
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

// The folders of the server folder on an SSH host, with their dimensions, in
// one command: the same probing order as region_dir, done by the host's shell.
constexpr std::string_view kWorldScan = R"SH(row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$(du -sk "$2" | cut -f1)" "$(stat -c %Y "$2")" "$3" "$4" "$5" "$6"; }
for d in */; do
d=${d%/}
[ -d "$d" ] || continue
case "$d" in .*|logs|plugins|mods|config|libraries|cache|versions|crash-reports) continue;; esac
lvl=0; [ -f "$d/level.dat" ] && lvl=1
[ $lvl = 1 ] || [ -d "$d/region" ] || continue
realm=overworld; owner=$d
case "$d" in *_nether) realm=nether; owner=${d%_nether};; *_the_end) realm=end; owner=${d%_the_end};; esac
row "$d" "$d" $lvl $realm "$owner" 0
[ $lvl = 1 ] || continue
if [ -d "$d/dimensions/minecraft/the_nether/region" ]; then row "$d (nether)" "$d/dimensions/minecraft/the_nether" 0 nether "$d" 1
elif [ -d "$d/DIM-1/region" ]; then row "$d (nether)" "$d/DIM-1" 0 nether "$d" 1; fi
if [ -d "$d/dimensions/minecraft/the_end/region" ]; then row "$d (end)" "$d/dimensions/minecraft/the_end" 0 end "$d" 1
elif [ -d "$d/DIM1/region" ]; then row "$d (end)" "$d/DIM1" 0 end "$d" 1; fi
[ -d "$d/dimensions" ] || continue
find "$d/dimensions" -mindepth 3 -maxdepth 6 -type d -name region 2>/dev/null | while IFS= read -r r; do
dim=${r%/region}; rel=${dim#"$d/dimensions/"}
case "$rel" in minecraft/overworld|minecraft/the_nether|minecraft/the_end) continue;; esac
key=$(printf '%s' "$rel" | tr 'A-Z/' 'a-z.' | tr -c 'a-z0-9_.\n-' '_')
row "$d ($key)" "$dim" 0 "$key" "$d" 1
done
done)SH";

// A host that cannot be reached, or a script that fails, lists nothing.
std::vector<WorldEntry> ssh_worlds(const ServerInstance& server) {
  std::vector<WorldEntry> rows;
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return rows;
  // The scan uses relative paths, so it must start in the server folder; when the cd fails, exit 0
  // ends the script with no output and the list is empty. The quoting and the "--" keep spaces and
  // a leading dash in the path from being read as shell syntax or options.
  std::string script = "cd -- " + shell_quote(host_folder(server.path)) + " 2>/dev/null || exit 0\n" + std::string(kWorldScan);
  auto out = ssh_run(**conn, script);
  if (!out) return rows;
  for (const std::string& line : split_lines(out->out)) {
    // A line that does not parse is skipped, so one odd folder does not cost the rest of the list.
    auto row = parse_world_line(line);
    if (!row) continue;
    // du reports KiB and the row holds MiB: 2048 becomes 2.0.
    rows.push_back(WorldEntry{std::move(row->name), static_cast<double>(row->sizeKib) / 1024.0, row->modifiedAt,
                              row->hasLevelData, std::move(row->realm), std::move(row->world), row->insideParent});
  }
  return rows;
}

// The panel's top folders that are worlds; sizes are not measured there and
// dimensions inside a world are not looked for.
Result<std::vector<WorldEntry>> panel_worlds(App& app, const ServerInstance& server) {
  auto files = files::files_for(app, server, "월드 목록");
  if (!files) return fail(files.error());
  std::vector<WorldEntry> rows;
  // A top folder that cannot be listed gives an empty list, not an error; only failing to get file
  // access at all is reported.
  auto top = (*files)->list_dir("");
  if (!top) return rows;
  for (const FileRow& entry : *top) {
    if (!entry.directory) continue;
    std::string realm = realm_by_name(entry.name);
    // Folders named as nether or end are accepted by name alone. Any other folder must show a
    // level.dat, which costs one more listing request for each, so "plugins" is asked about and
    // then dropped.
    if (realm == "overworld") {
      auto inside = (*files)->list_dir(entry.name);
      if (!inside || std::none_of(inside->begin(), inside->end(), [](const FileRow& r) { return r.name == "level.dat"; }))
        continue;
    }
    // NaN marks the size as not measured, which a 0 could not do. The world column holds the
    // folder's own name, also for "world_nether".
    rows.push_back(WorldEntry{entry.name, std::nan(""), entry.modifiedAt, realm == "overworld", realm, entry.name,
                              false});
  }
  return rows;
}

// The limit applies to each fetched file by itself, not to their sum.
constexpr uint64_t kWorldFileCap = 16 * 1024 * 1024;
// Only these files go back to the server after an edit, in this order. The world generation file
// is fetched into the mirror as well but is never sent.
constexpr std::array<std::string_view, 2> kSentBack = {"level.dat", kGameRulesFile};
constexpr std::string_view kWorldGenFile = "dimensions/minecraft/overworld/data/minecraft/world_gen_settings.dat";

// One mirror at a time: a call empties the folder another may be reading.
std::mutex& world_mirror_lock() {
  // A single lock covers the mirrors of all servers and worlds, so a slow transfer for one also
  // holds up the others. The callers take it before mirror_world_files and keep it until they are
  // done with the copied files.
  static std::mutex lock;
  return lock;
}

// Fetches a remote world's settings files afresh into
// <working folder>/world-mirror/<world> and gives the mirror's level.dat.
Result<fs::path> mirror_world_files(files::InstanceFiles& files, const ServerInstance& server,
                                    const std::string& world) {
  auto data = instance_data_dir(server.id);
  if (!data) return fail(data.error());
  fs::path mirror = *data / "world-mirror" / world;
  // The old mirror goes first; otherwise a file that has since vanished from the server would stay
  // behind and be read as if it were current.
  std::error_code ec = platform::remove_tree(mirror);
  if (fs::create_directories(mirror, ec); ec) return fail(msg::failure_reason(ec.value()));
  // level.dat is the one file that must arrive: without it the call fails, while the two others
  // may be absent.
  auto level = files.read_bytes(world + "/level.dat", kWorldFileCap);
  if (!level) return fail("level.dat을 받을 수 없어요: " + level.error().text);
  if (auto written = write_file_atomically(mirror / "level.dat", *level); !written) return fail(written.error());
  for (std::string_view relative : {kGameRulesFile, kWorldGenFile}) {
    auto bytes = files.read_bytes(world + "/" + std::string(relative), kWorldFileCap);
    if (!bytes) continue;  // older layouts have neither
    fs::path copy = mirror / relative;
    // The relative paths can contain folders of their own, as the world generation file does, and
    // these have to exist before the copy is written.
    if (fs::create_directories(copy.parent_path(), ec); ec) return fail(msg::failure_reason(ec.value()));
    if (auto written = write_file_atomically(copy, *bytes); !written) return fail(written.error());
  }
  return mirror / "level.dat";
}

}  // namespace

// The three places treat failure differently: an SSH host that cannot be reached looks like a
// server without worlds, while the local and panel paths can return an error.
Result<std::vector<WorldEntry>> list_worlds(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  switch (files::place_of(*server)) {
    case Place::Panel: return panel_worlds(app, *server);
    case Place::Ssh: return ssh_worlds(*server);
    case Place::Local: break;
  }
  return local_worlds(*server);
}

Result<WorldSettings> read_world_settings(App& app, std::string id, std::string world) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // A local world is read where it lies, so this branch needs neither the mirror nor its lock;
  // world_level_dat_path checks the name itself.
  if (files::place_of(*server) == Place::Local) {
    auto level = world_level_dat_path(*server, world);
    if (!level) return fail(level.error());
    return read_level_dat(*level);
  }
  auto name = checked_world_name(world);
  if (!name) return fail(name.error());
  auto files = files::files_for(app, *server, "월드 설정");
  if (!files) return fail(files.error());
  // The lock has to outlast read_level_dat: another call for the same world would delete the
  // mirror while it is being read.
  std::lock_guard mirrored(world_mirror_lock());
  auto level = mirror_world_files(**files, *server, *name);
  if (!level) return fail(level.error());
  return read_level_dat(*level);
}

Result<> save_world_settings(App& app, WorldSettingsInput input) {
  auto server = find_instance(input.id);
  if (!server) return fail(server.error());
  Place place = files::place_of(*server);
  // A running server keeps these settings in memory and writes level.dat itself when it saves,
  // which would overwrite the edit.
  if (auto stopped = ensure_instance_stopped(app, input.id); !stopped) return stopped;
  // held stays in scope to the end of the function, through the transfers and the audit entry.
  auto held = OperationLock::take(input.id);
  if (!held) return fail(held.error());
  LevelChanges changes;
  changes.difficulty = input.difficulty;
  changes.hardcore = input.hardcore;
  changes.spawn = input.spawn;
  // Only the game rules are moved out of input; its id and world are still needed further down.
  changes.gameRules = std::move(input.gameRules);
  if (place != Place::Local) {
    auto name = checked_world_name(input.world);
    if (!name) return fail(name.error());
    auto files = files::files_for(app, *server, "월드 설정 저장");
    if (!files) return fail(files.error());
    std::lock_guard mirrored(world_mirror_lock());
    auto level = mirror_world_files(**files, *server, *name);
    if (!level) return fail(level.error());
    // The edit happens on the mirror's copy, so when it fails nothing on the server has changed.
    // The digest is kept for the audit entry.
    auto digest = write_level_dat(*level, changes);
    if (!digest) return fail(digest.error());
    // level.dat first: a failure later leaves the host's game rules as they were
    for (std::string_view relative : kSentBack) {
      fs::path copy = level->parent_path() / relative;
      std::error_code ec;
      // A world without a separate game rules file has none in the mirror either, and the loop
      // passes over it.
      if (!fs::is_regular_file(copy, ec)) continue;
      auto bytes = read_whole_file(copy);
      if (!bytes) return fail(bytes.error());
      if (auto sent = (*files)->write_file(*name + "/" + std::string(relative), *bytes); !sent) return sent;
    }
    // The entry is written only after every file was sent, so a failed save leaves no record of
    // success. Sixteen characters of the digest are enough to recognise the earlier file.
    append_audit_entry(app, input.id, "월드", place == Place::Ssh ? "level.dat 저장 (SSH)" : "level.dat 저장 (패널)",
                       input.world + " · 원본 SHA-256 " + digest->substr(0, 16));
    return {};
  }
  auto level = world_level_dat_path(*server, input.world);
  if (!level) return fail(level.error());
  // Taking the value unchecked is fine here: world_level_dat_path has already accepted the same
  // input through the same check. The trimmed name is needed for the relative paths below.
  std::string world = *checked_world_name(input.world);
  // the files as they were, before anything in them changes
  for (const fs::path& relative : {fs::path(world) / "level.dat", fs::path(world) / kGameRulesFile})
    if (auto kept = keep_copy_before_save(input.id, server->path, relative); !kept) return kept;
  // This changes the live file, so it comes after both copies were kept; a copy that fails ends
  // the save with the world untouched.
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
