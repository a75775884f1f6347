/*
 * Finds where a world keeps its dimensions on disk and gives each custom one a realm key. The
 * nether and the end are looked for at fixed places, while custom dimensions come from a walk
 * through the world's "dimensions" folder. The walk keeps only keys that map_realm leaves
 * unchanged, so a key listed here can later be asked for as it is. Folders that are missing or
 * unreadable count as absent and raise no error.
 */
#include "map/map_folders.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "records/text_case.hpp"
#include "records/world.hpp"

namespace ov::map {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void scan_dimension_folders(const fs::path& root, const fs::path& listed, int depth,
                            std::vector<CustomDimension>& found) {
  std::error_code ec;
  fs::directory_iterator it(listed, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that one unreadable entry does not end the loop, which stops on
    // ec.
    std::error_code entry_ec;
    // links are not followed: a link could lead the walk out of the world
    if (!it->is_directory(entry_ec) || it->is_symlink(entry_ec)) continue;
    if (it->path().filename() == "region") {
      std::string rel = path_text(listed.lexically_relative(root));
      if (rel.empty() || rel == "." || rel == "minecraft/overworld" || rel == "minecraft/the_nether" ||
          rel == "minecraft/the_end")
        continue;
      // "Twilight/Deep Dark" becomes "twilight.deep_dark". Two folders can end up with the same
      // key, and both are kept.
      std::string lowered = lowercase(rel);
      std::string key;
      for (size_t i = 0; i < lowered.size();) {
        size_t length = 1;
        char32_t c = utf8_decode(lowered, i, length);
        i += length;
        if (c == '/') key.push_back('.');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
          key.push_back(static_cast<char>(c));
        else key.push_back('_');
      }
      // map_realm turns a key it does not accept, such as one over 96 bytes, into "overworld", so
      // that dimension is left out.
      if (map_realm(key) == key) found.push_back({key, listed});
    } else if (depth <= 3) {
      scan_dimension_folders(root, it->path(), depth + 1, found);
    }
  }
}

}  // namespace

// The rule itself sits with the world rows, which the SSH listing reads too.
std::string map_realm(std::string_view realm) { return sanitize_realm_name(realm); }

std::optional<fs::path> region_dir(const fs::path& parent, std::string_view world, bool end) {
  fs::path inside = parent / std::string(world);
  fs::path candidates[] = {
      inside / "dimensions" / "minecraft" / (end ? "the_end" : "the_nether") / "region",
      inside / (end ? "DIM1" : "DIM-1") / "region",
      parent / (std::string(world) + (end ? "_the_end" : "_nether")) / (end ? "DIM1" : "DIM-1") / "region",
  };
  for (const fs::path& candidate : candidates)
    if (is_folder(candidate)) return candidate;
  return std::nullopt;
}

std::vector<CustomDimension> list_custom_dimensions(const fs::path& world_folder) {
  std::vector<CustomDimension> found;
  fs::path root = world_folder / "dimensions";
  scan_dimension_folders(root, root, 0, found);
  // Directory order is unspecified, so sorting keeps the list the same between calls; the folder
  // decides between equal keys.
  std::sort(found.begin(), found.end(), [](const CustomDimension& a, const CustomDimension& b) {
    if (a.realm != b.realm) return a.realm < b.realm;
    return a.folder.native() < b.folder.native();
  });
  return found;
}

}  // namespace ov::map
