#include "cores/pumpkin_toml.hpp"

#define TOML_EXCEPTIONS 0  // a bad file is an answer, not an error
#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/whole_file.hpp"
#include "json/writer.hpp"
#include "servers/port.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

constexpr std::string_view kLevelNameKey = "default_level_name";
constexpr std::string_view kGameAddressKey = "networking.java.address";

struct ChoiceRow {
  std::string_view key;
  std::vector<std::string> options;
};

const std::vector<ChoiceRow>& pumpkin_choices() {
  static const std::vector<ChoiceRow> rows = {
      {"logging.level", {"trace", "debug", "info", "warn", "error"}},
      {"default_gamemode", {"Survival", "Creative", "Adventure", "Spectator"}},
      {"default_difficulty", {"Peaceful", "Easy", "Normal", "Hard"}},
  };
  return rows;
}

constexpr std::string_view kPumpkinCommonKeys[] = {
    "default_gamemode", "default_difficulty", "force_gamemode", "hardcore", "white_list", "enforce_whitelist",
    "allow_nether", "allow_end", "seed", "tps", "networking.java.address", "networking.java.online_mode",
    "networking.java.max_players", "networking.java.view_distance", "networking.java.simulation_distance",
    "networking.java.motd", "networking.bedrock.enabled", "networking.rcon.enabled", "networking.rcon.address",
    "networking.rcon.password", "networking.query.enabled", "pvp.enabled", "chat.format", "plugins.enabled",
    "plugins.hot_reload"};

struct LimitRow {
  std::string_view last;
  std::optional<int64_t> min, max;
};

constexpr LimitRow kPumpkinLimits[] = {
    {"max_players", 1, std::nullopt},   {"view_distance", 2, 32}, {"simulation_distance", 2, 32},
    {"default_op_level", 0, 4},         {"op_permission_level", 0, 4},
};

std::vector<std::string> split_key(std::string_view key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = key.find('.', start);
    parts.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A TOML basic string: its escapes are JSON's; DEL, which TOML also wants
// escaped, is written as one.
std::string toml_quoted(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  for (size_t at; (at = out.find('\x7f')) != std::string::npos;) out.replace(at, 1, "\\u007F");
  return out;
}

// A key as a header or key part: bare when it can be.
std::string key_part(std::string_view name) {
  bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? std::string(name) : toml_quoted(name);
}

std::string toml_float_text(double value, bool for_toml) {
  if (std::isnan(value)) return for_toml ? "nan" : "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];
  if (value == std::trunc(value)) {
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1).ptr;
    return std::string(buf, end);
  }
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  std::string text(buf, end);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> number_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // a written number beyond the range is still a number
    return std::strtod(std::string(text).c_str(), nullptr);
  }
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_array_of_tables(const toml::node& node) {
  const toml::array* array = node.as_array();
  return array && !array->empty() && array->is_homogeneous(toml::node_type::table);
}

// The entries of a table in the order the document writes them.
std::vector<std::pair<std::string, const toml::node*>> in_document_order(const toml::table& table) {
  std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::pair<std::string, const toml::node*>>> entries;
  for (auto&& [key, node] : table) {
    auto at = key.source().begin;
    entries.push_back({{at.line, at.column}, {std::string(key.str()), &node}});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, const toml::node*>> out;
  for (auto& e : entries) out.push_back(std::move(e.second));
  return out;
}

std::optional<std::string> row_value(const toml::node& node) {
  if (auto s = node.value_exact<std::string>()) return *s;
  if (auto i = node.value_exact<int64_t>()) return std::to_string(*i);
  if (auto f = node.value_exact<double>()) return toml_float_text(*f, false);
  if (auto b = node.value_exact<bool>()) return *b ? "true" : "false";
  if (const toml::array* array = node.as_array()) {
    std::string joined;
    for (size_t i = 0; i < array->size(); ++i) {
      auto s = (*array)[i].value_exact<std::string>();
      if (!s) return std::nullopt;
      joined += (i ? ", " : "") + *s;
    }
    return joined;
  }
  return std::nullopt;
}

void collect_rows(const toml::table& table, const std::string& prefix, std::vector<PropertyInfo>& rows) {
  for (const auto& [name, node] : in_document_order(table)) {
    std::string key = prefix.empty() ? name : prefix + "." + name;
    if (const toml::table* sub = node->as_table()) {
      if (!sub->is_inline()) collect_rows(*sub, key, rows);
      continue;
    }
    auto value = row_value(*node);
    if (!value) continue;
    PropertyInfo row;
    row.key = key;
    row.value = *value;
    row.kind = node->is_boolean()                        ? ValueKind::Toggle
               : node->is_integer() || node->is_floating_point() ? ValueKind::Number
                                                                 : ValueKind::Text;
    for (const ChoiceRow& choice : pumpkin_choices())
      if (choice.key == key) {
        row.kind = ValueKind::Choice;
        row.options = choice.options;
      }
    std::string_view last = std::string_view(key).substr(key.rfind('.') == std::string::npos ? 0 : key.rfind('.') + 1);
    for (const LimitRow& limit : kPumpkinLimits)
      if (limit.last == last) {
        row.min = limit.min;
        row.max = limit.max;
      }
    if (last == "level" && key.find("compression") != std::string::npos) {
      row.min = 0;
      row.max = 9;
    }
    row.common = std::find(std::begin(kPumpkinCommonKeys), std::end(kPumpkinCommonKeys), key) !=
                 std::end(kPumpkinCommonKeys);
    rows.push_back(std::move(row));
  }
}

}  // namespace

