#pragma once
// Reading the parts of a request that come as text, for every road that
// takes requests over HTTP: query parameters and the nesting of a JSON body.
#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

// The decoded value of the first `name=` piece of the query ("+" is a space,
// "%XX" a byte, invalid UTF-8 becomes U+FFFD); empty when there is none.
std::string query_param(std::string_view query, std::string_view name);

// Whether JSON text nests arrays and objects deeper than `limit` (strings
// skipped): such a body is refused before anything walks it recursively.
bool json_nests_deeper_than(std::string_view text, size_t limit);

}  // namespace ov
