/*
 * Reads loosely typed JSON by key and splits tabbed lines. The keyed readers go through find, then
 * test the JSON kind before converting, so a mismatch ends as an empty optional or list.
 */
#include "records/reply_fields.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace ov::reply {

// The pointer refers into `object` and holds only while that value lives unchanged.
const json::Value* find(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const json::Value& object, std::string_view key) {
  const json::Value* v = find(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> flag(const json::Value& object, std::string_view key) {
  const json::Value* v = find(object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<uint64_t> as_count(const json::Value& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // values built in code keep small integers signed
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

std::optional<uint64_t> count(const json::Value& object, std::string_view key) {
  const json::Value* v = find(object, key);
  return v ? as_count(*v) : std::nullopt;
}

std::optional<int64_t> whole(const json::Value& object, std::string_view key) {
  const json::Value* v = find(object, key);
  if (!v) return std::nullopt;
  // The unsigned case must come first, because is_number_integer is true for unsigned values too.
  // Without the range test, 9223372036854775808 would turn negative instead of being refused.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;
}

std::optional<double> number(const json::Value& object, std::string_view key) {
  const json::Value* v = find(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::vector<std::string> texts(const json::Value& object, std::string_view key) {
  std::vector<std::string> out;
  const json::Value* v = find(object, key);
  if (!v || !v->is_array()) return out;
  for (const auto& element : *v)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

// Only a text of length zero is dropped; a single space is kept, as nothing is trimmed here.
std::optional<std::string> non_empty_text(const json::Value& object, std::string_view key) {
  auto t = text(object, key);
  if (t && t->empty()) return std::nullopt;
  return t;
}

// With `max_fields` 3, "a", "b", "c", "d" joined by tabs give "a", "b" and "c<tab>d". Fewer tabs
// give fewer fields, so check the size before indexing. There is at least one field, even for an
// empty line or a `max_fields` of 0.
std::vector<std::string> tab_fields(std::string_view line, size_t max_fields) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < max_fields) {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields.push_back(trim(line.substr(0, tab)));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(trim(line));
  return fields;
}

}  // namespace ov::reply