struct PumpkinToml::Impl {
  std::string text;
  toml::table root;
  std::vector<size_t> line_starts;

  // The byte offset of a parser position (lines and columns from 1, columns
  // counted in characters).
  size_t offset(const toml::source_position& at) const {
    if (at.line == 0 || at.line > line_starts.size()) return text.size();
    size_t pos = line_starts[at.line - 1];
    for (uint32_t col = 1; col < at.column && pos < text.size() && text[pos] != '\n'; ++col)
      pos += utf8_sequence_length(text, pos);
    return pos;
  }

  size_t line_start(uint32_t line) const { return line == 0 || line > line_starts.size() ? text.size() : line_starts[line - 1]; }
  size_t line_end(uint32_t line) const {
    size_t pos = line_start(line);
    size_t nl = text.find('\n', pos);
    return nl == std::string::npos ? text.size() : nl + 1;
  }

  const toml::node* find(std::string_view key) const {
    const toml::node* node = nullptr;
    const toml::table* table = &root;
    for (const std::string& part : split_key(key)) {
      if (!table) return nullptr;
      node = table->get(part);
      if (!node) return nullptr;
      table = node->as_table();
    }
    return node;
  }

  void splice(size_t from, size_t to, std::string_view with) { text.replace(from, to - from, with); }

  void splice_value(const toml::node& node, std::string_view with) {
    auto region = node.source();
    splice(offset(region.begin), offset(region.end), with);
  }

  // Whether the node is a table written with its own [header] line.
  bool has_header(const toml::node& node) const {
    size_t at = offset(node.source().begin);
    return at < text.size() && text[at] == '[';
  }

  void append_block(std::string_view block) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (!text.empty()) text += '\n';
    text += block;
  }
};

PumpkinToml::PumpkinToml(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PumpkinToml::PumpkinToml(PumpkinToml&&) noexcept = default;
PumpkinToml& PumpkinToml::operator=(PumpkinToml&&) noexcept = default;
PumpkinToml::~PumpkinToml() = default;

Result<PumpkinToml> PumpkinToml::parse(std::string text) {
  auto impl = std::make_unique<Impl>();
  impl->text = std::move(text);
  PumpkinToml doc(std::move(impl));
  if (auto parsed = doc.reparse(); !parsed) return fail(parsed.error());
  return doc;
}

Result<> PumpkinToml::reparse() {
  toml::parse_result parsed = toml::parse(impl_->text);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    std::string why = std::string(error.description()) + " (line " + std::to_string(error.source().begin.line) + ")";
    return fail("pumpkin.toml 형식이 맞지 않아요: ", why);
  }
  impl_->root = std::move(parsed.table());
  impl_->line_starts = {0};
  for (size_t i = 0; i < impl_->text.size(); ++i)
    if (impl_->text[i] == '\n') impl_->line_starts.push_back(i + 1);
  return {};
}

const std::string& PumpkinToml::text() const { return impl_->text; }

