#pragma once
// Item icons drawn from the game's client jar: the item's own texture
// scaled up, or an isometric cube from a block model's textures.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"
#include "map/picture_codec.hpp"

namespace ov::map {

// The textures and block models of a client jar, read once.
class ClientJar {
 public:
  static Result<ClientJar> open(const std::filesystem::path& jar);
  // The entry's bytes; none when it is missing.
  const std::string* entry(const std::string& name) const;

  std::unordered_map<std::string, std::string> entries;
};

// The texture as RGBA, an animation strip cut to its top square.
std::optional<Picture> load_texture(const ClientJar& jar, std::string_view name);

using TextureVariables = std::unordered_map<std::string, std::string>;
// Follows "#" references, at most four; none when a step is missing.
std::optional<std::string> resolve_texture(const TextureVariables& variables, const std::string& variable);

Picture render_block_icon(const Picture& top, const Picture& left, const Picture& right);
// 64 x 64; none when nothing can be drawn. The name has no "minecraft:".
std::optional<Picture> render_item_icon(const ClientJar& jar, std::string_view name);

}  // namespace ov::map
