#pragma once
// Reading and writing any described type.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "json/types.hpp"

namespace ov::json {

// Pretty text: the form of every store file.
template <class T>
std::string to_pretty(const T& v) {
  TextWriter w(TextWriter::Style::Pretty);
  type_info<T>().write(w, &v);
  return w.take();
}

// Compact text: replies to the window, event payloads.
template <class T>
std::string to_compact(const T& v) {
  TextWriter w(TextWriter::Style::Compact);
  type_info<T>().write(w, &v);
  return w.take();
}

// A value with sorted keys: replies of the by-name executor.
template <class T>
Value to_value(const T& v) {
  ValueWriter w;
  type_info<T>().write(w, &v);
  return w.take();
}

// The whole text of a store file, read in file order; failures carry their
// line and column.
template <class T>
Result<T> parse_json(std::string_view text) {
  T out{};
  TextSource src(text);
  if (!type_info<T>().read(src, &out) || !src.end()) return fail(src.error());
  return out;
}

// A parsed value (arguments, outside replies); failures carry no place.
template <class T>
Result<T> from_value(const Value& v) {
  T out{};
  ValueSource src(v);
  if (!type_info<T>().read(src, &out)) return fail(src.error());
  return out;
}

}  // namespace ov::json
