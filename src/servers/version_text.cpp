#include "servers/version_text.hpp"

#include <string>

#include "base/text.hpp"

namespace ov {

bool is_version_text(std::string_view text) {
  std::string trimmed = trim(text);
  if (trimmed.empty() || trimmed.front() < '0' || trimmed.front() > '9') return false;
  for (unsigned char c : trimmed)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

}  // namespace ov
