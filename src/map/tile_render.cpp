// The map rasteriser. Block colours, factors and biome tints are resolved
// once per region of a rendering into arrays by index, so the per-sample
// work looks nothing up by name.
#include "map/tile_render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "map/picture_codec.hpp"

namespace ov::map {
namespace {

// What a block name means for the colour of a column.
struct ResolvedBlock {
  // False when the set has no colour for the name: coloured() then gives mid grey, and colour
  // keeps its default.
  bool listed = false;
  BlockColour colour;
  // A vine takes its own path in the sampler: its colour is multiplied by the foliage tint
  // whatever tint the set gives it.
  bool vine = false;
  // Multiplies the colour of a dry column before relief is applied. Columns under water never read
  // it.
  float dry_factor = 1.06f;
};

// The first matching factor wins, so the order of the tests counts: a foliage block that also has
// the grass tint gets 0.97, not 1.12.
ResolvedBlock resolve_block(const TextureSet& set, const std::string& name) {
  ResolvedBlock out;
  if (auto it = set.block_colours.find(name); it != set.block_colours.end()) {
    out.listed = true;
    out.colour = it->second;
  }
  // A name without a colon is its own path, so both "minecraft:vine" and "vine" count as vine.
  size_t colon = name.rfind(':');
  std::string_view path = colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
  out.vine = path == "vine";
  if (is_foliage_block(set, name)) out.dry_factor = 0.97f;
  else if (out.listed && out.colour.tint == Tint::Grass) out.dry_factor = 1.12f;
  else if (name.find("aercloud") != std::string::npos) out.dry_factor = 0.86f;
  else if (name.ends_with(":podzol")) out.dry_factor = 1.0f;
  return out;
}

uint32_t coloured(const ResolvedBlock& b, const BiomeTints& tints) {
  return b.listed ? tinted_colour(b.colour, tints) : 0x808080;
}

float red(uint32_t c) { return static_cast<float>((c >> 16) & 0xFF); }
float green(uint32_t c) { return static_cast<float>((c >> 8) & 0xFF); }
float blue(uint32_t c) { return static_cast<float>(c & 0xFF); }

// A region with its two palettes resolved. The vectors run parallel to block_names and
// biome_names, so the numbers stored per column index them directly, once checked against their
// size.
struct RegionView {
  SharedRegion region;
  std::vector<ResolvedBlock> blocks;
  std::vector<const BiomeEntry*> biome_entries;  // null: not in the palette
  std::vector<BiomeTints> biome_tints;           // the default entry's where unlisted
};

// One block column: the region it lies in and its place in that region's 512 x 512 arrays. The
// view belongs to the RegionCache, so a Column must not outlive it.
struct Column {
  const RegionView* view;
  size_t index;
};

// The regions of one rendering, each loaded at most once.
class RegionCache {
 public:
  // Loader and set are held by reference and must outlive the cache. The default tints are worked
  // out first because make_view copies them for unlisted biomes.
  RegionCache(const RegionLoader& loader, const TextureSet& set) : loader_(loader), set_(set) {
    default_tints_ = biome_tints(set, nullptr);
  }

  // The shift and mask round towards negative infinity, so negative coordinates need no special
  // case: x = -1 gives region -1 and offset 511, the last column of that region.
  Column at(int64_t x, int64_t z) {
    int64_t rx = x >> 9, rz = z >> 9;
    // The inner casts to 32 bits matter: a negative rz widened directly would set the upper half
    // and wipe out rx.
    uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(rx)) << 32 | static_cast<uint32_t>(rz);
    size_t index = static_cast<size_t>((z & 511) * 512 + (x & 511));
    // Neighbouring samples mostly fall in the same region, so the last view is tried before the
    // hash lookup.
    if (last_ && last_key_ == key) return {last_, index};
    auto it = views_.find(key);
    if (it == views_.end()) it = views_.emplace(key, make_view(static_cast<int32_t>(rx), static_cast<int32_t>(rz))).first;
    // An unordered_map keeps its elements in place when it grows, so this pointer and those in
    // earlier Columns stay valid as regions are added.
    last_ = &it->second;
    last_key_ = key;
    return {last_, index};
  }

  const BiomeTints& default_tints() const { return default_tints_; }

