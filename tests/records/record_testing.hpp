#pragma once
// Small readers for record tests: the failure text of each road, or
// "(read)" when the text reads.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace ov::test {

// The value road (command arguments): no place in the text.
template <class T>
std::string value_error(std::string_view text) {
  auto read = json::from_value<T>(json::Value::parse(text));
  return read ? std::string("(read)") : read.error();
}

// The store road (parse_json): the text carries line and column.
template <class T>
std::string text_error(std::string_view text) {
  auto read = json::parse_json<T>(text);
  return read ? std::string("(read)") : read.error();
}

// Reads on both roads and insists they agree.
template <class T>
T read_both(std::string_view text) {
  auto from_text = json::parse_json<T>(text);
  auto from_value = json::from_value<T>(json::Value::parse(text));
  if (!from_text) throw std::runtime_error("text road: " + from_text.error());
  if (!from_value) throw std::runtime_error("value road: " + from_value.error());
  if (!(*from_text == *from_value)) throw std::runtime_error("the roads read different records");
  return *from_text;
}

// The top-level keys of a JSON object text, in the order they were written.
inline std::vector<std::string> keys_in_order(std::string_view object_text) {
  std::vector<std::string> keys;
  const auto object = nlohmann::ordered_json::parse(object_text);
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace ov::test
