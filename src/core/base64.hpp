#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding where the length needs it).
#include <optional>
#include <string>
#include <string_view>

namespace ov {

std::string base64_encode(std::string_view bytes);

// Strict: no white space, no line breaks, no other characters, padding
// required. None when the text is not such Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace ov
