#pragma once
// The front end, built into the program.
#include <span>
#include <string_view>

namespace ov::platform {

struct EmbeddedBytes {
  const unsigned char* begin = nullptr;
  const unsigned char* end = nullptr;

  std::string_view view() const { return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)}; }
};

struct EmbeddedAsset {
  const char* path;  // address path: "/index.html", "/assets/app.js"
  const unsigned char* begin;
  const unsigned char* end;
  // The file's gzip and brotli forms, made by the build: empty for a file
  // that is not text named by its hash.
  EmbeddedBytes gzip{};
  EmbeddedBytes brotli{};
  // Named by the build after its content: it never changes under its name.
  bool hashed = false;

  std::string_view bytes() const { return EmbeddedBytes{begin, end}.view(); }
};

std::span<const EmbeddedAsset> embedded_assets();

// The asset at an address path; nullptr when there is none.
const EmbeddedAsset* find_asset(std::string_view path);

// Content type by file extension.
std::string_view content_type_for(std::string_view path);

// The policy the front end is served with, by the window and by the web
// server alike: scripts, styles, fonts and requests from the page's own
// origin only, no plugins, frames or foreign forms, and no page of another
// site may frame it. It travels as a header, since a <meta> line cannot
// carry frame-ancestors.
inline constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' data: https:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
    "worker-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

}  // namespace ov::platform