 private:
  RegionView make_view(int32_t rx, int32_t rz) {
    RegionView v;
    v.region = loader_(rx, rz);
    // A loader that gives null is tolerated here, so the code below can use the region without a
    // check.
    if (!v.region) v.region = empty_map_region();
    v.blocks.reserve(v.region->block_names.size());
    for (const auto& name : v.region->block_names) v.blocks.push_back(resolve_block(set_, name));
    v.biome_entries.reserve(v.region->biome_names.size());
    for (const auto& name : v.region->biome_names) {
      auto it = set_.biome_entries.find(name);
      const BiomeEntry* entry = it == set_.biome_entries.end() ? nullptr : &it->second;
      v.biome_entries.push_back(entry);
      // An unlisted biome still gets an entry, which keeps both vectors as long as the palette.
      // The null pointer beside it tells the biome grid to leave such columns out.
      v.biome_tints.push_back(entry ? biome_tints(set_, entry) : default_tints_);
    }
    return v;
  }

  const RegionLoader& loader_;
  const TextureSet& set_;
  BiomeTints default_tints_;
  std::unordered_map<uint64_t, RegionView> views_;
  RegionView* last_ = nullptr;
  uint64_t last_key_ = 0;
};

// Smoothed tints over the drawn area.
struct BiomeGrid {
  // Block position of the outer corner of cell 0,0. It lies outside the drawn area by the margin
  // set in build_biome_grid.
  int64_t origin_x = 0, origin_z = 0;
  int64_t cell = 4, columns = 0, rows = 0;
  // Nine floats per cell: red, green and blue of grass, then of foliage, then of water, as
  // put_tints lays them out.
  std::vector<std::array<float, 9>> cells;
  std::vector<uint8_t> filled;
};

void put_tints(std::array<float, 9>& cell, const BiomeTints& t) {
  uint32_t colours[3] = {t.grass, t.foliage, t.water};
  for (int k = 0; k < 3; ++k) {
    cell[k * 3] = red(colours[k]);
    cell[k * 3 + 1] = green(colours[k]);
    cell[k * 3 + 2] = blue(colours[k]);
  }
}

// One separable pass: each cell the mean of the filled cells within r.
void blur(BiomeGrid& g, int64_t r, bool horizontal) {
  // Results go to new arrays because each mean must read the values from before this pass. Writing
  // in place would let blurred cells feed their neighbours.
  std::vector<std::array<float, 9>> cells(g.cells.size());
  std::vector<uint8_t> filled(g.filled.size(), 0);
  for (int64_t j = 0; j < g.rows; ++j)
    for (int64_t i = 0; i < g.columns; ++i) {
      std::array<float, 9> sum{};
      int count = 0;
      for (int64_t d = -r; d <= r; ++d) {
        int64_t ii = horizontal ? i + d : i, jj = horizontal ? j : j + d;
        if (ii < 0 || jj < 0 || ii >= g.columns || jj >= g.rows) continue;
        size_t at = static_cast<size_t>(jj * g.columns + ii);
        if (!g.filled[at]) continue;
        for (int k = 0; k < 9; ++k) sum[k] += g.cells[at][k];
        ++count;
      }
      // With nothing filled in reach the cell stays unfilled. An empty cell near filled ones does
      // become filled, so tints spread by up to r cells per pass.
      if (count == 0) continue;
      size_t at = static_cast<size_t>(j * g.columns + i);
      for (int k = 0; k < 9; ++k) cells[at][k] = sum[k] / static_cast<float>(count);
      filled[at] = 1;
    }
  g.cells = std::move(cells);
  g.filled = std::move(filled);
}

// Samples one column per cell, then blurs. The margin of r + 2 cells gives the blur and the
// interpolation real data at the picture's edge. With step 1, radius 16 and width 128: cell 4, r
// 4, margin 24, so (128 + 48) / 4 + 1 = 45 columns.
BiomeGrid build_biome_grid(RegionCache& regions, int64_t x0, int64_t z0, int64_t width, int64_t height, int64_t step,
                           int64_t radius) {
  BiomeGrid g;
  g.cell = step >= 5 ? step : 4;
  int64_t r = std::max<int64_t>(radius / g.cell, 1);
  int64_t margin = (r + 2) * g.cell;
  g.origin_x = x0 - margin;
  g.origin_z = z0 - margin;
  g.columns = (width + 2 * margin) / g.cell + 1;
  g.rows = (height + 2 * margin) / g.cell + 1;
  g.cells.assign(static_cast<size_t>(g.columns * g.rows), {});
  g.filled.assign(g.cells.size(), 0);
  for (int64_t j = 0; j < g.rows; ++j)
    for (int64_t i = 0; i < g.columns; ++i) {
      Column c = regions.at(g.origin_x + g.cell / 2 + i * g.cell, g.origin_z + g.cell / 2 + j * g.cell);
      const MapRegion& reg = *c.view->region;
      // Columns without a block and biomes the set does not list stay unfilled, so they do not
      // pull the means towards black or the default tints.
      if (reg.blocks[c.index] == kNoBlock) continue;
      uint16_t biome = reg.biomes[c.index];
      if (biome >= c.view->biome_entries.size() || !c.view->biome_entries[biome]) continue;
      size_t at = static_cast<size_t>(j * g.columns + i);
      put_tints(g.cells[at], c.view->biome_tints[biome]);
      g.filled[at] = 1;
    }
  blur(g, r, true);
  blur(g, r, false);
  return g;
}

// Bilinear mix of the four nearest cells. The half subtracted places values at cell centres: with
// cell 4, an offset of 10 gives u = 2, exactly cell 2, while 12 gives 2.5, half of cell 2 and half
// of cell 3.
std::optional<BiomeTints> sample_biome_grid(const BiomeGrid& g, int64_t x, int64_t z) {
  float cell = static_cast<float>(g.cell);
  float u = static_cast<float>(x - g.origin_x) / cell - 0.5f;
  float v = static_cast<float>(z - g.origin_z) / cell - 0.5f;
  float fi = std::floor(u), fj = std::floor(v);
  float fu = u - fi, fv = v - fj;
  auto i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj);
  const float weights[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
  const int64_t di[4] = {0, 1, 0, 1}, dj[4] = {0, 0, 1, 1};
  std::array<float, 9> sum{};
  float total = 0;
  for (int k = 0; k < 4; ++k) {
    if (!(weights[k] > 0)) continue;
    int64_t ii = i + di[k], jj = j + dj[k];
    if (ii < 0 || jj < 0 || ii >= g.columns || jj >= g.rows) continue;
    size_t at = static_cast<size_t>(jj * g.columns + ii);
    if (!g.filled[at]) continue;
    for (int c = 0; c < 9; ++c) sum[c] += weights[k] * g.cells[at][c];
    total += weights[k];
  }
  // Unfilled corners add no weight, and dividing by the total below makes up for them. No weight
  // at all means there is no tint here, and tints_at falls back to the column's own biome.
  if (total == 0) return std::nullopt;
  auto colour = [&](int k) {
    return static_cast<uint32_t>(to_channel(sum[k * 3] / total)) << 16 |
           static_cast<uint32_t>(to_channel(sum[k * 3 + 1] / total)) << 8 | to_channel(sum[k * 3 + 2] / total);
  };
  return BiomeTints{colour(0), colour(1), colour(2)};
}

// Channels on the 0 to 255 scale, kept as floats because the factors can carry them past 255
// before to_channel is applied.
struct Rgb {
  float r, g, b;
};

}  // namespace

