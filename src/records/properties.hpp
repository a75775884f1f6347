#pragma once
// The rows of a server's settings file as clients see and edit them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace ov {

enum class ValueKind : uint8_t { Toggle, Number, Choice, Text };

struct PropertyInfo {
  std::string key;
  std::string value;  // escapes resolved
  ValueKind kind = ValueKind::Text;
  std::vector<std::string> options;
  std::optional<int64_t> min;
  std::optional<int64_t> max;
  bool common = false;

  bool operator==(const PropertyInfo&) const = default;
};

}  // namespace ov

OV_ENUM(ov::ValueKind);
OV_RECORD(ov::PropertyInfo);