Result<> PumpkinToml::set(std::string_view key, std::string_view value) {
  const toml::node* node = impl_->find(key);
  std::string k(key);
  if (!node) return fail(k + "은(는) pumpkin.toml에 없는 항목이에요.");
  if (const toml::table* table = node->as_table()) {
    if (table->is_inline()) return fail(k + "은(는) 화면에서 고칠 수 없는 항목이에요.");
    return fail(k + "은(는) 값이 아니라 표예요.");
  }
  if (is_array_of_tables(*node)) return fail(k + "은(는) 값이 아니라 표예요.");
  std::string text = trim(value);
  std::string rendered;
  switch (node->type()) {
    case toml::node_type::string: rendered = toml_quoted(text); break;
    case toml::node_type::integer: {
      auto whole = read_signed_decimal(text);
      if (!whole) return fail(k + "에는 정수만 넣을 수 있어요.");
      rendered = std::to_string(*whole);
      break;
    }
    case toml::node_type::floating_point: {
      auto number = number_text(text);
      if (!number) return fail(k + "에는 숫자만 넣을 수 있어요.");
      rendered = toml_float_text(*number, true);
      break;
    }
    case toml::node_type::boolean:
      if (text != "true" && text != "false") return fail(k + "에는 true나 false만 넣을 수 있어요.");
      rendered = text;
      break;
    case toml::node_type::array: {
      rendered = "[";
      bool first = true;
      size_t start = 0;
      for (;;) {
        size_t comma = text.find(',', start);
        std::string piece = trim(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) {
          rendered += (first ? "" : ", ") + toml_quoted(piece);
          first = false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      rendered += "]";
      break;
    }
    default: return fail(k + "은(는) 화면에서 고칠 수 없는 항목이에요.");
  }
  impl_->splice_value(*node, rendered);
  return reparse();
}

std::optional<std::string> PumpkinToml::string_at(std::string_view key) const {
  const toml::node* node = impl_->find(key);
  if (!node) return std::nullopt;
  if (auto s = node->value_exact<std::string>()) return *s;
  return std::nullopt;
}

std::optional<bool> PumpkinToml::bool_at(std::string_view key) const {
  const toml::node* node = impl_->find(key);
  if (!node) return std::nullopt;
  if (auto b = node->value_exact<bool>()) return *b;
  return std::nullopt;
}

Result<> PumpkinToml::put_top_level(std::string_view name, std::string_view toml_value) {
  if (const toml::node* node = impl_->root.get(name)) {
    if (node->is_table() || is_array_of_tables(*node)) return fail(std::string(name) + "은(는) 값이 아니라 표예요.");
    impl_->splice_value(*node, toml_value);
    return reparse();
  }
  // top-level keys stand before the first [table] header
  std::optional<uint32_t> header_line;
  for (auto&& [key, node] : impl_->root)
    if ((node.is_table() || is_array_of_tables(node)) && impl_->has_header(node)) {
      uint32_t line = node.source().begin.line;
      if (!header_line || line < *header_line) header_line = line;
    }
  std::string line = key_part(name) + " = " + std::string(toml_value) + "\n";
  if (header_line) {
    impl_->splice(impl_->line_start(*header_line), impl_->line_start(*header_line), line);
  } else {
    if (!impl_->text.empty() && impl_->text.back() != '\n') impl_->text += '\n';
    impl_->text += line;
  }
  return reparse();
}

void PumpkinToml::remove_top_level(std::string_view name) {
  const toml::node* node = impl_->root.get(name);
  if (!node || node->is_table() || is_array_of_tables(*node)) return;
  const toml::key* key = nullptr;
  for (auto&& [k, v] : impl_->root)
    if (&v == node) key = &k;
  if (!key) return;
  impl_->splice(impl_->line_start(key->source().begin.line), impl_->line_end(node->source().end.line), "");
  (void)reparse();
}

Result<> PumpkinToml::grant_plugin_permission(std::string_view plugin, std::string_view permission) {
  const std::string header = "[plugins.overrides." + key_part(plugin) + "]\n";
  const std::string array_line = "allowed_permissions = [" + toml_quoted(permission) + "]\n";
  const toml::node* level = nullptr;
  const toml::table* table = &impl_->root;
  const std::string names[] = {"plugins", "overrides", std::string(plugin)};
  const std::string refusals[] = {"[plugins]가 표가 아니에요", "[plugins.overrides]가 표가 아니에요",
                                  "[plugins.overrides." + std::string(plugin) + "]가 표가 아니에요"};
  for (size_t i = 0; i < 3; ++i) {
    level = table->get(names[i]);
    if (!level) {
      // the header makes every missing table above it too
      impl_->append_block(header + array_line);
      return reparse();
    }
    const toml::table* next = level->as_table();
    if (!next || next->is_inline()) return fail(refusals[i]);
    table = next;
  }
  const toml::node* list = table->get("allowed_permissions");
  if (!list) {
    if (impl_->has_header(*level)) {
      size_t after = impl_->line_end(level->source().begin.line);
      impl_->splice(after, after, array_line);
    } else {
      impl_->append_block(header + array_line);
    }
    return reparse();
  }
  const toml::array* array = list->as_array();
  if (!array) return fail("allowed_permissions가 배열이 아니에요");
  std::string rendered = "[";
  for (size_t i = 0; i < array->size(); ++i) {
    const toml::node& item = (*array)[i];
    if (item.value_exact<std::string>() == std::string(permission)) return {};
    auto region = item.source();
    rendered += (i ? ", " : "") +
                impl_->text.substr(impl_->offset(region.begin), impl_->offset(region.end) - impl_->offset(region.begin));
  }
  rendered += (array->empty() ? "" : ", ") + toml_quoted(permission) + "]";
  impl_->splice_value(*list, rendered);
  return reparse();
}

std::vector<PropertyInfo> PumpkinToml::rows() const {
  std::vector<PropertyInfo> rows;
  collect_rows(impl_->root, "", rows);
  return rows;
}

Result<PumpkinToml> load_pumpkin_toml(const fs::path& folder) {
  auto bytes = read_whole_file(folder / kPumpkinToml);
  if (!bytes) return fail("pumpkin.toml을(를) 읽을 수 없어요: ", bytes.error());
  if (!is_valid_utf8(*bytes)) return fail("pumpkin.toml을(를) 읽을 수 없어요: ", "stream did not contain valid UTF-8");
  return PumpkinToml::parse(std::move(*bytes));
}

Result<> save_pumpkin_toml(const fs::path& folder, const PumpkinToml& doc) {
  if (auto written = write_file_atomically(folder / kPumpkinToml, doc.text()); !written)
    return fail("pumpkin.toml을(를) 저장할 수 없어요: ", written.error());
  return {};
}

Result<std::vector<PropertyInfo>> read_pumpkin_properties(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder / kPumpkinToml, ec)) return std::vector<PropertyInfo>{};
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return fail(doc.error());
  return doc->rows();
}

