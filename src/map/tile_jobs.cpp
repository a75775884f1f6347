// Drawing one tile: the server's texture set, the regions under the tile
// (each decoded once, however many tiles ask at the same time), the
// rasteriser, and the store of a complete tile.
#include "map/tile_jobs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "live/companion_data.hpp"
#include "map/picture_codec.hpp"
#include "map/tile_render.hpp"
#include "panel/panel_store.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"
#include "ssh/files.hpp"

namespace ov::map {
namespace {

namespace fs = std::filesystem;

// A summary is 2.6 MB inflated; no usable one comes anywhere near this.
constexpr size_t kMapFileLimit = 16 * 1024 * 1024;
// Beyond the world border nothing is ever drawn.
constexpr int64_t kWorldLimit = 30'000'000;

// A file of the add-on's map folder on the server's place: none when it is
// not there. Remote reads stop at the same limit as local ones.
Result<std::optional<std::string>> read_addon_map_file(const ServerInstance& server, std::string_view name) {
  // The name is relative to the map folder and may carry the realm in front, which is why both
  // folder helpers are called with an empty realm.
  if (is_local_server(server)) return read_map_file(local_map_dir(server, "") / std::string(name), kMapFileLimit);
  std::string path = remote_map_dir(server, "") + "/" + std::string(name);
  Result<std::string> bytes;
  if (is_panel_server(server)) {
    auto target = panel::resolve_panel_target(server);
    if (!target) return fail(target.error());
    bytes = target->api.download_file(target->ref, path, kMapFileLimit);
  } else {
    auto read = ssh_read_file(server.remoteHost, server.path, path, kMapFileLimit);
    // The SSH error is reduced to its text so that both remote kinds meet in one result type and
    // share the check below.
    bytes = read ? Result<std::string>(std::move(*read)) : fail(std::move(read.error().text));
  }
  if (!bytes) {
    // Absent and failed must stay apart: an absent file is a lasting answer that callers may
    // cache, while an error makes them try again later.
    if (is_not_found_error(bytes.error())) return std::optional<std::string>();
    return fail(bytes.error());
  }
  return std::optional<std::string>(std::move(*bytes));
}

// One region's map file. A remote one is kept in the working folder's
// map-cache under its time and size, so an unchanged region is fetched once.
Result<std::optional<std::string>> fetch_region_summary(const TileJob& job, int32_t rx, int32_t rz) {
  std::string name = job.realm + "/" + region_file_name(rx, rz);
  std::optional<std::pair<uint64_t, uint64_t>> stamp;
  if (job.index)
    if (auto it = job.index->find({rx, rz}); it != job.index->end()) stamp = it->second;
  // Without an index entry there is no time and size to tell an old copy from a current one, so
  // the file is read directly. Local files need no copy.
  if (is_local_server(job.server) || !stamp) return read_addon_map_file(job.server, name);
  auto data = instance_data_dir(job.server.id);
  if (!data) return fail(data.error());
  fs::path mirror = *data / "map-cache" / job.realm;
  // The closing dot matters for the clean-up below: "r.1.2." does not match the copies of region
  // 1, 20.
  std::string prefix = "r." + std::to_string(rx) + "." + std::to_string(rz) + ".";
  // Region 1, 2 with stamp (1000, 4096) is kept as "r.1.2.1000-4096.mnm"; a changed stamp gives
  // another name, so an outdated copy is never picked up.
  fs::path copy = mirror / (prefix + std::to_string(stamp->first) + "-" + std::to_string(stamp->second) + ".mnm");
  // A missing or unreadable copy is not an error; the remote file is fetched instead.
  if (auto kept = read_map_file(copy, kMapFileLimit); kept && *kept) return kept;
  auto bytes = read_addon_map_file(job.server, name);
  if (!bytes || !*bytes) return bytes;
  std::error_code ec;
  fs::create_directories(mirror, ec);
  // Older copies of this region go before the new one is written. The other way round, the new
  // copy would match the prefix and be deleted too.
  for (fs::directory_iterator it(mirror, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().native().starts_with(prefix)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  // The bytes are already in hand, so a failed write costs only another fetch next time.
  static_cast<void>(write_file_atomically(copy, **bytes));
  return bytes;
}

SharedTextures load_texture_set(const TileJob& job, MapTables& tables) {
  if (auto set = tables.textures(job.server.id)) return set;
  // Set only when a read fails, not when a file is absent. A set built without some files is
  // therefore cached if they do not exist, but is built again for the next tile if the server
  // could not be read.
  bool temporary = false;
  auto read = [&](const char* name) -> std::optional<std::string> {
    auto bytes = read_addon_map_file(job.server, name);
    if (!bytes) {
      temporary = true;
      return std::nullopt;
    }
    return *bytes;
  };
  auto grass = read("grass.png");
  auto foliage = read("foliage.png");
  auto palette = read("palette.json");
  auto set = std::make_shared<const TextureSet>(build_texture_set(palette.value_or(""), grass, foliage));
  if (!temporary) tables.store_textures(job.server.id, set);
  return set;
}

Result<std::string> blank_tile() {
  Picture blank;
  blank.width = blank.height = 128;
  // All zero bytes, alpha included, make the tile fully transparent.
  blank.rgba.assign(128 * 128 * 4, 0);
  return encode_png(blank);
}

}  // namespace

std::string remote_map_dir(const ServerInstance& server, std::string_view realm) {
  std::string dir = live::companion_data_rel_dir(server.core) + "/map";
  if (!realm.empty()) dir += "/" + std::string(realm);
  return dir;
}

fs::path local_map_dir(const ServerInstance& server, std::string_view realm) {
  fs::path dir = live::companion_data_dir(server.path) / "map";
  if (!realm.empty()) dir /= std::string(realm);
  return dir;
}

Result<std::optional<std::string>> read_map_file(const fs::path& file, size_t limit) {
  // a FIFO in a tile's place fails at once instead of holding the worker
  struct stat st{};
  auto opened = platform::open_file_at(AT_FDCWD, file.c_str(), true, &st);
  if (!opened) {
    if (opened.error() == ENOENT || opened.error() == ENOTDIR) return std::optional<std::string>();
    return fail(msg::failure_reason(opened.error()));
  }
  // The descriptor is a plain number from here on, so each way out below has to close it.
  int fd = opened->release();
  std::string bytes;
  // The extra byte gives room to notice the end or an excess: a 4,096-byte file gets 4,097, and
  // the second read returns 0. A file over the limit fills limit + 1 bytes and is refused after
  // the loop.
  size_t cap = std::min<size_t>(static_cast<size_t>(st.st_size), limit) + 1;
  bytes.resize(cap);
  size_t got = 0;
  while (got < cap) {
    ssize_t n = ::read(fd, bytes.data() + got, cap - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before the close, which may overwrite errno.
      int error = errno;
      ::close(fd);
      return fail(msg::failure_reason(error));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > limit) return fail("file is larger than " + std::to_string(limit) + " bytes");
  bytes.resize(got);
  return std::optional<std::string>(std::move(bytes));
}

uint32_t void_fill_word(std::string_view realm) {
  bool off = realm == "overworld" || realm == "nether" || realm.ends_with("-cave");
  return off ? kVoidFillOff : kVoidFillOn;
}

Result<std::string> run_tile_job(const TileJob& job) {
  MapTables& tables = map_tables();
  // A tile is 128 pixels wide and each pixel spans 2^z blocks: z = 0 covers 128 blocks, z = 2
  // covers 512, z = -1 covers 64.
  const int64_t side = static_cast<int64_t>(128.0f * std::ldexp(1.0f, job.z));
  const int64_t x0 = int64_t{job.tx} * side, z0 = int64_t{job.ty} * side;
  // Blank only if the whole tile lies beyond the limit. With 512-block tiles, tx = 58593 starts at
  // 29,999,616 and is drawn, while 58594 starts at 30,000,128 and is not.
  bool outside = x0 + side <= -kWorldLimit || x0 >= kWorldLimit || z0 + side <= -kWorldLimit || z0 >= kWorldLimit;

  Result<std::string> png;
  bool partial = false;
  if (outside) {
    png = blank_tile();
  } else {
    SharedTextures textures = load_texture_set(job, tables);
    // Captures this call's locals by reference, so it is valid only while the job runs.
    RegionLoader loader = [&](int32_t rx, int32_t rz) -> SharedRegion {
      RegionKey key{job.server.id, job.realm, rx, rz};
      if (auto hit = tables.region(key)) return hit;
      // The index lists the regions that exist, so one missing from it is stored as empty without
      // a read.
      if (job.index && !job.index->contains({rx, rz})) {
        tables.store_region(key, empty_map_region());
        return empty_map_region();
      }
      auto made = tables.region_flights().run(key, [&]() -> Result<SharedRegion> {
        // Looked up again inside the flight, because another one may have stored the region after
        // the first lookup.
        if (auto hit = tables.region(key)) return hit;
        // Taken before the fetch and compared afterwards: if the generation moved on meanwhile,
        // this tile still uses the region, but it is not stored for later ones.
        uint64_t generation = tables.region_generation();
        auto bytes = fetch_region_summary(job, rx, rz);
        if (!bytes) return fail(bytes.error());
        // An absent or undecodable file keeps the shared empty region, which is stored like any
        // other, so the file is not fetched again for each tile.
        SharedRegion region = empty_map_region();
        if (*bytes)
          if (auto parsed = parse_map_region(**bytes)) region = std::make_shared<const MapRegion>(std::move(*parsed));
        if (tables.region_generation() == generation) tables.store_region(key, region);
        return region;
      });
      if (!made) {
        // Only a failed fetch gets here. The gap is drawn as empty but not stored as a region, so
        // a later tile asks again.
        partial = true;
        return empty_map_region();
      }
      return *made;
    };
    MapImageRequest request;
    request.x0 = x0;
    request.z0 = z0;
    request.blocks_per_pixel = std::ldexp(1.0f, job.z);
    request.night = job.night;
    request.void_fill = void_fill_word(job.realm);
    png = render_map_image(loader, *textures, request);
  }
  if (!png) return fail(png.error());
  std::string text = png_data_url(*png);
  // The flag is stored with the tile, and the "partial:" prefix tells the caller the same, so a
  // tile with gaps can be told from a finished one.
  tables.store_tile(job.key, text, partial);
  return partial ? "partial:" + text : text;
}

}  // namespace ov::map
