#pragma once
// Command bodies return their value or the complete sentence the user sees.
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// "<sentence>: <lower error>", the shape every failed step is reported in.
inline std::unexpected<std::string> fail(std::string_view sentence, std::string_view cause) {
  std::string text(sentence);
  text += cause;
  return std::unexpected(std::move(text));
}

// The system's own text for an errno value.
inline std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace ov
