#pragma once
// Setting rows of a server's configuration (server.properties or a Pumpkin
// server's pumpkin.toml), as the settings screen shows and edits them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace ov {

// How a value is edited and checked.
enum class ValueKind : uint8_t { Toggle, Number, Choice, Text };

struct PropertyInfo {
  std::string key;
  std::string value;
  ValueKind kind = ValueKind::Text;
  std::vector<std::string> options;  // the words of a choice; empty otherwise
  std::optional<int64_t> min;
  std::optional<int64_t> max;
  bool common = false;

  bool operator==(const PropertyInfo&) const = default;
};

}  // namespace ov

OV_ENUM(ov::ValueKind);
OV_RECORD(ov::PropertyInfo);
