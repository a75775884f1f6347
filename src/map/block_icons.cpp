// Item icons from the client jar's textures and block models.
#include "map/block_icons.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

#include "core/zip_reader.hpp"

namespace ov::map {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kTextures = "assets/minecraft/textures/";
constexpr std::string_view kModels = "assets/minecraft/models/";
// A texture or model larger than this is no game asset.
constexpr int64_t kJarEntryLimit = 16 * 1024 * 1024;

// "minecraft:block/stone" becomes "block/stone", the form the jar paths are built from; another
// namespace is left in place.
std::string without_namespace(std::string text) {
  while (text.starts_with("minecraft:")) text.erase(0, 10);
  return text;
}

// A parallelogram on the icon: corner O, with edges U and V along the texture's width and height.
// `factor` darkens the face, and `texture` is borrowed from the caller.
struct Face {
  float ox, oy, ux, uy, vx, vy;
  const Picture* texture;
  float factor;
};

}  // namespace

// Reads the jar once and keeps the wanted textures and models in memory, so later lookups need no
// file access.
Result<ClientJar> ClientJar::open(const std::filesystem::path& jar) {
  auto reader = open_zip_reader(jar);
  if (!reader) return fail(reader.error());
  Utf8LocaleScope utf8;
  ClientJar out;
  archive_entry* entry = nullptr;
  while (true) {
    int rc = reader->next(&entry);
    if (rc == ARCHIVE_EOF) break;
    // libarchive's failure codes lie below ARCHIVE_WARN; an entry that only gives a warning is
    // still read.
    if (rc < ARCHIVE_WARN) return fail(zip_reader_error(reader->get()));
    std::string name = zip_entry_name(entry);
    bool wanted = (name.starts_with(kTextures) && name.ends_with(".png")) ||
                  (name.starts_with(kModels) && name.ends_with(".json"));
    if (!wanted || archive_entry_size(entry) > kJarEntryLimit) continue;
    std::string bytes;
    char buffer[64 * 1024];
    la_ssize_t n;
    while ((n = archive_read_data(reader->get(), buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      // The size in the entry's header can be absent, so the limit is tested again on the bytes
      // really read.
      if (bytes.size() > kJarEntryLimit) break;
    }
    // A damaged or oversized entry is passed over and the rest of the jar is still read.
    if (n < 0 || bytes.size() > kJarEntryLimit) continue;
    out.entries.emplace(std::move(name), std::move(bytes));
  }
  return out;
}

const std::string* ClientJar::entry(const std::string& name) const {
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : &it->second;
}

std::optional<Picture> load_texture(const ClientJar& jar, std::string_view name) {
  const std::string* bytes = jar.entry(std::string(kTextures) + std::string(name) + ".png");
  if (!bytes) return std::nullopt;
  auto picture = decode_picture(*bytes);
  if (!picture) return std::nullopt;
  // Animated textures stack their frames downwards, so the top square is the first frame: 16x512
  // gives 16x16.
  if (picture->height > picture->width) return crop(*picture, 0, 0, picture->width, picture->width);
  return std::move(*picture);
}

std::optional<std::string> resolve_texture(const TextureVariables& variables, const std::string& variable) {
  auto it = variables.find(variable);
  if (it == variables.end()) return std::nullopt;
  std::string value = it->second;
  for (int steps = 0; value.starts_with("#"); ++steps) {
    // Follows at most four "#name" references, so variables that point at each other end in none
    // and not in an endless loop.
    if (steps == 4) return std::nullopt;
    auto next = variables.find(value.substr(1));
    if (next == variables.end()) return std::nullopt;
    value = next->second;
  }
  return without_namespace(value);
}

// Draws a cube seen from a corner: the top is the rhombus (0,16), (32,0), (64,16), (32,32), and
// the two sides hang 32 pixels below its lower edges. Pixels outside stay transparent.
Picture render_block_icon(const Picture& top, const Picture& left, const Picture& right) {
  Picture out;
  out.width = out.height = 64;
  out.rgba.assign(64 * 64 * 4, 0);
  const Face faces[] = {{0, 16, 32, -16, 32, 16, &top, 1.0f},
                        {0, 16, 32, 16, 0, 32, &left, 0.8f},
                        {32, 32, 32, -16, 0, 32, &right, 0.62f}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The pixel's centre is tested, not its corner.
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      for (const Face& f : faces) {
        // P = O + s U + t V, by Cramer's rule
        float det = f.ux * f.vy - f.uy * f.vx;
        float dx = px - f.ox, dy = py - f.oy;
        // `det` is 1024 for all three faces, so it is not zero. Pixel (32,16) on the top face has
        // dx 32.5 and dy 0.5, so s = 504/1024 and t = 536/1024, which is texel (7,8) of a 16x16
        // texture.
        float s = (dx * f.vy - dy * f.vx) / det;
        float t = (f.ux * dy - f.uy * dx) / det;
        if (!(s >= 0 && s < 1 && t >= 0 && t < 1)) continue;
        const Picture& tex = *f.texture;
        uint32_t tx = std::min(static_cast<uint32_t>(s * static_cast<float>(tex.width)), tex.width - 1);
        uint32_t ty = std::min(static_cast<uint32_t>(t * static_cast<float>(tex.height)), tex.height - 1);
        const uint8_t* texel = &tex.rgba[(static_cast<size_t>(ty) * tex.width + tx) * 4];
        // A fully clear texel draws nothing, so holes in a texture stay transparent in the icon.
        if (texel[3] == 0) continue;
        uint8_t* o = &out.rgba[(static_cast<size_t>(y) * 64 + x) * 4];
        for (int c = 0; c < 3; ++c)
          o[c] = static_cast<uint8_t>(std::min(std::round(static_cast<float>(texel[c]) * f.factor), 255.0f));
        o[3] = texel[3];
        break;
      }
    }
  return out;
}

// A flat item texture wins; without one the icon is drawn as a cube from the block model of the
// same name.
std::optional<Picture> render_item_icon(const ClientJar& jar, std::string_view name) {
  std::string item(name);
  if (auto texture = load_texture(jar, "item/" + item)) return resize_nearest(*texture, 64, 64);

  TextureVariables variables;
  std::string model = "block/" + item;
  // Walks from the model to its parents, at most five models, which also ends a circle of parents.
  // emplace keeps the first value of a name, so a child's texture overrides its parent's.
  for (int depth = 0; depth < 5; ++depth) {
    const std::string* bytes = jar.entry(std::string(kModels) + model + ".json");
    if (!bytes) break;
    Json doc = Json::parse(*bytes, nullptr, false);
    if (doc.is_discarded()) break;
    if (doc.is_object())
      if (auto textures = doc.find("textures"); textures != doc.end() && textures->is_object())
        for (auto it = textures->begin(); it != textures->end(); ++it)
          variables.emplace(it.key(), it->is_string() ? it->get<std::string>() : std::string());
    if (!doc.is_object() || !doc.contains("parent") || !doc["parent"].is_string()) break;
    model = without_namespace(doc["parent"].get<std::string>());
  }
  // The order of names is the order of preference; a name that is missing or does not resolve
  // passes to the next. A model that sets only "all" gets the same texture on top and sides.
  auto first_of = [&](std::initializer_list<const char*> names) -> std::optional<std::string> {
    for (const char* n : names)
      if (auto t = resolve_texture(variables, n)) return t;
    return std::nullopt;
  };
  std::optional<std::string> top = first_of({"up", "top", "end", "all", "texture"});
  std::optional<std::string> side = first_of({"side", "north", "all", "texture"});
  // When the models name no top, textures called after the item are tried, first with "_top" and
  // then plain.
  if (!top) {
    if (load_texture(jar, "block/" + item + "_top")) top = "block/" + item + "_top";
    else if (load_texture(jar, "block/" + item)) top = "block/" + item;
    else return std::nullopt;
  }
  if (!side) side = top;
  auto top_picture = load_texture(jar, *top);
  auto side_picture = load_texture(jar, *side);
  if (!top_picture || !side_picture) return std::nullopt;
  // Both visible sides share one picture and differ only in their shading.
  return render_block_icon(*top_picture, *side_picture, *side_picture);
}

}  // namespace ov::map
