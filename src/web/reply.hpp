#pragma once
// The pieces every reply of the web server is made of.
#include <string>
#include <string_view>

namespace ov::web {

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";
inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

// The head: every status reads "OK", and no header beyond these five is sent.
std::string reply_head(int status, std::string_view content_type, size_t content_length);

// {"<key>":"<text>"} written compactly.
std::string json_text_member(std::string_view key, std::string_view text);

}  // namespace ov::web
