// Decoding of the add-on's region summaries. The inflate is bounded: it
// stops once the header and the column block are in, and gives up past
// 16 MiB, so a crafted file cannot make the map allocate more than that.
#include "map/region_summary.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include "base/text.hpp"

namespace ov::map {
namespace {

// A column record is five big-endian fields: block, floor block, biome and height at two bytes
// each, then water depth and block light at one byte each. With 262,144 columns the block comes to
// 2,621,440 bytes.
constexpr size_t kColumnRecord = 10;
constexpr size_t kColumnBytes = kRegionColumns * kColumnRecord;
constexpr size_t kInflateLimit = 16 * 1024 * 1024;
constexpr size_t kInflateStart = kColumnBytes + 4096;

std::atomic<uint64_t> g_region_decodes{0};

// from_chars takes a minus sign but no plus sign, so a leading plus is stripped by hand; "+-5" is
// turned down here because the rest would otherwise parse as -5. "2147483648" overflows and gives
// no value.
std::optional<int32_t> region_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "12a" parses as 12 but stops before the "a".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Where the column block starts once the name tables are complete; 0 while
// more bytes are needed; SIZE_MAX when the header can never be valid.
size_t column_block_offset(const std::vector<uint8_t>& buf) {
  // A valid offset is at least 8 (the mark and two empty tables), so 0 is free to mean "not yet".
  // One block name of 15 bytes and no biomes gives 4 + 2 + 17 + 2 = 25.
  if (buf.size() >= 4 && std::memcmp(buf.data(), "MNM2", 4) != 0) return SIZE_MAX;
  size_t at = 4;
  for (int table = 0; table < 2; ++table) {
    if (buf.size() < at + 2) return 0;
    size_t count = be16(&buf[at]);
    at += 2;
    for (size_t i = 0; i < count; ++i) {
      if (buf.size() < at + 2) return 0;
      at += 2 + be16(&buf[at]);
    }
    // The loop checks only that each length field is there; this check covers the bytes of the
    // table's last name.
    if (buf.size() < at) return 0;
  }
  return at;
}

// The decompressed bytes up to the end of the column block; none when the
// stream is not gzip, ends early or needs more than the limit.
std::optional<std::vector<uint8_t>> inflate_summary(std::string_view file_bytes, size_t& columns_at) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib accept a gzip wrapper only.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file_bytes.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(file_bytes.size(), UINT32_MAX));
  std::vector<uint8_t> out;
  out.reserve(kInflateStart);
  size_t want = 0;
  bool ok = false;
  while (true) {
    // The last chunk shrinks to what the limit leaves. Once the output is full the chunk is 0 and
    // the loop gives up.
    size_t chunk = std::min<size_t>(64 * 1024, kInflateLimit - out.size());
    if (chunk == 0) break;
    size_t before = out.size();
    out.resize(before + chunk);
    zs.next_out = out.data() + before;
    zs.avail_out = static_cast<uInt>(chunk);
    int rc = inflate(&zs, Z_NO_FLUSH);
    // Cut back to what inflate really wrote before the header is scanned; otherwise the zero
    // padding would be read as empty name tables.
    out.resize(before + chunk - zs.avail_out);
    if (want == 0) {
      size_t offset = column_block_offset(out);
      if (offset == SIZE_MAX) break;
      if (offset != 0) {
        columns_at = offset;
        want = offset + kColumnBytes;
      }
    }
    // Tested before the return code, so a stream that ends in the same call that completes the
    // block still counts.
    if (want != 0 && out.size() >= want) {
      ok = true;
      break;
    }
    if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
    // No progress with no input left means the file was cut short; without this exit the loop
    // would spin.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  if (!ok) return std::nullopt;
  out.resize(want);
  return out;
}

// Reads without bounds checks: the buffer must come from inflate_summary, which has already walked
// both tables. It leaves the position after the table, so a second call reads the next one.
std::vector<std::string> read_names(const std::vector<uint8_t>& buf, size_t& at) {
  size_t count = be16(&buf[at]);
  at += 2;
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    size_t length = be16(&buf[at]);
    names.push_back(to_utf8_lossy(std::string_view(reinterpret_cast<const char*>(&buf[at + 2]), length)));
    // Advances by the stored byte length, not by the converted name's, which can differ when bad
    // UTF-8 is replaced.
    at += 2 + length;
  }
  return names;
}

bool any_suffix(std::string_view path, std::initializer_list<std::string_view> endings) {
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return path.ends_with(e); });
}

}  // namespace

// Counts capacity rather than size, since that is what the vectors hold. The seven column arrays
// alone take at least 2,883,584 bytes.
size_t MapRegion::memory_bytes() const {
  size_t bytes = sizeof(MapRegion);
  bytes += blocks.capacity() * 2 + floor_blocks.capacity() * 2 + biomes.capacity() * 2 + heights.capacity() * 2;
  bytes += water_depths.capacity() + block_light.capacity() + void_marks.capacity();
  for (const auto& n : block_names) bytes += n.capacity() + sizeof n;
  for (const auto& n : biome_names) bytes += n.capacity() + sizeof n;
  return bytes;
}

