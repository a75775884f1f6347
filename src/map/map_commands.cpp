// The world map's commands: the drawn extent of a realm (which also resets
// the server's cached map) and one tile at a time, on every place.
#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <semaphore>

#include "commands/define.hpp"
#include "core/workers.hpp"
#include "files/instance_files.hpp"
#include "map/map_folders.hpp"
#include "map/tile_jobs.hpp"
#include "records/instance.hpp"
#include "records/map.hpp"
#include "servers/instance_store.hpp"

namespace ov {

namespace {

constexpr std::string_view kNoMapYet =
    "아직 그려진 지도가 없어요. Drovank 모드·플러그인을 넣은 서버를 켜 두면 1~2분 안에 그리기 시작해요.";
// Region numbers whose first and last block fit in 32 bits.
constexpr int32_t kRegionMin = -(1 << 22), kRegionMax = (1 << 22) - 1;

// A region is 512 blocks wide: region -4194304 begins at block -2147483648, and region 4194303
// ends at block 2147483647.
bool region_in_range(const std::pair<int32_t, int32_t>& region) {
  return region.first >= kRegionMin && region.first <= kRegionMax && region.second >= kRegionMin &&
         region.second <= kRegionMax;
}

// The same of a remote server's folder listing; a later row of the same
// region wins.
std::optional<map::RegionIndex> list_remote_region_index(App& app, const ServerInstance& server,
                                                         std::string_view realm) {
  auto rows = files::list_remote_instance_dir(app, server, map::remote_map_dir(server, realm));
  if (!rows) return std::nullopt;
  map::RegionIndex index;
  for (const FileRow& row : *rows) {
    if (row.directory) continue;
    auto region = map::parse_region_name(row.name);
    if (region && region_in_range(*region)) index[*region] = {row.modifiedAt, row.sizeBytes};
  }
  // An empty index means the folder was listed but holds no map files; none means it could not be
  // listed.
  return index;
}

// The realm's map files by region; none when the folder cannot be listed.
std::optional<map::RegionIndex> list_region_index(const std::filesystem::path& dir) {
  // The folder is closed on every way out, and a null handle is not passed to closedir.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
  if (!folder) return std::nullopt;
  map::RegionIndex index;
  while (dirent* entry = ::readdir(folder.get())) {
    auto region = map::parse_region_name(entry->d_name);
    if (!region || !region_in_range(*region)) continue;
    struct stat st{};
    // A file that disappears between the listing and this call is skipped and does not fail the
    // whole listing.
    if (::fstatat(::dirfd(folder.get()), entry->d_name, &st, 0) != 0) continue;
    // A time before 1970 is negative and would turn into a huge number when made unsigned, so it
    // counts as 0.
    uint64_t modified = st.st_mtim.tv_sec > 0 ? static_cast<uint64_t>(st.st_mtim.tv_sec) : 0;
    index[*region] = {modified, static_cast<uint64_t>(st.st_size)};
  }
  return index;
}

// One tile job at a time per core; waiting calls hold no memory of their own.
std::counting_semaphore<1024>& tile_job_slots() {
  // At least one slot, since with none every acquire would wait for good, and at most 1024, the
  // limit in the semaphore's type. An unknown processor count is taken as 2.
  static std::counting_semaphore<1024> slots(static_cast<std::ptrdiff_t>(std::clamp(available_processors().value_or(2), 1u, 1024u)));
  return slots;
}

}  // namespace

// Lists the realm's files afresh, compares them with the listing kept from last time, clears what
// the server had cached and then works out the extent. The clearing happens even when there is no
// map to show.
Result<MapBounds> world_map_bounds(App& app, std::string id, std::optional<std::string> realm_arg) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string realm = map::map_realm(realm_arg.value_or("overworld"));
  std::optional<map::RegionIndex> listed = is_local_server(*server)
                                               ? list_region_index(map::local_map_dir(*server, realm))
                                               : list_remote_region_index(app, *server, realm);
  map::SharedIndex fresh = listed ? std::make_shared<const map::RegionIndex>(std::move(*listed)) : nullptr;

