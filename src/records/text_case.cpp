/*
 * Lower-cases text for comparison: pure ASCII takes a short path, the rest goes through ICU from
 * UTF-8 to UTF-16 and back. If an ICU step fails, the result is the repaired but unlowered text,
 * not an error.
 */
#include "records/text_case.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

#include "base/text.hpp"

namespace ov {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string lowercase(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  // The root locale's full mapping: İ keeps its dot, a word-final Σ becomes ς.
  std::string valid = to_utf8_lossy(text);
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // With no buffer this call just measures the length, so the overflow status is the expected
  // outcome.
  u_strFromUTF8(nullptr, 0, &units, valid.data(), static_cast<int32_t>(valid.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return valid;
  std::vector<UChar> wide(static_cast<size_t>(units) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), units + 1, nullptr, valid.data(), static_cast<int32_t>(valid.size()), &status);
  if (U_FAILURE(status)) return valid;
  // Lower-casing can lengthen text: İ turns into i plus a combining dot, two units from one.
  std::vector<UChar> lower(wide.size() * 3 + 8);
  status = U_ZERO_ERROR;
  int32_t lowered = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), units, "", &status);
  if (U_FAILURE(status)) return valid;
  // One UTF-16 unit needs at most three UTF-8 bytes; the resize below drops the surplus.
  std::string out(static_cast<size_t>(lowered) * 3 + 4, '\0');
  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, lower.data(), lowered, &status);
  if (U_FAILURE(status)) return valid;
  out.resize(static_cast<size_t>(bytes));
  return out;
}

}  // namespace ov
