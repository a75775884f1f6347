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

// The front end's index.html, the answer to every other GET.
std::string_view fallback_index_html();

}  // namespace ov::web
