#pragma once
// Letter case as text search and name filters compare it.
#include <string>
#include <string_view>

namespace ov {

// Full Unicode lower case (İ keeps its dot, a word-final Σ becomes ς).
std::string lowercase(std::string_view text);

}  // namespace ov
