// The map tables. The region table is an LRU: a hit moves the region to the
// front, and a store past the budget drops regions from the back (they are
// read and decoded again when a tile needs them).
#include "map/map_tables.hpp"

namespace ov::map {

// Holds the lookups and updates behind the map's four mutex-guarded tables. Each operation takes
// one lock and releases it on return, so no lock order has to be kept between tables. The region
// table is a hash map plus a recency list: a slot keeps an iterator to its list node, and
// region_bytes_ is the sum of the slots' sizes, so code that adds or drops a region must change
// all three together. Readers get shared pointers or copies, which outlive a later replacement.
size_t MapKeyHash::operator()(const RegionKey& k) const {
  size_t h = std::hash<std::string>()(k.server);
  h = h * 31 + std::hash<std::string>()(k.realm);
  // Going through uint32_t first stops a negative z from sign-extending over the half that holds
  // x: x = -1, z = 2 packs to 0xFFFFFFFF00000002.
  return h * 31 + std::hash<uint64_t>()(static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32 |
                                        static_cast<uint32_t>(k.z));
}

size_t MapKeyHash::operator()(const TileKey& k) const {
  size_t h = std::hash<std::string>()(k.server);
  h = h * 31 + std::hash<std::string>()(k.realm_key);
  h = h * 31 + std::hash<int32_t>()(k.z);
  return h * 31 + std::hash<uint64_t>()(static_cast<uint64_t>(static_cast<uint32_t>(k.tx)) << 32 |
                                        static_cast<uint32_t>(k.ty));
}

SharedIndex MapTables::index(const std::string& server, const std::string& realm) {
  std::lock_guard lock(index_lock_);
  auto it = index_.find({server, realm});
  return it == index_.end() ? nullptr : it->second;
}

void MapTables::set_index(const std::string& server, const std::string& realm, SharedIndex index) {
  std::lock_guard lock(index_lock_);
  // A null index removes the entry, so index() then answers null, as it does for a realm that was
  // never set.
  if (index) index_[{server, realm}] = std::move(index);
  else index_.erase({server, realm});
}

SharedRegion MapTables::region(const RegionKey& key) {
  std::lock_guard lock(regions_lock_);
  auto it = regions_.find(key);
  if (it == regions_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator kept in the slot stays valid.
  recently_used_.splice(recently_used_.begin(), recently_used_, it->second.used);
  return it->second.region;
}

void MapTables::store_region(const RegionKey& key, SharedRegion region) {
  // the shared empty region costs nothing
  size_t bytes = region && region != empty_map_region() ? region->memory_bytes() : 0;
  std::lock_guard lock(regions_lock_);
  // A replaced region is taken out first, or its bytes would be counted twice and its old list
  // node would be left behind.
  if (auto it = regions_.find(key); it != regions_.end()) {
    region_bytes_ -= it->second.bytes;
    recently_used_.erase(it->second.used);
    regions_.erase(it);
  }
  recently_used_.push_front(key);
  regions_.emplace(key, RegionSlot{std::move(region), bytes, recently_used_.begin()});
  region_bytes_ += bytes;
  // The newest region stays even when it alone exceeds the budget. With 300 MiB held, storing
  // another 300 MiB makes 600, over 512, so the back one goes.
  while (region_bytes_ > kRegionBudgetBytes && recently_used_.size() > 1) {
    auto last = regions_.find(recently_used_.back());
    region_bytes_ -= last->second.bytes;
    regions_.erase(last);
    recently_used_.pop_back();
  }
}

void MapTables::prune_regions(const std::string& server, const std::string& realm,
                              const std::function<bool(int32_t, int32_t)>& keep) {
  // keep runs under this non-recursive lock, so it must not call back into the region methods.
  std::lock_guard lock(regions_lock_);
  ++region_generation_;
  for (auto it = regions_.begin(); it != regions_.end();) {
    const RegionKey& k = it->first;
    if (k.server == server && k.realm == realm && !keep(k.x, k.z)) {
      region_bytes_ -= it->second.bytes;
      recently_used_.erase(it->second.used);
      it = regions_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t MapTables::region_bytes() {
  std::lock_guard lock(regions_lock_);
  return region_bytes_;
}

size_t MapTables::region_count() {
  std::lock_guard lock(regions_lock_);
  return regions_.size();
}

uint64_t MapTables::region_generation() {
  std::lock_guard lock(regions_lock_);
  return region_generation_;
}

std::optional<std::string> MapTables::tile(const TileKey& key) {
  std::lock_guard lock(tiles_lock_);
  auto it = tiles_.find(key);
  if (it == tiles_.end()) return std::nullopt;
  return it->second;
}

void MapTables::store_tile(const TileKey& key, const std::string& text, bool partial) {
  std::lock_guard lock(tiles_lock_);
  // The clearing comes before the partial check, so a partial tile arriving at a full table
  // empties it too.
  if (tiles_.size() >= kTileTableFull) tiles_.clear();
  if (!partial) tiles_[key] = text;
}

void MapTables::drop_server_tiles(const std::string& server) {
  std::lock_guard lock(tiles_lock_);
  std::erase_if(tiles_, [&](const auto& entry) { return entry.first.server == server; });
}

size_t MapTables::tile_count() {
  std::lock_guard lock(tiles_lock_);
  return tiles_.size();
}

SharedTextures MapTables::textures(const std::string& server) {
  std::lock_guard lock(textures_lock_);
  auto it = textures_.find(server);
  return it == textures_.end() ? nullptr : it->second;
}

void MapTables::store_textures(const std::string& server, SharedTextures set) {
  std::lock_guard lock(textures_lock_);
  textures_[server] = std::move(set);
}

void MapTables::drop_textures(const std::string& server) {
  std::lock_guard lock(textures_lock_);
  textures_.erase(server);
}

MapTables& map_tables() {
  static MapTables tables;
  return tables;
}

}  // namespace ov::map
