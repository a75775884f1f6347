/*
 * Prepares pictures from a server folder for display: an image becomes a data URL, and a texture's
 * ".mcmeta" description becomes its animation settings. Both find the server and then read from
 * the local folder or through files_for, with a size bound on the local reads. They treat failure
 * differently: an unreadable image is an error with a message, while an unreadable or malformed
 * description means no animation.
 */
#include "files/pictures.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <utility>

#include "base/text.hpp"
#include "files/instance_files.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "servers/instance_store.hpp"

namespace ov::files {
namespace {

constexpr std::string_view kPictureTooBig = "이 그림은 너무 커서 앱에서 열 수 없어요(4MB 넘음).";

// Both slash kinds separate, so "a\b.png" gives "b.png"; a path ending in a slash gives an empty
// name.
std::string_view last_name(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The description's text, or none for any reason at all.
std::optional<std::string> read_local_description(const ServerInstance& server, const std::string& path) {
  auto folder = LocalFolder::open(server.path);
  if (!folder) return std::nullopt;
  auto item = folder->existing(path);
  if (!item) return std::nullopt;
  struct stat st {};
  auto fd = folder->open_file(*item, &st);
  if (!fd) return std::nullopt;
  // the same bound as the remote readers, so a huge file is never read whole
  if (static_cast<uint64_t>(st.st_size) > kTextReadLimit) return std::nullopt;
  auto text = read_to_end(fd->get());
  // Text that is not UTF-8 is dropped here, before it reaches the JSON parser.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string_view> image_mime_for_name(std::string_view name) {
  // "Icon.PNG" gives "png" and matches. Without a dot the whole name is taken as the ending, so a
  // file called just "png" counts as an image too.
  size_t dot = name.rfind('.');
  std::string ending = ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes = {{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"svg", "image/svg+xml"},
  }};
  for (const auto& [key, type] : kTypes)
    if (ending == key) return type;
  return std::nullopt;
}

Result<std::string> read_server_image(App& app, std::string id, std::string path) {
  // The type comes from the name in the path as given, not from the bytes or a link's target, and
  // is settled before the server is looked up.
  auto type = image_mime_for_name(last_name(path));
  if (!type) return fail("그림 파일이 아니에요.");
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string bytes;
  if (place_of(*server) == Place::Local) {
    // files_only stays false, so a folder is reported as a failed read with the system's reason
    // rather than as kNotAFile.
    auto read = read_local_whole(*server, path, {kFileWords, kImageViewLimit, kPictureTooBig, "그림을 읽을 수 없어요: "});
    if (!read) return fail(read.error());
    bytes = std::move(read->bytes);
  } else {
    auto files = files_for(app, *server, "그림 보기");
    if (!files) return fail(files.error());
    auto read = (*files)->read_bytes(path, kImageViewLimit);
    // a picture over the cap reads as on the local branch
    if (!read && read.error().too_large && (*files)->place() == Place::Ssh) return fail(std::string(kPictureTooBig));
    if (!read) return fail(std::move(read.error().text));
    bytes = std::move(*read);
  }
  // For "a.png" the result begins with "data:image/png;base64,", so it can be shown without a
  // second request.
  return "data:" + std::string(*type) + ";base64," + hand_over("", bytes).data;
}

Result<std::optional<TextureAnimation>> read_texture_animation(App& app, std::string id, std::string path) {
  // The ending is added to the full name: "stone.png" is described by "stone.png.mcmeta".
  std::string description = path + ".mcmeta";
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::optional<std::string> text;
  if (place_of(*server) == Place::Local) {
    text = read_local_description(*server, description);
  } else {
    auto files = files_for(app, *server, "텍스처 애니메이션 보기");
    if (!files) return fail(files.error());
    // A failed read leaves `text` empty and its error is not passed on, as many textures have no
    // description. A failure of files_for above is still an error.
    if (auto read = (*files)->read_text(description)) text = std::move(*read);
  }
  // A success holding no value, which callers must tell apart from an error. The parser's own
  // empty result is returned in the same way.
  if (!text) return std::optional<TextureAnimation>();
  return parse_mcmeta_animation(*text);
}

}  // namespace ov::files
