#pragma once
// Splits command-line text into words by the word rules of the POSIX shell:
// quotes, backslashes and comments, but no expansion of any kind (no
// variables, globs, tildes or command substitution), so user text can never
// run anything while it is being split.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The words, or nothing when a quote is not closed by the end of the text.
std::optional<std::vector<std::string>> split_shell_words(std::string_view text);

}  // namespace ov
