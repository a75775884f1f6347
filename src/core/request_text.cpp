#include "core/request_text.hpp"

#include "core/text.hpp"
#include "platform/assets.hpp"

namespace ov::web {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return to_utf8_lossy(bytes);
}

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

std::string query_param(std::string_view query, std::string_view name) {
  while (true) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) return decode(piece.substr(eq + 1));
    if (amp == std::string_view::npos) return "";
    query.remove_prefix(amp + 1);
  }
}

uint64_t parse_u64_or_zero(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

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

std::string_view fallback_index_html() {
  const platform::EmbeddedAsset* index = platform::find_asset("/index.html");
  return index ? index->bytes() : std::string_view{};
}

bool json_nests_deeper_than(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace ov::web
