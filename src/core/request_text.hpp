#pragma once
// Reading the parts of a request that come as text: query parameters,
// decimal numbers, and paths of the embedded front end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::web {

// The decoded value of the first `name=` piece of the query ("+" is a space,
// "%XX" a byte, invalid UTF-8 becomes U+FFFD); empty when there is none.
std::string query_param(std::string_view query, std::string_view name);

// An optional "+" and digits only; anything else, or an overflow, is 0.
uint64_t parse_u64_or_zero(std::string_view text);

// Whether JSON text nests arrays and objects deeper than `limit` (strings
// skipped): such a body is refused before anything walks it recursively.
bool json_nests_deeper_than(std::string_view text, size_t limit);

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
