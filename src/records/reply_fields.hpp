#pragma once
// Taking single keys out of JSON written by other parties (Modrinth replies,
// modpack indexes, the companion add-on's files). A key that is missing or
// holds another JSON kind counts as absent; nothing here ever fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace ov::reply {

// The element of an object under `key`, or null when there is none.
const json::Value* find(const json::Value& object, std::string_view key);

std::optional<std::string> text(const json::Value& object, std::string_view key);
std::optional<bool> flag(const json::Value& object, std::string_view key);
// A JSON integer from 0 to the largest u64; fractions, exponents and
// negative numbers are not counts.
std::optional<uint64_t> count(const json::Value& object, std::string_view key);
// A JSON integer within the i64 range.
std::optional<int64_t> whole(const json::Value& object, std::string_view key);
// Any JSON number.
std::optional<double> number(const json::Value& object, std::string_view key);
// The text elements of an array, in order; other elements are passed over and
// a missing array gives an empty list.
std::vector<std::string> texts(const json::Value& object, std::string_view key);

// The same tests on a value itself.
std::optional<uint64_t> as_count(const json::Value& value);

// `key` as text, with an empty text counted as absent.
std::optional<std::string> non_empty_text(const json::Value& object, std::string_view key);

// A line of a listing script split at its first `max_fields - 1` tabs (the
// last field keeps further tabs), each field trimmed of white space.
std::vector<std::string> tab_fields(std::string_view line, size_t max_fields);

}  // namespace ov::reply