std::vector<uint8_t> render_map_pixels(const RegionLoader& loader, const TextureSet& textures,
                                       const MapImageRequest& request, uint32_t& width, uint32_t& height) {
  // The clamped size goes back through width and height. Callers must read the rows with these
  // values, not with those they requested.
  width = std::clamp<uint32_t>(request.width, 16, 4096);
  height = std::clamp<uint32_t>(request.height, 16, 4096);
  float bpp = std::clamp(request.blocks_per_pixel, 0.05f, 64.0f);
  // Each pixel takes n x n samples, sub blocks apart, from a square of step blocks. At 10.5 blocks
  // per pixel: step 10, n 4, sub 2, so offsets 0, 2, 4 and 6. Below 2 it is a single sample.
  int64_t step = std::max<int64_t>(static_cast<int64_t>(std::floor(bpp)), 1);
  int64_t n = std::min<int64_t>(step, 4);
  int64_t sub = step / n;
  // Zeroed, so a pixel that is never written stays fully transparent.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);

  RegionCache regions(loader, textures);
  int64_t area_w = static_cast<int64_t>(std::ceil(static_cast<float>(width) * bpp));
  int64_t area_h = static_cast<int64_t>(std::ceil(static_cast<float>(height) * bpp));
  // Grass and foliage use the narrow blur, water the wide one; tints_at joins them. Both grids
  // fill the same region cache that the sampler then reads.
  BiomeGrid fine = build_biome_grid(regions, request.x0, request.z0, area_w, area_h, step, 4);
  BiomeGrid coarse = build_biome_grid(regions, request.x0, request.z0, area_w, area_h, step, 16);

  const bool fill_void = request.void_fill & 1;
  const Rgb void_colour{static_cast<float>((request.void_fill >> 8) & 0xFF),
                        static_cast<float>((request.void_fill >> 16) & 0xFF),
                        static_cast<float>((request.void_fill >> 24) & 0xFF)};
  const ResolvedBlock water = resolve_block(textures, "minecraft:water");

  // A region that is not loaded is never filled, so it stays transparent rather than looking like
  // void. A loaded region without marks counts wholly as void.
  auto void_column = [&](const Column& c) {
    const MapRegion& reg = *c.view->region;
    return fill_void && reg.loaded && (!reg.has_void_marks || reg.void_marks[c.index] == 1);
  };

  auto tints_at = [&](const Column& c, int64_t x, int64_t z) -> BiomeTints {
    if (auto f = sample_biome_grid(fine, x, z)) {
      if (auto co = sample_biome_grid(coarse, x, z)) f->water = co->water;
      return *f;
    }
    uint16_t biome = c.view->region->biomes[c.index];
    return biome < c.view->biome_tints.size() ? c.view->biome_tints[biome] : regions.default_tints();
  };

  // Adds the colour of one column to the sums, or nothing. count rises only with a contribution,
  // so the caller's mean leaves empty columns out.
  auto sample = [&](int64_t sx, int64_t sz, float& r, float& g, float& b, int& count) {
    Column c = regions.at(sx, sz);
    const MapRegion& reg = *c.view->region;
    uint16_t block = reg.blocks[c.index];
    if (block == kNoBlock || block >= c.view->blocks.size()) {
      if (void_column(c)) {
        r += void_colour.r;
        g += void_colour.g;
        b += void_colour.b;
        ++count;
      }
      return;
    }
    int16_t h = reg.heights[c.index];
    BiomeTints tints = tints_at(c, sx, sz);
    Rgb out;
    uint8_t depth = reg.water_depths[c.index];
    if (depth > 0) {
      uint32_t w = coloured(water, tints);
      uint16_t floor_block = reg.floor_blocks[c.index];
      if (floor_block < c.view->blocks.size()) {
        uint32_t fl = coloured(c.view->blocks[floor_block], tints);
        // Deeper water hides more of the floor and darkens: depth 1 gives alpha 0.485, and the cap
        // of 0.9 holds from depth 13. Brightness falls to 0.67 at depth 30 and stays there.
        float alpha = std::min(static_cast<float>(depth) * 0.035f + 0.45f, 0.9f);
        float bright = 1.0f - 0.011f * static_cast<float>(std::min<int>(depth, 30));
        auto mix = [&](float floor_c, float water_c) {
          return static_cast<float>(to_channel((floor_c * 0.8f * (1 - alpha) + water_c * alpha) * bright));
        };
        Rgb m{mix(red(fl), red(w)), mix(green(fl), green(w)), mix(blue(fl), blue(w))};
        w = static_cast<uint32_t>(m.r) << 16 | static_cast<uint32_t>(m.g) << 8 | static_cast<uint32_t>(m.b);
      }
      Rgb s{red(w) * 1.12f, green(w) * 1.12f, blue(w) * 1.12f};
      // y is the luminance. The distance from grey is scaled by 0.85 and the grey itself by 0.86,
      // so a plain grey of 100 becomes 112 and then about 96.
      float y = 0.299f * s.r + 0.587f * s.g + 0.114f * s.b;
      out = {(s.r - y) * 0.85f + y * 0.86f, (s.g - y) * 0.85f + y * 0.86f, (s.b - y) * 0.85f + y * 0.86f};
    } else {
      const ResolvedBlock& rb = c.view->blocks[block];
      uint32_t colour = rb.vine ? multiply_colour(rb.listed ? rb.colour.colour : 0x808080, tints.foliage) : coloured(rb, tints);
      out = {red(colour) * rb.dry_factor, green(colour) * rb.dry_factor, blue(colour) * rb.dry_factor};
      // Relief compares the column with its north and north-west neighbours. A neighbour without a
      // block counts as equally high, so the rim of the known map gets no false shadow.
      Column north = regions.at(sx, sz - 1);
      int16_t hn = north.view->region->blocks[north.index] == kNoBlock ? h : north.view->region->heights[north.index];
      Column nw = regions.at(sx - 1, sz - 1);
      int16_t hnw = nw.view->region->blocks[nw.index] == kNoBlock ? h : nw.view->region->heights[nw.index];
      float dn = static_cast<float>(h - hn), dnw = static_cast<float>(h - hnw);
      float factor;
      // Heights are whole numbers, so the 0.25 limits only separate lower, equal and higher. A
      // higher north gives the darkest shade. With north level, a north-west difference of 1 gives
      // 0.84, of 2 gives 0.785, and from 4 on 0.675.
      if (dn < -0.25f) factor = 0.57f;
      else if (dn > 0.25f) factor = dnw > 0.25f ? 1.18f : dnw < -0.25f ? 0.8f : 1.05f;
      else if (std::fabs(dnw) <= 0.25f) factor = 1.0f;
      else factor = 0.84f - 0.055f * std::max(std::min(std::fabs(dnw), 4.0f) - 1.0f, 0.0f);
      out = {out.r * factor, out.g * factor, out.b * factor};
    }
    if (request.night) {
      float p = static_cast<float>(std::min<int>(reg.block_light[c.index], 15)) / 15.0f;
      // Light 0 gives q = 0.22 and light 15 gives 1.12. Blue has a constant share of 0.12, so dark
      // columns turn bluish instead of plain black.
      float q = 0.9f * p * p + 0.22f;
      out = {out.r * q * 1.05f, out.g * q, out.b * (0.85f * q + 0.12f)};
    }
    r += to_channel(out.r);
    g += to_channel(out.g);
    b += to_channel(out.b);
    ++count;
  };

  // The % operator keeps the sign of v, so the second step is needed: -3 with step 4 gives 1, and
  // the column snaps to -4 rather than 0.
  auto floor_mod = [](int64_t v, int64_t m) { return ((v % m) + m) % m; };
  for (uint32_t m = 0; m < height; ++m)
    for (uint32_t col = 0; col < width; ++col) {
      int64_t x = request.x0 + static_cast<int64_t>(std::floor(static_cast<float>(col) * bpp));
      int64_t z = request.z0 + static_cast<int64_t>(std::floor(static_cast<float>(m) * bpp));
      // Samples snap to multiples of step in world coordinates, not relative to the picture's
      // corner, so the sampling grid is the same for pictures with different corners.
      int64_t xa = x - floor_mod(x, step), za = z - floor_mod(z, step);
      float r = 0, g = 0, b = 0;
      int count = 0;
      for (int64_t k = 0; k < n; ++k)
        for (int64_t i = 0; i < n; ++i) sample(xa + i * sub, za + k * sub, r, g, b, count);
      uint8_t* px = &pixels[(static_cast<size_t>(m) * width + col) * 4];
      if (count != 0) {
        float cnt = static_cast<float>(count);
        px[0] = to_channel(std::round(r / cnt));
        px[1] = to_channel(std::round(g / cnt));
        px[2] = to_channel(std::round(b / cnt));
        px[3] = 255;
      } else if (fill_void && void_column(regions.at(xa, za))) {
        px[0] = static_cast<uint8_t>(void_colour.r);
        px[1] = static_cast<uint8_t>(void_colour.g);
        px[2] = static_cast<uint8_t>(void_colour.b);
        px[3] = 255;
      }
    }
  return pixels;
}

// The renderer fills in picture.width and picture.height, so it has to run before the encoder sees
// the picture.
Result<std::string> render_map_image(const RegionLoader& loader, const TextureSet& textures,
                                     const MapImageRequest& request) {
  Picture picture;
  picture.rgba = render_map_pixels(loader, textures, request, picture.width, picture.height);
  return encode_png(picture);
}

}  // namespace ov::map
