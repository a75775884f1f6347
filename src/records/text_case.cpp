#include "records/text_case.hpp"

#include <locale.h>
#include <wctype.h>

#include "core/text.hpp"

namespace ov {
namespace {

locale_t unicode_ctype() {
  // C.UTF-8 carries the case tables of all of Unicode and is always present
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

bool is_cased(char32_t c) {
  locale_t l = unicode_ctype();
  return iswupper_l(static_cast<wint_t>(c), l) || iswlower_l(static_cast<wint_t>(c), l);
}

// Apostrophes and periods may stand inside a word without ending it.
bool is_case_ignorable(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'.'; }

// Whether the nearest letter before (after) byte i is a cased one.
bool cased_before(std::string_view text, size_t i) {
  while (i > 0) {
    size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t length;
    char32_t c = utf8_decode(text, start, length);
    if (is_case_ignorable(c)) {
      i = start;
      continue;
    }
    return is_cased(c);
  }
  return false;
}

bool cased_after(std::string_view text, size_t i) {
  while (i < text.size()) {
    size_t length;
    char32_t c = utf8_decode(text, i, length);
    if (is_case_ignorable(c)) {
      i += length;
      continue;
    }
    return is_cased(c);
  }
  return false;
}

}  // namespace

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t l = unicode_ctype();
  for (size_t i = 0; i < text.size();) {
    size_t length;
    char32_t c = utf8_decode(text, i, length);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c == U'\u0130') {
      out += "i\xCC\x87";  // İ lowers to i with a combining dot
    } else if (c == U'\u03A3') {
      // a capital sigma that ends a word becomes the final form
      bool final_form = cased_before(text, i) && !cased_after(text, i + length);
      utf8_append(out, final_form ? U'\u03C2' : U'\u03C3');
    } else {
      utf8_append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)));
    }
    i += length;
  }
  return out;
}

}  // namespace ov
