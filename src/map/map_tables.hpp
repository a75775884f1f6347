#pragma once
// What the world map keeps in memory: each realm's region index, decoded
// regions (an LRU within a byte budget), texture sets and finished tiles.
// Each table has its own lock, held for one look-up or store only. A region
// or a tile being made is made once: later askers wait for the first.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/result.hpp"
#include "map/map_colours.hpp"
#include "map/region_summary.hpp"

namespace ov::map {

// A region's (modification time, size) pair by its (x, z).
struct RegionCoordHash {
  size_t operator()(const std::pair<int32_t, int32_t>& p) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(static_cast<uint32_t>(p.first)) << 32 |
                                 static_cast<uint32_t>(p.second));
  }
};
using RegionIndex =
    std::unordered_map<std::pair<int32_t, int32_t>, std::pair<uint64_t, uint64_t>, RegionCoordHash>;
using SharedIndex = std::shared_ptr<const RegionIndex>;
using SharedTextures = std::shared_ptr<const TextureSet>;

struct RegionKey {
  std::string server, realm;
  int32_t x = 0, z = 0;
  bool operator==(const RegionKey&) const = default;
};

struct TileKey {
  std::string server, realm_key;
  int32_t z = 0, tx = 0, ty = 0;
  bool operator==(const TileKey&) const = default;
};

struct MapKeyHash {
  size_t operator()(const RegionKey& k) const;
  size_t operator()(const TileKey& k) const;
};

inline constexpr size_t kRegionBudgetBytes = 512ull * 1024 * 1024;
inline constexpr size_t kTileTableFull = 1201;

// A value made once for every asker that arrives while it is being made.
template <class Key, class Value>
class SingleFlight {
 public:
  // Runs make() unless another thread is making the same key; then waits
  // for that one's value (and makes it itself when that one faulted).
  Value run(const Key& key, const std::function<Value()>& make) {
    std::unique_lock lock(lock_);
    while (true) {
      auto it = flights_.find(key);
      if (it == flights_.end()) break;
      auto flight = it->second;
      done_.wait(lock, [&] { return flight->done; });
      if (flight->value) return *flight->value;
    }
    auto flight = std::make_shared<Flight>();
    flights_.emplace(key, flight);
    lock.unlock();
    std::optional<Value> value;
    try {
      value.emplace(make());
    } catch (...) {
      finish(key, flight, std::nullopt);
      throw;
    }
    finish(key, flight, value);
    return std::move(*value);
  }

 private:
  struct Flight {
    bool done = false;
    std::optional<Value> value;
  };
  void finish(const Key& key, const std::shared_ptr<Flight>& flight, const std::optional<Value>& value) {
    std::lock_guard lock(lock_);
    flights_.erase(key);
    flight->value = value;
    flight->done = true;
    done_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable done_;
  std::unordered_map<Key, std::shared_ptr<Flight>, MapKeyHash> flights_;
};

class MapTables {
 public:
  // map_index
  SharedIndex index(const std::string& server, const std::string& realm);
  void set_index(const std::string& server, const std::string& realm, SharedIndex index);

  // map_regions: none when absent. Storing over the budget drops the least
  // recently used regions.
  SharedRegion region(const RegionKey& key);
  void store_region(const RegionKey& key, SharedRegion region);
  // Keeps the server's regions of the realm that `keep` accepts.
  void prune_regions(const std::string& server, const std::string& realm,
                     const std::function<bool(int32_t, int32_t)>& keep);
  size_t region_bytes();
  size_t region_count();

  // map_tiles
  std::optional<std::string> tile(const TileKey& key);
  // A full table is emptied first; a partial tile is not stored.
  void store_tile(const TileKey& key, const std::string& text, bool partial);
  void drop_server_tiles(const std::string& server);
  size_t tile_count();

  // map_textures
  SharedTextures textures(const std::string& server);
  void store_textures(const std::string& server, SharedTextures set);
  void drop_textures(const std::string& server);

  // Bumped by every prune: a region made before it is not stored after it.
  uint64_t region_generation();

  SingleFlight<RegionKey, Result<SharedRegion>>& region_flights() { return region_flights_; }
  SingleFlight<TileKey, Result<std::string>>& tile_flights() { return tile_flights_; }

 private:
  struct IndexKeyHash {
    size_t operator()(const std::pair<std::string, std::string>& k) const {
      return std::hash<std::string>()(k.first) * 31 + std::hash<std::string>()(k.second);
    }
  };
  struct RegionSlot {
    SharedRegion region;
    size_t bytes = 0;
    std::list<RegionKey>::iterator used;
  };

  std::mutex index_lock_;
  std::unordered_map<std::pair<std::string, std::string>, SharedIndex, IndexKeyHash> index_;

  std::mutex regions_lock_;
  std::unordered_map<RegionKey, RegionSlot, MapKeyHash> regions_;
  std::list<RegionKey> recently_used_;  // most recent first
  size_t region_bytes_ = 0;
  uint64_t region_generation_ = 0;

  std::mutex tiles_lock_;
  std::unordered_map<TileKey, std::string, MapKeyHash> tiles_;

  std::mutex textures_lock_;
  std::unordered_map<std::string, SharedTextures> textures_;

  SingleFlight<RegionKey, Result<SharedRegion>> region_flights_;
  SingleFlight<TileKey, Result<std::string>> tile_flights_;
};

// The process's tables, made empty on first use.
MapTables& map_tables();

}  // namespace ov::map
