/*
 * Answers a request path with bytes embedded in the program, compressed where the request takes
 * such a form. page_file brings the path to the asset table's spelling, finds the asset and fills
 * a StaticFile; chosen_encoding settles which form goes out. file_reply_head then builds the
 * headers from that same struct, so the length and encoding it names match the bytes only while
 * both come from one StaticFile.
 */
#include "web/static_files.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/text.hpp"
#include "platform/assets.hpp"
#include "web/reply.hpp"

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
  // The comparison minds case: "app.JS" matches no row and gets the octet-stream type.
  for (const auto& row : rows)
    if (row.ext == ext) return row.type;
  return "application/octet-stream";
}

// A q value ("1", "0.5", "0.000"), in thousandths; none when it is no q value.
std::optional<int> weight_of(std::string_view text) {
  // Five characters is the longest q value, "0.000"; the cap also keeps the digit loop to three
  // places.
  if (text.empty() || text.size() > 5 || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  int whole = text[0] - '0';
  if (text.size() == 1) return whole * 1000;
  if (text[1] != '.') return std::nullopt;
  int thousandths = 0, digits = 0;
  for (char c : text.substr(2)) {
    // After a leading 1 only zeros may follow, so "1.000" is 1000 and "1.5" is refused.
    if (c < '0' || c > '9' || (whole == 1 && c != '0')) return std::nullopt;
    thousandths = thousandths * 10 + (c - '0');
    ++digits;
  }
  // Missing places are filled up: "0.5" leaves the loop as 5 with one digit, then becomes 50 and
  // 500.
  for (; digits < 3; ++digits) thousandths *= 10;
  return whole * 1000 + thousandths;
}

// The path as the table names its files: "/" and the parts between
// separators, empty parts left out.
std::string joined_path(std::string_view path) {
  std::string joined;
  size_t start = 0;
  // The loop runs one step past the end so that the last part is added too: "a//b\c" becomes
  // "/a/b/c", and "/" becomes an empty string.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    if (i > start) {
      joined += '/';
      joined.append(path.substr(start, i - start));
    }
    start = i + 1;
  }
  return joined;
}

}  // namespace

std::string_view chosen_encoding(std::string_view accept) {
  // the weights of brotli, gzip and "*": -1 while the value does not name them
  std::array<int, 3> weight{-1, -1, -1};
  while (!accept.empty()) {
    size_t comma = accept.find(',');
    std::string_view item = accept.substr(0, comma);
    accept.remove_prefix(comma == std::string_view::npos ? accept.size() : comma + 1);
    size_t semicolon = item.find(';');
    std::string coding = ascii_lower(trim(item.substr(0, semicolon)));
    int q = 1000;
    if (semicolon != std::string_view::npos) {
      std::string params = trim(item.substr(semicolon + 1));
      if (!params.starts_with("q=") && !params.starts_with("Q=")) continue;
      auto parsed = weight_of(trim(std::string_view(params).substr(2)));
      // A malformed weight drops the whole item, so its coding counts as not named and "*" may
      // still decide it.
      if (!parsed) continue;
      q = *parsed;
    }
    int slot = coding == "br" ? 0 : coding == "gzip" || coding == "x-gzip" ? 1 : coding == "*" ? 2 : -1;
    // A coding named twice keeps its higher weight; gzip and x-gzip share a slot.
    if (slot >= 0) weight[slot] = std::max(weight[slot], q);
  }
  // For "gzip;q=0.5, *;q=0.8", br takes 800 from "*" and gzip keeps its own 500, so brotli wins. A
  // named weight of 0 is not replaced by "*".
  int br = weight[0] >= 0 ? weight[0] : weight[2], gzip = weight[1] >= 0 ? weight[1] : weight[2];
  if (br > 0 && br >= gzip) return "br";
  if (gzip > 0) return "gzip";
  return {};
}

const platform::EmbeddedAsset* lookup_static_file(std::string_view path) {
  std::string joined = joined_path(path);
  if (joined.empty()) return nullptr;
  return platform::find_asset(joined);
}

StaticFile page_file(std::string_view path, std::string_view accept_encoding) {
  const platform::EmbeddedAsset* asset = lookup_static_file(path);
  // Testing the joined path catches "\assets\x" and "//assets/x" as well.
  if (!asset && joined_path(path).starts_with("/assets/"))
    return StaticFile{.status = 404, .bytes = "not found", .content_type = kTextType};
  if (!asset) {
    const platform::EmbeddedAsset* index = platform::find_asset("/index.html");
    return StaticFile{.bytes = index ? index->bytes() : std::string_view{}, .content_type = content_type_of("index.html")};
  }
  StaticFile file{.bytes = asset->bytes(), .content_type = content_type_of(path)};
  file.kept = asset->hashed;
  // a form is only worth sending when it is smaller
  auto worth = [&](const platform::EmbeddedBytes& form) { return form.begin && form.view().size() < file.bytes.size(); };
  // Set from the asset, not from this request: a plain reply needs the Vary header as much as a
  // compressed one.
  file.has_forms = worth(asset->gzip) || worth(asset->brotli);
  std::string_view wanted = file.has_forms ? chosen_encoding(accept_encoding) : std::string_view{};
  const platform::EmbeddedBytes* form = wanted == "br" ? &asset->brotli : wanted == "gzip" ? &asset->gzip : nullptr;
  if (form && worth(*form)) {
    // worth() measures against file.bytes, so it has to be asked before the plain bytes are
    // replaced here.
    file.bytes = form->view();
    file.encoding = wanted;
  }
  return file;
}

std::string file_reply_head(const StaticFile& file) {
  std::string extra;
  if (!file.encoding.empty()) extra += "Content-Encoding: " + std::string(file.encoding) + "\r\n";
  if (file.has_forms) extra += "Vary: Accept-Encoding\r\n";
  return reply_head(file.status, file.content_type, file.bytes.size(), extra, file.kept ? kKeptForGood : kNotKept);
}

}  // namespace ov::web
