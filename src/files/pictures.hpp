#pragma once
// Pictures of a server folder as data: URLs, and the texture animations
// that Minecraft describes in a ".mcmeta" file beside a picture.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/files.hpp"

namespace ov {
class App;
}

namespace ov::files {

// The largest picture handed to a screen.
inline constexpr uint64_t kImageViewLimit = 4 * 1024 * 1024;

// The MIME type of a picture by the name's ending (after its last ".", or
// the whole name), compared in ASCII lower case; none for other names.
std::optional<std::string_view> image_mime_for_name(std::string_view name);

// The animation a ".mcmeta" text describes under its "animation" key; none
// when the text is not JSON or has no such key.
std::optional<TextureAnimation> parse_mcmeta_animation(std::string_view text);

// "data:<type>;base64,<bytes>".
Result<std::string> read_server_image(App& app, std::string id, std::string path);

// The animation beside the picture `path` (path + ".mcmeta"); null when
// there is none to show.
Result<std::optional<TextureAnimation>> read_texture_animation(App& app, std::string id, std::string path);

}  // namespace ov::files