std::optional<std::pair<int32_t, int32_t>> parse_region_name(std::string_view name) {
  // The length check keeps "r.mnm" out, where the prefix and the ending share one dot and the
  // subtraction below would wrap.
  if (name.size() < 6 || !name.starts_with("r.") || !name.ends_with(".mnm")) return std::nullopt;
  std::string_view middle = name.substr(2, name.size() - 6);
  size_t dot = middle.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto x = region_number(middle.substr(0, dot));
  // Splitting at the first dot leaves any further dot in the second number, where it fails:
  // "r.-3.12.mnm" gives (-3, 12), "r.1.2.3.mnm" gives nothing.
  auto z = region_number(middle.substr(dot + 1));
  if (!x || !z) return std::nullopt;
  return std::pair{*x, *z};
}

std::string region_file_name(int32_t x, int32_t z) {
  return "r." + std::to_string(x) + "." + std::to_string(z) + ".mnm";
}

std::optional<MapRegion> parse_map_region(std::string_view file_bytes) {
  size_t at = 0;
  auto buf = inflate_summary(file_bytes, at);
  if (!buf) return std::nullopt;
  MapRegion r;
  size_t names_at = 4;
  r.block_names = read_names(*buf, names_at);
  r.biome_names = read_names(*buf, names_at);

  // Plant heights are worked out once per name, so the column loop does a lookup instead of string
  // matching.
  std::vector<int> plants(r.block_names.size());
  for (size_t i = 0; i < plants.size(); ++i) plants[i] = plant_height(r.block_names[i]);

  r.blocks.resize(kRegionColumns);
  r.floor_blocks.resize(kRegionColumns);
  r.biomes.resize(kRegionColumns);
  r.heights.resize(kRegionColumns);
  r.water_depths.resize(kRegionColumns);
  r.block_light.resize(kRegionColumns);
  r.void_marks.resize(kRegionColumns);
  const uint8_t* p = buf->data() + at;
  for (size_t i = 0; i < kRegionColumns; ++i, p += kColumnRecord) {
    uint16_t block = be16(p);
    // 0xFFFE marks a void column. It becomes kNoBlock plus a void mark, so readers of the blocks
    // need to know only one "nothing" value.
    if (block == 0xFFFE) {
      block = kNoBlock;
      r.void_marks[i] = 1;
      r.has_void_marks = true;
    }
    r.blocks[i] = block;
    r.floor_blocks[i] = be16(p + 2);
    r.biomes[i] = be16(p + 4);
    // A table has at most 65,535 names, so kNoBlock never indexes it and gets no correction;
    // neither does a number beyond the table.
    int plant = block < plants.size() ? plants[block] : 0;
    // The subtraction is done in int and narrowed through 16 bits to restore the sign: stored
    // 0xFFC0 (-64) under a one-block plant is 65472 - 1 = 65471, which reads as -65.
    r.heights[i] = static_cast<int16_t>(static_cast<uint16_t>(be16(p + 6) - plant));
    r.water_depths[i] = p[8];
    r.block_light[i] = p[9];
  }
  r.loaded = true;
  g_region_decodes.fetch_add(1, std::memory_order_relaxed);
  return r;
}

// Built once, on first use, and shared by pointer. Its arrays have full length so that columns can
// be indexed as usual, while "loaded" stays false.
const SharedRegion& empty_map_region() {
  static const SharedRegion empty = [] {
    auto r = std::make_shared<MapRegion>();
    r->blocks.assign(kRegionColumns, kNoBlock);
    r->floor_blocks.assign(kRegionColumns, kNoBlock);
    r->biomes.assign(kRegionColumns, 0);
    r->heights.assign(kRegionColumns, 0);
    r->water_depths.assign(kRegionColumns, 0);
    r->block_light.assign(kRegionColumns, 0);
    r->void_marks.assign(kRegionColumns, 0);
    return SharedRegion(std::move(r));
  }();
  return empty;
}

int plant_height(std::string_view block_name) {
  size_t colon = block_name.rfind(':');
  std::string_view path = colon == std::string_view::npos ? block_name : block_name.substr(colon + 1);
  static constexpr std::string_view kTall[] = {"lilac", "peony", "sunflower", "rose_bush",
                                               "tall_grass", "large_fern", "tall_seagrass"};
  static constexpr std::string_view kShort[] = {
      "short_grass", "grass", "fern", "dead_bush", "dandelion", "poppy", "blue_orchid", "allium",
      "azure_bluet", "oxeye_daisy", "cornflower", "lily_of_the_valley", "wither_rose", "torchflower",
      "pink_petals", "wildflowers", "leaf_litter", "bush", "firefly_bush", "short_dry_grass", "snow",
      "moss_carpet", "pale_moss_carpet", "sweet_berry_bush"};
  // The tall test must come first: "tall_grass" also ends in "_grass" and would otherwise count as
  // 1. The prefix also catches names outside the list, such as "tall_dry_grass".
  if (std::find(std::begin(kTall), std::end(kTall), path) != std::end(kTall) || path.starts_with("tall_")) return 2;
  if (std::find(std::begin(kShort), std::end(kShort), path) != std::end(kShort)) return 1;
  if (any_suffix(path, {"_tulip", "_sapling", "_mushroom", "_carpet", "_flower", "_grass"})) return 1;
  return 0;
}

uint64_t region_decode_count() { return g_region_decodes.load(std::memory_order_relaxed); }

}  // namespace ov::map
