#pragma once
// The front end, built into the program.
#include <span>
#include <string_view>

namespace ov::platform {

struct EmbeddedAsset {
  const char* path;  // address path: "/index.html", "/assets/app.js"
  const unsigned char* begin;
  const unsigned char* end;

  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
  }
};

std::span<const EmbeddedAsset> embedded_assets();

// The asset at an address path; nullptr when there is none.
const EmbeddedAsset* find_asset(std::string_view path);

// Content type by file extension.
std::string_view content_type_for(std::string_view path);

}  // namespace ov::platform
