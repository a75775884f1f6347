#include "web/static_files.hpp"

#include <string>

#include "platform/assets.hpp"

namespace ov::web {
namespace {

// The content types of the front end's files, by the text after the last ".".
std::string_view content_type_of(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string_view ext = path.substr(dot + 1);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row rows[] = {
      {"js", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},      {"svg", "image/svg+xml"},
      {"png", "image/png"},                      {"json", "application/json; charset=utf-8"},
      {"woff", "font/woff"},                     {"woff2", "font/woff2"},
  };
  for (const auto& row : rows)
    if (row.ext == ext) return row.type;
  return "application/octet-stream";
}

}  // namespace

std::optional<StaticFile> lookup_static_file(std::string_view path) {
  std::string joined;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    if (i > start) {
      joined += '/';
      joined.append(path.substr(start, i - start));
    }
    start = i + 1;
  }
  if (joined.empty()) return std::nullopt;
  const platform::EmbeddedAsset* asset = platform::find_asset(joined);
  if (!asset) return std::nullopt;
  return StaticFile{asset->bytes(), content_type_of(path)};
}

StaticFile page_file(std::string_view path) {
  if (auto file = lookup_static_file(path)) return *file;
  const platform::EmbeddedAsset* index = platform::find_asset("/index.html");
  return StaticFile{index ? index->bytes() : std::string_view{}, content_type_of("index.html")};
}

}  // namespace ov::web
