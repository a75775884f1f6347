#pragma once
// What an AI agent sees of the application's tools: the catalogue of the 29
// tools with their parameters and hints, its tools/list form, and the cut-down
// rows that some tools return instead of their commands' full records.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "json/writer.hpp"
#include "records/inputs.hpp"

namespace ov::mcp {

enum class ParamType { String, Integer, Object };

struct McpToolParam {
  std::string_view name;
  ParamType type;
  std::string_view description;
  bool required;
};

struct McpTool {
  std::string_view name;
  std::string_view description;
  std::vector<McpToolParam> params;
  bool read_only;
  bool destructive;
};

// The catalogue in its order, which is also the order of tools/list.
std::span<const McpTool> mcp_tools();

// The tools/list array: each tool with its annotations, description, input
// schema and name, keys in ascending byte order.
json::Value mcp_tools_json();

// Where a server runs, from its list row: "panel:<panelHost>",
// "ssh:<remoteHost>" or "local".
std::string server_where(const json::Value& row);

// A row's member by key; null when it is missing or the row is no object.
json::Value member_or_null(const json::Value& row, const char* key);

// Row conversions: a missing source key becomes null; a non-array gives none.
json::Value server_rows(const json::Value& rows, const std::optional<std::string>& lock);
json::Value addon_rows(const json::Value& rows);
json::Value catalog_hit_rows(const json::Value& rows);
json::Value addon_version_rows(const json::Value& rows, size_t limit);
json::Value property_rows(const json::Value& rows);
std::vector<PropertyEntry> property_entries(const json::Value& rows);
// The `properties` argument of save_server_properties from (key, value) pairs.
json::Value properties_to_entry_objects(const std::vector<PropertyEntry>& pairs);
// The `line` of every row of a list where it is a string, in order, taken as
// a command writes its result, so no value of the whole list is built.
class RowLines final : public json::Writer {
 public:
  OV_JSON_WRITER_TARGET
  size_t size() const { return starts_.size(); }
  // The last `count` lines, one to a line of the text.
  std::string last(size_t count) const;

 private:
  void scalar() { at_line_ = false; }
  size_t depth_ = 0;
  bool listed_ = false;   // the result is a list
  bool at_line_ = false;  // a row's `line` key came just before
  std::string text_;      // the lines so far, each after a newline but the first
  std::vector<size_t> starts_;
};
// The first row whose `fileName` equals the name byte for byte.
const json::Value* find_by_file_name(const json::Value& rows, std::string_view name);

}  // namespace ov::mcp
