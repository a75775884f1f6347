#pragma once
// The files of the embedded front end, as the web server hands them out.
#include <optional>
#include <string>
#include <string_view>

namespace ov::platform {
struct EmbeddedAsset;
}

namespace ov::web {

struct StaticFile {
  // 404 for a file of the build's folder that is not there: a tab of an older
  // version asking for its chunks after an update learns that they went,
  // rather than running a page in their place
  int status = 200;
  std::string_view bytes;  // as they go out: compressed when `encoding` says so
  std::string_view content_type;
  std::string_view encoding;  // "gzip", "br", or empty
  // The build named it by its content (the hashed files under /assets/): the
  // browser may keep it for good. Every other file, index.html first, is
  // fetched anew on every load, so that a new version of the app shows at once.
  bool kept = false;
  bool has_forms = false;  // it comes compressed to some: caches keep a copy per Accept-Encoding
};

// A file of the embedded front end by its address path: leading "/" removed,
// parts between "/" or "\" compared exactly; folders are not files.
const platform::EmbeddedAsset* lookup_static_file(std::string_view path);

// What a GET of the path is answered with: that file, a 404 for a path under
// /assets/ that names none, or the front end's index.html (empty when there
// is none) for every other path; compressed where the request's
// Accept-Encoding takes a form the build made.
StaticFile page_file(std::string_view path, std::string_view accept_encoding = {});

// The reply head of a page file.
std::string file_reply_head(const StaticFile& file);

// The form of the reply an Accept-Encoding value takes: "br" or "gzip"
// (whichever it weighs higher, brotli when both weigh the same), or empty
// for the bytes as they are. A coding weighed 0 is refused; "*" stands for
// every coding the value does not name.
std::string_view chosen_encoding(std::string_view accept_encoding);

}  // namespace ov::web
