/*
 * Parses properties text into pairs, describes and checks single values, and renders pairs back to
 * text. One table of known keys drives both describe_property and validate_property, so the limits
 * shown and the limits enforced agree. Keys outside the table are accepted. Parsing and rendering
 * do not run the checks; a caller that wants them has to call them itself.
 */
#include "live/properties.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "base/text.hpp"
#include "core/list_orders.hpp"

namespace ov::live {
namespace {

// Bounds are inclusive and set only on Number rows, and options only on Choice rows. The
// string_views own nothing, so rows must be built from literals or other text that lives as long
// as the table.
struct KnownProperty {
  std::string_view key;
  ValueKind kind;
  bool common;
  std::optional<int64_t> min;
  std::optional<int64_t> max;
  std::vector<std::string_view> options;
};

using VK = ValueKind;
constexpr std::nullopt_t kNoBound = std::nullopt;

// The size is part of the type and has to change with the rows: an extra row does not compile,
// while one too few leaves a blank row with an empty key.
const std::array<KnownProperty, 40>& known_properties() {
  static const std::array<KnownProperty, 40> table{{
      {"motd", VK::Text, true, kNoBound, kNoBound, {}},
      {"server-port", VK::Number, true, 1, 65535, {}},
      {"max-players", VK::Number, true, 1, 10000, {}},
      {"difficulty", VK::Choice, true, kNoBound, kNoBound, {"peaceful", "easy", "normal", "hard"}},
      {"gamemode", VK::Choice, true, kNoBound, kNoBound, {"survival", "creative", "adventure", "spectator"}},
      {"hardcore", VK::Toggle, true, kNoBound, kNoBound, {}},
      {"pvp", VK::Toggle, true, kNoBound, kNoBound, {}},
      {"online-mode", VK::Toggle, true, kNoBound, kNoBound, {}},
      {"white-list", VK::Toggle, true, kNoBound, kNoBound, {}},
      {"enforce-whitelist", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"view-distance", VK::Number, true, 2, 32, {}},
      {"simulation-distance", VK::Number, true, 2, 32, {}},
      {"level-name", VK::Text, true, kNoBound, kNoBound, {}},
      {"level-seed", VK::Text, true, kNoBound, kNoBound, {}},
      {"level-type", VK::Choice, false, kNoBound, kNoBound,
       {"minecraft:normal", "minecraft:flat", "minecraft:large_biomes", "minecraft:amplified",
        "minecraft:single_biome_surface"}},
      {"spawn-protection", VK::Number, true, 0, 1000, {}},
      {"allow-nether", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"allow-flight", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"enable-command-block", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"force-gamemode", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"spawn-monsters", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"player-idle-timeout", VK::Number, false, 0, 1440, {}},
      {"max-world-size", VK::Number, false, 1, 29999984, {}},
      {"enable-rcon", VK::Toggle, true, kNoBound, kNoBound, {}},
      {"rcon.port", VK::Number, false, 1, 65535, {}},
      {"rcon.password", VK::Text, false, kNoBound, kNoBound, {}},
      {"enable-query", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"query.port", VK::Number, false, 1, 65535, {}},
      {"server-ip", VK::Text, false, kNoBound, kNoBound, {}},
      {"resource-pack", VK::Text, false, kNoBound, kNoBound, {}},
      {"require-resource-pack", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"enforce-secure-profile", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"network-compression-threshold", VK::Number, false, -1, 1000000, {}},
      {"max-tick-time", VK::Number, false, -1, 600000, {}},
      {"sync-chunk-writes", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"hide-online-players", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"generate-structures", VK::Toggle, false, kNoBound, kNoBound, {}},
      {"op-permission-level", VK::Number, false, 1, 4, {}},
      {"function-permission-level", VK::Number, false, 1, 4, {}},
      {"entity-broadcast-range-percentage", VK::Number, false, 10, 1000, {}},
  }};
  return table;
}

// The pointer leads into the static table and stays valid; null means the key is unknown. Keys
// match exactly, case included.
const KnownProperty* find_known(std::string_view key) {
  for (const KnownProperty& row : known_properties())
    if (row.key == key) return &row;
  return nullptr;
}

// One leading plus is accepted in place of a digit, so "+041" reads as 0x41.
std::optional<char32_t> read_hex4(std::string_view four) {
  std::string_view digits = four;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + uint32_t(d);
  }
  // Surrogate halves are no characters of their own and have no valid UTF-8 form, so "D83D" gives
  // none.
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

PropertyInfo describe_property(std::string_view key, std::string_view value) {
  PropertyInfo info;
  info.key = std::string(key);
  info.value = std::string(value);
  if (const KnownProperty* row = find_known(key)) {
    info.kind = row->kind;
    info.common = row->common;
    info.min = row->min;
    info.max = row->max;
    info.options.assign(row->options.begin(), row->options.end());
  } else {
    // For an unknown key the current value decides: exactly "true" or "false" makes a toggle,
    // while "True" or "1" is text. Such a property gets no bounds or options and is not marked
    // common.
    info.kind = value == "true" || value == "false" ? ValueKind::Toggle : ValueKind::Text;
  }
  return info;
}

// The result is the message to show; none means the value is accepted.
std::optional<std::string> validate_property(std::string_view key, std::string_view value) {
  const KnownProperty* row = find_known(key);
  if (!row) return std::nullopt;
  std::string k(key);
  switch (row->kind) {
    case ValueKind::Toggle:
      if (value == "true" || value == "false") return std::nullopt;
      return k + "는 true 또는 false만 입력할 수 있어요.";
    case ValueKind::Number: {
      // Blanks around the number are ignored, so " 25565 " passes for server-port. 65535 is still
      // accepted there, and 65536 gets the upper-bound message.
      auto number = read_signed_decimal(trim(value));
      if (!number) return k + "에는 숫자만 입력할 수 있어요. 지금 값: " + std::string(value);
      if (row->min && *number < *row->min) return k + "는 " + std::to_string(*row->min) + " 이상이어야 해요.";
      if (row->max && *number > *row->max) return k + "는 " + std::to_string(*row->max) + " 이하여야 해요.";
      return std::nullopt;
    }
    case ValueKind::Choice: {
      // Unlike numbers, choices are neither trimmed nor case-folded: "Easy" is refused where
      // "easy" passes.
      if (std::find(row->options.begin(), row->options.end(), value) != row->options.end()) return std::nullopt;
      std::string choices;
      for (std::string_view option : row->options) choices += (choices.empty() ? "" : ", ") + std::string(option);
      return k + "에는 " + choices + " 중 하나만 입력할 수 있어요.";
    }
    case ValueKind::Text:
      if (value.find_first_of("\r\n") == std::string_view::npos) return std::nullopt;
      return k + "에는 줄 바꿈을 입력할 수 없어요.";
  }
  return std::nullopt;
}

std::optional<std::string> check_property_key(std::string_view key) {
  // These are the characters parse_properties gives a meaning to, and it does not unescape keys. A
  // line "a=b=c" reads back as key "a" with value "b=c", and a line starting with "#" or "!" is
  // skipped as a comment.
  if (key.find_first_of("\r\n=:") != std::string_view::npos || key.starts_with('#') || key.starts_with('!'))
    return std::string(kBadPropertyKey);
  return std::nullopt;
}

// Pairs keep file order and repeated keys are all kept. Comments and blank lines are dropped, so
// rendering the result does not bring them back.
std::vector<PropertyEntry> parse_properties(std::string_view text) {
  std::vector<PropertyEntry> pairs;
  size_t start = 0;
  // The last line needs no line feed: `end` becomes the text size, and `start` then passes it by
  // one and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == '!') continue;
    // The first "=" splits the line, and a colon counts only where there is no "=". "motd:hi"
    // gives "motd" and "hi", while a line with neither sign is skipped.
    size_t separator = line.find('=');
    if (separator == std::string::npos) separator = line.find(':');
    if (separator == std::string::npos) continue;
    // Trimming comes before unescaping, so that white space written as an escape, such as a
    // leading \t, stays part of the value.
    pairs.push_back({trim(std::string_view(line).substr(0, separator)),
                     unescape_property_value(trim(std::string_view(line).substr(separator + 1)))});
  }
  return pairs;
}

// A single pass from left to right: an escaped backslash followed by "n" gives a backslash and an
// "n", not a line feed.
std::string unescape_property_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // A lone backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    char next = raw[++i];
    switch (next) {
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // four characters must follow the u
        std::optional<char32_t> code = i + 4 < raw.size() ? read_hex4(raw.substr(i + 1, 4)) : std::nullopt;
        if (code) {
          utf8_append(out, *code);
          i += 4;
        } else {
          out += 'u';
        }
        break;
      }
      // Covers the escaped backslash, "=", ":" and "#", as well as unknown escapes: the backslash
      // goes and the character stays.
      default: out += next;
    }
  }
  return out;
}

std::string render_properties(const std::vector<PropertyEntry>& pairs, bool sorted) {
  std::vector<std::string> lines = property_entries_to_lines(pairs);
  // Whole lines are compared, not keys alone. Unsorted output keeps the order of the pairs.
  if (sorted) std::stable_sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // With no lines the result is a single line feed, not an empty text.
  if (lines.empty()) text = "\n";
  return text;
}

}  // namespace ov::live
