#pragma once
// Realm names of the world map and where a world's dimensions lie on disk.
// The world list asks these same functions, so the list and the map always
// agree on where a dimension is.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::map {

// The realm when it is 1 to 96 bytes of a-z, 0-9, ".", "_" and "-", does not
// begin with "." and holds no ".."; "overworld" for anything else.
std::string map_realm(std::string_view realm);

// The region folder of the nether (end false) or the end of the world folder
// `world` inside `parent`: the newest layout, then DIM-1/DIM1 inside the
// world, then the sibling world_nether/world_the_end folder.
std::optional<std::filesystem::path> region_dir(const std::filesystem::path& parent, std::string_view world,
                                                bool end);

struct CustomDimension {
  std::string realm;
  std::filesystem::path folder;
  bool operator==(const CustomDimension&) const = default;
};

// Folders below <world>/dimensions (up to five levels down) that hold a
// "region" folder, other than minecraft's three; keyed by their path lower
// cased with "/" as ".", sorted by key then folder. Links are not followed.
std::vector<CustomDimension> list_custom_dimensions(const std::filesystem::path& world_folder);

}  // namespace ov::map
