#pragma once
// The pieces every reply of the web server is made of.
#include <string>
#include <string_view>

namespace ov::web {

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";
inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

// The text of every 503: too many connections, polls or bodies held.
inline constexpr std::string_view kBusy = "앱이 잠깐 바빠요. 다른 일이 끝나면 다시 해주세요.";

// The refusal of a poll or an upload without a live session.
inline constexpr std::string_view kSignInAgain = "다시 로그인해주세요.";

// Cache-Control of every reply but the build's hashed files, and of those.
inline constexpr std::string_view kNotKept = "no-store";
inline constexpr std::string_view kKeptForGood = "public, max-age=31536000, immutable";

// The head: the status line with the standard reason phrase ("HTTP/1.1 401
// Unauthorized"), then Content-Type, Content-Length, Cache-Control,
// X-Content-Type-Options, Referrer-Policy, the page policy, `extra` (whole
// lines: a sign-in's cookie, a file's encoding) and Connection; no other
// header is ever sent.
std::string reply_head(int status, std::string_view content_type, size_t content_length,
                       std::string_view extra = {}, std::string_view cache_control = kNotKept);

// {"<key>":"<text>"} written compactly.
std::string json_text_member(std::string_view key, std::string_view text);

// The whole of every 503, head and body: {"error": kBusy}.
std::string_view busy_reply();

}  // namespace ov::web