Result<> write_pumpkin_properties(const fs::path& folder, const std::vector<PropertyEntry>& entries) {
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return fail(doc.error());
  for (const PropertyEntry& entry : entries) {
    std::string key = trim(entry.key);
    if (key.empty()) continue;
    if (auto set = doc->set(key, entry.value); !set) return fail(set.error());
  }
  return save_pumpkin_toml(folder, *doc);
}

std::string pumpkin_level_name(const fs::path& folder) {
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return "world";
  auto name = doc->string_at(kLevelNameKey);
  if (!name || name->empty() || name->find_first_of("/:\\") != std::string::npos) return "world";
  return *name;
}

std::optional<uint16_t> pumpkin_port(const fs::path& folder) {
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return std::nullopt;
  auto address = doc->string_at(kGameAddressKey);
  if (!address) return std::nullopt;
  std::string text = trim(*address);
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  return parse_port(text.substr(colon + 1));
}

Result<> set_pumpkin_port(const fs::path& folder, uint16_t port) {
  std::error_code ec;
  if (!fs::exists(folder / kPumpkinToml, ec)) return {};
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return fail(doc.error());
  std::string host = "0.0.0.0";
  if (auto address = doc->string_at(kGameAddressKey); address && address->rfind(':') != std::string::npos)
    host = address->substr(0, address->rfind(':'));
  if (auto set = doc->set(kGameAddressKey, host + ":" + std::to_string(port)); !set) return fail(set.error());
  return save_pumpkin_toml(folder, *doc);
}

Result<> set_pumpkin_favicon(const fs::path& folder, const std::optional<std::string>& icon) {
  std::error_code ec;
  if (!fs::exists(folder / kPumpkinToml, ec)) return {};
  auto doc = load_pumpkin_toml(folder);
  if (!doc) return fail(doc.error());
  if (icon) {
    if (auto put = doc->put_top_level("favicon_path", toml_quoted(*icon)); !put) return fail(put.error());
    if (auto put = doc->put_top_level("use_favicon", "true"); !put) return fail(put.error());
  } else {
    doc->remove_top_level("favicon_path");
  }
  return save_pumpkin_toml(folder, *doc);
}

}  // namespace ov::cores
