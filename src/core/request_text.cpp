/*
 * Reads two things straight from raw request text, without building a parsed form: one decoded
 * query value, and whether JSON brackets nest past a limit. Neither reports malformed input as an
 * error.
 */
#include "core/request_text.hpp"

#include "base/text.hpp"

namespace ov {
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
    // An escape that is cut short or has a non-hex digit stays as it is, so "%4" and "%zz" come
    // out unchanged, while "%41" gives 4 * 16 + 1 = 65, "A".
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  // Done once all bytes are joined, since one character may span several escapes, as in "%C3%A9".
  return to_utf8_lossy(bytes);
}

}  // namespace

std::string query_param(std::string_view query, std::string_view name) {
  while (true) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    size_t eq = piece.find('=');
    // The name is compared as sent, undecoded; a piece without "=" never matches.
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) return decode(piece.substr(eq + 1));
    if (amp == std::string_view::npos) return "";
    query.remove_prefix(amp + 1);
  }
}

// Bracket kinds are not paired up, and a surplus closer leaves depth at 0 instead of wrapping it.
// With limit 2, "[[" passes and a third opener returns true at once.
bool json_nests_deeper_than(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Steps over the escaped character, so an escaped quote does not end the string.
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

}  // namespace ov