  map::MapTables& tables = map::map_tables();
  // Must be read before set_index below replaces it, as the comparison needs the earlier listing.
  map::SharedIndex old = tables.index(id, realm);
  // The callback answers true when a region has the same time and size in both listings or is in
  // neither. If either listing is missing, nothing counts as unchanged.
  tables.prune_regions(id, realm, [&](int32_t x, int32_t z) {
    if (!old || !fresh) return false;
    auto a = old->find({x, z});
    auto b = fresh->find({x, z});
    if (a == old->end() || b == fresh->end()) return a == old->end() && b == fresh->end();
    return a->second == b->second;
  });
  tables.drop_server_tiles(id);
  tables.drop_textures(id);
  // Stored even when null, so later tile jobs do not go on with a listing that could no longer be
  // read.
  tables.set_index(id, realm, fresh);

  if (!fresh || fresh->empty()) return fail(std::string(kNoMapYet));
  // The limits start the wrong way round so that the first region sets all four. The check above
  // guarantees that there is at least one.
  int32_t min_x = INT32_MAX, min_z = INT32_MAX, max_x = INT32_MIN, max_z = INT32_MIN;
  for (const auto& [region, stamp] : *fresh) {
    min_x = std::min(min_x, region.first);
    max_x = std::max(max_x, region.first);
    min_z = std::min(min_z, region.second);
    max_z = std::max(max_z, region.second);
  }
  // The upper limits are exclusive: regions -1 to 0 give -512 to 512.
  return MapBounds{min_x * 512, min_z * 512, (max_x + 1) * 512, (max_z + 1) * 512};
}

Result<std::string> render_map_tile(std::string id, std::optional<std::string> realm_arg, int32_t z, int32_t tx,
                                    int32_t ty, std::optional<bool> night_arg) {
  std::string realm = map::map_realm(realm_arg.value_or("overworld"));
  // Clamped before the key is built, so a scale of 9 and a scale of 5 share one stored tile.
  z = std::clamp(z, -4, 5);
  bool night = night_arg.value_or(false);
  // map_realm never lets a "#" through, so a night key cannot match the name of another realm.
  map::TileKey key{id, night ? realm + "#night" : realm, z, tx, ty};
  map::MapTables& tables = map::map_tables();
  // A stored tile is returned without looking up the server.
  if (auto stored = tables.tile(key)) return *stored;

  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // The job holds its own reference to the listing, so a world_map_bounds call that replaces it
  // meanwhile does not change what this job sees.
  map::TileJob job{std::move(*server), realm, key, tables.index(id, realm), z, tx, ty, night};
  return tables.tile_flights().run(key, [&]() -> Result<std::string> {
    // Looked up again because another call may have stored the tile since the first look. It comes
    // before the slot is taken, so a hit does not wait for one.
    if (auto stored = tables.tile(key)) return *stored;
    tile_job_slots().acquire();
    // The destructor gives the slot back on success, failure and exception alike.
    struct Release {
      ~Release() { tile_job_slots().release(); }
    } release;
    // An exception from drawing becomes an ordinary failure of this one tile.
    try {
      return run_on_network_worker([&] { return map::run_tile_job(job); });
    } catch (const std::exception& e) {
      return fail("지도 조각을 그릴 수 없어요: ", e.what());
    }
  });
}

void register_map_commands(Registry& r) {
  define<&render_map_tile>(
      r, {106, "render_map_tile", CommandKind::Async, {"id", "realm", "z", "tx", "ty", "night"},
          "Draws the map in tiles, each drawn once and then reused: dragging draws only the tiles newly in view, and "
          "coming back reuses the tiles drawn before. The scale `z` is a power of two only, since arbitrary scales "
          "would make every tile different and nothing could be cached; the screen stretches to fill the scales "
          "between. `z` 0 is one block per pixel, 2 is four blocks per pixel, -2 is four pixels per block.",
          true, WebList::Read});
  define<&world_map_bounds>(
      r, {107, "world_map_bounds", CommandKind::Async, {"id", "realm"},
          "Where the drawn land of this world begins and ends, that is what the map shows when it is first opened. "
          "Only the tile names that the add-on wrote are looked at; as the command is called each time the map "
          "opens, it also clears that server's old tile cache, so that places the add-on has drawn since show when "
          "the map is opened again.",
          true, WebList::Read});
}

}  // namespace ov
