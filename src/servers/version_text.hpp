#pragma once
// Whether a text is a concrete version number ("1.21.4", "24w14a") rather
// than a label such as "확인 필요" or nothing.
#include <string_view>

namespace ov {

// Trimmed, it begins with an ASCII digit and holds only visible ASCII.
bool is_version_text(std::string_view text);

}  // namespace ov
