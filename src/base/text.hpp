#pragma once
// UTF-8 text helpers shared by every area.
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov {

// Bytes in the UTF-8 sequence that starts at text[i] (1 for a stray byte).
size_t utf8_sequence_length(std::string_view text, size_t i);

// Decodes the character at text[i]; returns U+FFFD for a malformed sequence
// and sets `length` to the bytes consumed.
char32_t utf8_decode(std::string_view text, size_t i, size_t& length);
void utf8_append(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view text);
// Where the run of ASCII bytes from `from` on ends: plain text is stepped
// over many bytes at a time.
size_t ascii_run_end(std::string_view text, size_t from);
// Malformed sequences become U+FFFD, as a lossy decoder does.
std::string to_utf8_lossy(std::string_view bytes);

// Bytes as lower-case hexadecimal, two digits each, and back: any bytes
// through a line or a JSON text. Nothing for odd lengths or other digits.
std::string hex_of(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view text);

// glibc's C.UTF-8 character type, loaded once for the whole process (each
// load maps the locale file anew); null when the system lacks it.
locale_t utf8_ctype_locale();

bool is_unicode_space(char32_t c);
// A letter or a digit of any script (Unicode's alphabetic and numeric classes).
bool is_unicode_alphanumeric(char32_t c);
// Trims Unicode white space at both ends.
std::string trim(std::string_view text);

// A-Z lowered; every other byte, UTF-8 included, kept as it is.
std::string ascii_lower(std::string_view text);
// Equal once A-Z are lowered on both sides.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Characters in the text; a stray byte counts as one.
size_t utf8_length(std::string_view text);
// The first `limit` characters; never cuts inside a character.
std::string cut_to_characters(std::string_view text, size_t limit);

// Lines split at "\n", a "\r" before it dropped; a final "\n" ends the last
// line rather than starting an empty one.
std::vector<std::string> split_lines(std::string_view text);

// A "/"-separated path cut at its last "/": what comes before it ("" when
// there is none) and the last part (the whole text when there is no "/").
// Views into `path`.
inline std::pair<std::string_view, std::string_view> split_last_slash(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// A path as text; parts that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// An optional single sign, then digits only, within 64 bits.
std::optional<int64_t> read_signed_decimal(std::string_view text);

// Decimal digits with at most one leading "+", within T (std::uint32_t or
// std::uint64_t); nothing for anything else.
template <class T = std::uint32_t>
std::optional<T> parse_whole_number(std::string_view piece);

}  // namespace ov
