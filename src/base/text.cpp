/*
 * Reads, checks and converts text held as raw bytes: UTF-8 decoding, trimming, splitting,
 * hexadecimal and whole numbers. The character walks share utf8_decode, which reports how many
 * bytes to step over; that count is at least 1 even for malformed input, so the loops built on it
 * end on any bytes. Case folding, hex and number parsing look at single bytes and treat only ASCII
 * as special. The parsers return nothing on bad input instead of a partial value. The functions
 * keep no state between calls, apart from the locale that is_unicode_alphanumeric shares.
 */
#include "base/text.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

namespace ov {

// The caller must pass i < s.size(), since the lead byte is read unchecked; the bytes after it are
// checked against the end. A returned U+FFFD alone does not prove an error, because the text may
// hold that character itself.
char32_t utf8_decode(std::string_view s, size_t i, size_t& length) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  length = 1;
  if (c < 0x80) return c;
  int need;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII, and F5 upward
  // would pass U+10FFFF. These, like a continuation byte with no lead, fall to the last branch and
  // consume one byte.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return U'\uFFFD';
  }
  size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
      // For E2 82 41 the length is 2: the cut-off sequence gives one U+FFFD and the 'A' is then
      // decoded on its own.
      length = k - i;  // the valid prefix counts as one malformed character
      return U'\uFFFD';
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
    // reject overlong forms and surrogates as early as a decoder does
    if (n == 0) {
      // Only the first continuation byte can reveal these cases. ED A0 80, a surrogate, consumes
      // just ED; A0 and 80 are then met as stray bytes, so a walk sees three malformed characters.
      if ((c == 0xE0 && byte(k) < 0xA0) || (c == 0xED && byte(k) > 0x9F) ||
          (c == 0xF0 && byte(k) < 0x90) || (c == 0xF4 && byte(k) > 0x8F)) {
        length = 1;
        return U'\uFFFD';
      }
    }
  }
  length = k - i;
  if (cp < min) return U'\uFFFD';
  return cp;
}

size_t utf8_sequence_length(std::string_view text, size_t i) {
  size_t length = 1;
  utf8_decode(text, i, length);
  return length;
}

// Each branch puts the top bits in the lead byte and six bits in each byte after it: U+AC00
// becomes EA B0 80. The value is not checked, so the caller must pass a valid code point.
void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t ascii_run_end(std::string_view text, size_t from) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = from;
  // logs and files are mostly plain ASCII: 32 bytes a step, then eight
  for (uint64_t words[4]; i + 32 <= text.size(); i += 32) {
    // memcpy reads the words at any alignment. Byte order does not matter, as the test only asks
    // whether some byte has its high bit set; the exact place is found by the byte loop at the
    // end.
    std::memcpy(words, text.data() + i, 32);
    if ((words[0] | words[1] | words[2] | words[3]) & kHighBits) break;
  }
  for (uint64_t eight; i + 8 <= text.size(); i += 8) {
    std::memcpy(&eight, text.data() + i, 8);
    if (eight & kHighBits) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    i = ascii_run_end(text, i);
    if (i == text.size()) break;
    size_t length = 1;
    // A real U+FFFD in the text decodes to the same value as an error. Length 3 is not enough to
    // tell them apart, since a four-byte sequence missing its last byte also consumes 3, so the
    // bytes are compared as well.
    if (utf8_decode(text, i, length) == U'\uFFFD' &&
        !(length == 3 && text.substr(i, 3) == "\xEF\xBF\xBD"))
      return false;
    i += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement takes three bytes and may stand for a single one, so the output can outgrow the
  // input; the extra 8 covers a few of them before the string must grow.
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(bytes, i, length);
    if (c == U'\uFFFD')
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

locale_t utf8_ctype_locale() {
  // The static is initialised once, even when threads race to it, and is never freed. A failed
  // load is kept as null and not tried again.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return utf8;
}

bool is_unicode_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // glibc's C.UTF-8 carries the Unicode character classes
  locale_t utf8 = utf8_ctype_locale();
  // Without the locale, every character outside ASCII counts as not alphanumeric.
  return utf8 && iswalnum_l(static_cast<wint_t>(c), utf8);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Lowering never changes the byte count, so different sizes settle it. Letters outside ASCII
  // must match byte for byte: "É" and "é" differ.
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += utf8_sequence_length(text, i)) ++count;
  return count;
}

std::string cut_to_characters(std::string_view text, size_t limit) {
  size_t end = 0;
  for (size_t count = 0; end < text.size() && count < limit; ++count)
    end += utf8_sequence_length(text, end);
  return std::string(text.substr(0, std::min(end, text.size())));
}

std::string trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t length = 1;
    if (!is_unicode_space(utf8_decode(text, begin, length))) break;
    begin += length;
  }
  // UTF-8 is decoded forwards, so the end is found by walking the whole rest and remembering where
  // the last non-space character stopped. For " a b " begin is 1 and end moves to 2, then 4, which
  // keeps the inner space. With only white space both stay equal and the result is empty.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    size_t length = 1;
    bool space = is_unicode_space(utf8_decode(text, i, length));
    i += length;
    if (!space) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\n\nb" gives "a", "" and "b"; an empty text gives no lines at all.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

std::optional<int64_t> read_signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // One sign is already gone, so a second one fails here, as does a sign with nothing after it.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // read the magnitude unsigned so that the lowest value still fits
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t max_positive = uint64_t(INT64_MAX);
  if (negative) {
    if (magnitude > max_positive + 1) return std::nullopt;
    // The magnitude 9223372036854775808 has no positive int64_t, so it cannot be converted and
    // negated like the others; INT64_MIN is returned directly.
    return magnitude == max_positive + 1 ? INT64_MIN : -int64_t(magnitude);
  }
  if (magnitude > max_positive) return std::nullopt;
  return int64_t(magnitude);
}

}  // namespace ov

namespace ov {

std::string hex_of(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned loop variable keeps c >> 4 within 0 to 15; a signed char would give a negative
  // index for bytes from 0x80 up.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  // Upper-case digits are refused, matching what hex_of writes: "4a" gives the byte 74, "4A" gives
  // nothing.
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

template <class T>
std::optional<T> parse_whole_number(std::string_view piece) {
  // std::from_chars does not accept a leading "+", so one is removed first; the next test then
  // refuses a second sign, as in "++5" or "+-5".
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
  T value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // Both tests are needed: ec reports a value too large for T, such as 4294967296 for 32 bits,
  // while end short of the text's end reports trailing characters, as in "12a".
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// The template's body is visible only here, so other sources can link against just these two
// types. Another type needs its own line.
template std::optional<std::uint32_t> parse_whole_number<std::uint32_t>(std::string_view);
template std::optional<std::uint64_t> parse_whole_number<std::uint64_t>(std::string_view);

}  // namespace ov
