#pragma once
// The files of the embedded front end, as the web server hands them out.
#include <optional>
#include <string_view>

namespace ov::web {

struct StaticFile {
  std::string_view bytes;
  std::string_view content_type;
};

// A file of the embedded front end by its address path: leading "/" removed,
// parts between "/" or "\" compared exactly; folders are not files.
std::optional<StaticFile> lookup_static_file(std::string_view path);

// What a GET of the path is answered with: that file, or the front end's
// index.html (empty when there is none) for every other path.
StaticFile page_file(std::string_view path);

}  // namespace ov::web
