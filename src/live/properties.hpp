#pragma once
// server.properties: the 40 keys the application knows (their kind, bounds
// and choices), the check of a value before it is saved, and the text
// format: "#"/"!" comments, "=" (else ":") between key and value, backslash
// escapes in values, LF line ends.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/inputs.hpp"
#include "records/properties.hpp"

namespace ov::live {

// The row of one pair; a key outside the table is a toggle when its value is
// exactly "true" or "false", else text.
PropertyInfo describe_property(std::string_view key, std::string_view value);
// None when the value fits the key; keys outside the table take anything.
std::optional<std::string> validate_property(std::string_view key, std::string_view value);

// Keys are written unescaped, so a key that would break its line or read
// back as another key (or a comment) is refused.
inline constexpr std::string_view kBadPropertyKey =
    "설정 이름에는 줄 바꿈, = 또는 :를 넣을 수 없고 # 또는 !로 시작할 수 없어요.";
std::optional<std::string> check_property_key(std::string_view key);

std::vector<PropertyEntry> parse_properties(std::string_view text);
std::string unescape_property_value(std::string_view raw);
// The whole file: pairs with an empty key left out, one LF after each line.
std::string render_properties(const std::vector<PropertyEntry>& pairs, bool sorted);

}  // namespace ov::live
