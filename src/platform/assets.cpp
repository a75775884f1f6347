#include "platform/assets.hpp"

namespace ov::platform {

const EmbeddedAsset* find_asset(std::string_view path) {
  for (const auto& asset : embedded_assets())
    if (path == asset.path) return &asset;
  return nullptr;
}

std::string_view content_type_for(std::string_view path) {
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row rows[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".svg", "image/svg+xml"},
      {".png", "image/png"},                  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                {".gif", "image/gif"},
      {".webp", "image/webp"},                {".ico", "image/x-icon"},
      {".woff", "font/woff"},                 {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                   {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},          {".map", "application/json"},
  };
  for (const auto& row : rows)
    if (path.size() >= row.ext.size() && path.substr(path.size() - row.ext.size()) == row.ext)
      return row.type;
  return "application/octet-stream";
}

}  // namespace ov::platform
