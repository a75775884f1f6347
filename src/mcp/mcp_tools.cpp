/*
 * Holds the table of tools the endpoint offers and the converters that cut the application's JSON
 * rows down to what an agent needs. The table is built once on first use and is read either as
 * structs or as the JSON of tools/list, so both views agree. The row converters pick named
 * members, write null for those that are absent, and return an empty array when the input is not
 * an array. RowLines takes a stream of JSON events instead, gathering the text of each row's line
 * in one buffer so that the last few can be cut off without building the document.
 */
#include "mcp/mcp_tools.hpp"

#include <nlohmann/json.hpp>

namespace ov::mcp {
namespace {

using P = McpToolParam;
constexpr ParamType S = ParamType::String;
constexpr ParamType I = ParamType::Integer;

constexpr std::string_view kServerParam =
    "Server id or name from list_servers (optional when only one server exists).";

// Every tool but list_servers takes `server` first.
McpTool tool(std::string_view name, bool read_only, bool destructive, std::string_view description,
             std::vector<P> params = {}) {
  // Goes in as not required, so `server` appears in a tool's properties but never in its
  // `required` list.
  params.insert(params.begin(), P{"server", S, kServerParam, false});
  return {name, description, std::move(params), read_only, destructive};
}

// A function-local static is initialised once even when several threads arrive together, and it
// lives until the program ends, which keeps the span from mcp_tools() valid. The names and
// descriptions are string literals, so views of them remain valid too.
const std::vector<McpTool>& catalogue() {
  static const std::vector<McpTool> tools = [] {
    // Parameters that more than one tool uses word for word. The final flag of a parameter says
    // whether it is required.
    P path_in_folder{"path", S, "File path relative to the server folder.", true};
    P file_name{"fileName", S, "File name from list_addons.", true};
    P project_id{"projectId", S, "Modrinth project id.", true};
    std::vector<McpTool> t;
    // Built without tool(), which would add `server`. Mind the order: here the read-only and
    // destructive flags come last, while tool() takes them right after the name.
    t.push_back({"list_servers",
                 "List all servers registered in Drovank with id, core, version, status, port and where they run.",
                 {}, true, false});
    t.push_back(tool("server_status", true, false,
                     "Status of one server: running state, CPU, memory, TPS and online players when available."));
    // The default and the maximum exist here only as words for the agent; the table has no field
    // for them. If either changes where the tool runs, this text must change with it.
    t.push_back(tool("read_console", true, false,
                     "Last lines of the live console output of a server (what the app captured since it started).",
                     {{"lines", I, "How many lines from the end (default 150, max 2000).", false}}));
    t.push_back(tool("list_log_files", true, false, "List log files (latest.log and older .log.gz) of a server."));
    // The Korean level words are the values an agent sends, so they must stay exactly as the
    // search expects them. The English in brackets just explains them.
    t.push_back(tool("search_logs", true, false, "Read or search a log file. Empty query returns recent entries.",
                     {{"query", S, "Text to search for (optional).", false},
                      {"file", S, "Log file name, default latest.log.", false},
                      {"level", S, "Filter: 전체 (all, default), 오류 (errors), 경고 (warnings).", false}}));
    t.push_back(tool("list_crash_reports", true, false,
                     "Crash reports with description, exception and suspected mods/plugins."));
    t.push_back(tool("diagnose_lag", true, false,
                     "Lag diagnosis: TPS, entity hotspots, memory, view distance hints (best with the Drovank "
                     "addon installed)."));
    t.push_back(tool("precheck", true, false,
                     "Check common start problems before starting: server jar, EULA, port in use, Java version, "
                     "memory."));
    t.push_back(tool("list_files", true, false, "List a folder inside the server folder.",
                     {{"path", S, "Folder path relative to the server folder, empty for the top.", false}}));
    t.push_back(tool("read_file", true, false,
                     "Read a text file (config, yml, json, properties, toml, txt\u2026) inside the server folder.",
                     {path_in_folder}));
    // Marked destructive because it replaces the whole content of a file that exists.
    t.push_back(tool("write_file", false, true,
                     "Write a text file inside the server folder (creates it if missing, replaces the whole "
                     "content). Read it first and keep what you do not intend to change.",
                     {path_in_folder, {"content", S, "Full new file content.", true}}));
    // Carries the destructive flag although the item can be restored, since it does leave the
    // server folder; delete_addon is marked the same way.
    t.push_back(tool("delete_file", false, true,
                     "Delete a file or folder inside the server folder. It is NOT erased: it goes to the server "
                     "trash, where the user can restore it from the Files tab. Always use this instead of shell "
                     "commands (rm, del, Remove-Item) for anything in the server folder.",
                     {{"path", S, "File or folder path relative to the server folder.", true}}));
    t.push_back(tool("make_folder", false, false,
                     "Create a folder inside the server folder, including any missing parent folders (e.g. "
                     "world/datapacks/mypack/data/mypack/function). Fine if it already exists.",
                     {{"path", S, "Folder path relative to the server folder.", true}}));
    // `localPath` is an absolute path on this computer, unlike the `path` of the file tools, which
    // is relative to the server folder.
    t.push_back(tool("add_addon_file", false, false,
                     "Put a mod/plugin file that exists on THIS computer (e.g. a jar you just built with Gradle) "
                     "into the server's mods or plugins folder. Works for local, SSH and panel servers. If a local "
                     "server is running it is queued for the next start; SSH/panel servers must be stopped first. "
                     "Restart the server afterwards so it loads.",
                     {{"localPath", S, "Absolute path of the .jar (or .wasm for Pumpkin) on this computer.", true}}));
    t.push_back(tool("read_properties", true, false,
                     "Read server.properties (or pumpkin.toml for Pumpkin) as key/value list."));
    // The one parameter of type Object. The schema says no more than "object" about it, so the
    // description has to show the shape by example.
    t.push_back(tool("set_properties", false, false,
                     "Change some server.properties values; other keys stay as they are. Applied on next start.",
                     {{"values", ParamType::Object, "Map of key to new value, e.g. {\"view-distance\":\"8\"}.",
                       true}}));
    t.push_back(tool("list_addons", true, false,
                     "Installed mods and plugins with file name, version, enabled state and compatibility notes."));
    t.push_back(tool("search_modrinth", true, false,
                     "Search Modrinth for mods/plugins that fit this server's core and Minecraft version.",
                     {{"query", S, "Search words (empty = popular).", false},
                      {"page", I, "Page number from 0.", false}}));
    t.push_back(tool("list_addon_versions", true, false, "Versions of a Modrinth project with which ones fit this server.",
                     {project_id}));
    t.push_back(tool("install_addon", false, false,
                     "Download and install a Modrinth mod/plugin (hash checked). Omit versionId for the newest "
                     "fitting version. If the server is running it applies on next start.",
                     {project_id, {"versionId", S, "Specific version id (optional).", false}}));
    t.push_back(tool("toggle_addon", false, false,
                     "Enable or disable an installed mod/plugin by file name (server should be stopped).",
                     {file_name}));
    t.push_back(tool("delete_addon", false, true,
                     "Remove an installed mod/plugin (moved to the app's trash, restorable).", {file_name}));
    t.push_back(tool("start_server", false, false, "Start a server."));
    // Stopping and restarting are marked destructive as they disconnect players; start_server is
    // not.
    t.push_back(tool("stop_server", false, true, "Stop a server safely (saves the world). Players get disconnected."));
    t.push_back(tool("restart_server", false, true, "Restart a server. Players get disconnected."));
    // Marked destructive since its effect depends entirely on the command sent.
    t.push_back(tool("send_command", false, true,
                     "Send a console command to a running server (without leading slash), e.g. \"list\" or "
                     "\"say hello\".",
                     {{"command", S, "Console command.", true}}));
    t.push_back(tool("list_players", true, false, "Whitelist, ops, bans and known players of a server."));
    t.push_back(tool("list_backups", true, false, "Backups of a server."));
    t.push_back(tool("create_backup", false, false,
                     "Make a backup of the whole server folder now. Good idea before risky changes.",
                     {{"note", S, "Short label (optional).", false}}));
    return t;
  }();
  return tools;
}

// With no default case, compilers can warn when a new ParamType lacks a word. The return after the
// switch covers a value outside the enumerators.
std::string_view type_word(ParamType type) {
  switch (type) {
    case ParamType::String: return "string";
    case ParamType::Integer: return "integer";
    case ParamType::Object: return "object";
  }
  return "string";
}

// False for a row that is not an object and for a member that is missing, null, not a string or
// "". A true result also means that reading row[key] as a string will succeed.
bool non_empty_text(const json::Value& row, const char* key) {
  if (!row.is_object()) return false;
  auto it = row.find(key);
  return it != row.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// Each row of an array as an object of (written key, source key) members.
json::Value convert_rows(const json::Value& rows, std::initializer_list<std::pair<const char*, const char*>> members,
                         size_t limit = SIZE_MAX) {
  json::Value out = json::Value::array();
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows) {
    // Checked before a row is added, so a limit of 0 gives an empty array, and the default of
    // SIZE_MAX in effect means no limit.
    if (out.size() >= limit) break;
    json::Value built = json::Value::object();
    // A row that is not an object still produces an object, with null for each member, so output
    // rows keep the positions of their source rows.
    for (const auto& [written, source] : members) built[written] = member_or_null(row, source);
    out.push_back(std::move(built));
  }
  return out;
}

}  // namespace

// Returns a copy, and an absent member looks the same as one that is null. The converters use this
// to give their rows the same keys whatever the source holds.
json::Value member_or_null(const json::Value& row, const char* key) {
  if (row.is_object())
    if (auto it = row.find(key); it != row.end()) return *it;
  return nullptr;
}

std::span<const McpTool> mcp_tools() { return catalogue(); }

// Builds each input schema from the parameter list, with `required` in table order. For write_file
// the properties are server, path and content, and `required` is ["path","content"]; a tool
// without required parameters gets an empty array.
json::Value mcp_tools_json() {
  json::Value list = json::Value::array();
  for (const McpTool& t : catalogue()) {
    json::Value properties = json::Value::object();
    json::Value required = json::Value::array();
    for (const McpToolParam& p : t.params) {
      properties[std::string(p.name)] = {{"description", p.description}, {"type", type_word(p.type)}};
      if (p.required) required.push_back(p.name);
    }
    list.push_back({
        {"annotations", {{"destructiveHint", t.destructive}, {"readOnlyHint", t.read_only}}},
        {"description", t.description},
        {"inputSchema", {{"properties", std::move(properties)}, {"required", std::move(required)}, {"type", "object"}}},
        {"name", t.name},
    });
  }
  return list;
}

// The panel is tested first, so a row with panelHost "p" and remoteHost "r" gives "panel:p". Hosts
// that are null or empty fall through to "local". The checks must precede row[...], because
// operator[] on a const object requires the key to exist.
std::string server_where(const json::Value& row) {
  if (non_empty_text(row, "panelHost")) return "panel:" + row["panelHost"].get<std::string>();
  if (non_empty_text(row, "remoteHost")) return "ssh:" + row["remoteHost"].get<std::string>();
  return "local";
}

// Without a lock all rows pass. With one, the id must be a string equal to it, so rows lacking an
// id are dropped. A lock holding an empty string is still a lock and does not mean "all".
json::Value server_rows(const json::Value& rows, const std::optional<std::string>& lock) {
  json::Value out = json::Value::array();
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows) {
    if (lock) {
      const json::Value id = member_or_null(row, "id");
      if (!id.is_string() || id.get<std::string>() != *lock) continue;
    }
    json::Value built = json::Value::object();
    // Members outside this list are left out; the two host members reach the agent only in the
    // combined form of `where`.
    for (const char* key : {"core", "id", "name", "path", "port", "status", "version"})
      built[key] = member_or_null(row, key);
    built["where"] = server_where(row);
    out.push_back(std::move(built));
  }
  return out;
}

// Written and source names are equal here, so the list serves purely as a filter on the members.
json::Value addon_rows(const json::Value& rows) {
  return convert_rows(rows, {{"compatibility", "compatibility"},
                             {"enabled", "enabled"},
                             {"fileName", "fileName"},
                             {"kind", "kind"},
                             {"name", "name"},
                             {"version", "version"}});
}

// The source calls the game versions "versions"; they are written as "gameVersions", the name
// addon_version_rows also uses.
json::Value catalog_hit_rows(const json::Value& rows) {
  return convert_rows(rows, {{"author", "author"},
                             {"description", "description"},
                             {"downloads", "downloads"},
                             {"gameVersions", "versions"},
                             {"loaders", "loaders"},
                             {"projectId", "projectId"},
                             {"title", "title"}});
}

// The source's "id" becomes "versionId", the name install_addon takes, so an agent can pass the
// value straight on. The limit keeps the first rows in source order.
json::Value addon_version_rows(const json::Value& rows, size_t limit) {
  return convert_rows(rows,
                      {{"channel", "channel"},
                       {"fits", "fits"},
                       {"gameVersions", "gameVersions"},
                       {"loaders", "loaders"},
                       {"name", "name"},
                       {"published", "published"},
                       {"versionId", "id"}},
                      limit);
}

json::Value property_rows(const json::Value& rows) {
  return convert_rows(rows, {{"key", "key"}, {"value", "value"}});
}

std::vector<PropertyEntry> property_entries(const json::Value& rows) {
  std::vector<PropertyEntry> out;
  if (!rows.is_array()) return out;
  // A missing or non-string member becomes an empty string. The row still yields an entry, so
  // {"key":"a","value":8} gives the pair "a" and "".
  auto text = [](const json::Value& row, const char* key) {
    json::Value v = member_or_null(row, key);
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  for (const json::Value& row : rows) out.push_back({text(row, "key"), text(row, "value")});
  return out;
}

// The way back from property_entries: order and repeated keys are kept, as the result is an array
// and not a map.
json::Value properties_to_entry_objects(const std::vector<PropertyEntry>& pairs) {
  json::Value out = json::Value::array();
  for (const PropertyEntry& p : pairs) out.push_back({{"key", p.key}, {"value", p.value}});
  return out;
}

// These kinds of value can't be a line's text, so they go straight to scalar(), the step that
// string() and the opening of a container share with them.
void RowLines::null() { scalar(); }
void RowLines::boolean(bool) { scalar(); }
void RowLines::u64(uint64_t) { scalar(); }
void RowLines::i64(int64_t) { scalar(); }
void RowLines::f64(double) { scalar(); }
void RowLines::f32(float) { scalar(); }

void RowLines::string(std::string_view v) {
  if (at_line_) {
    // Tests starts_ and not text_, so that an empty first line still gets its separator: "" and
    // "x" give "\nx" with starts 0 and 1. Likewise "a" and "bc" give "a\nbc" with starts 0 and 2.
    if (!starts_.empty()) text_ += '\n';
    starts_.push_back(text_.size());
    text_ += v;
  }
  scalar();
}

// An object is itself a value of whatever holds it, hence scalar() before the depth goes up.
void RowLines::begin_object() {
  scalar();
  ++depth_;
}

// Depth 2 within a top-level array means a member of one of its rows: the array makes 1, the row
// 2. A "line" nested deeper is ignored, as is one in a document whose top is an object, because
// listed_ is then never set. Any other key turns the flag off.
void RowLines::key(std::string_view k) { at_line_ = listed_ && depth_ == 2 && k == "line"; }

void RowLines::end_object() { --depth_; }

void RowLines::begin_array() {
  scalar();
  // Compares the depth from before the increment, so just an array at the very top sets listed_.
  if (depth_++ == 0) listed_ = true;
}

void RowLines::end_array() { --depth_; }

// One offset is enough because the wanted lines run to the end of the buffer. With 5 lines and
// count 2 it cuts at starts_[3]; a count of 9 is lowered to 5 and returns everything, so the
// subtraction can't wrap. A string with line breaks inside counts as one line.
std::string RowLines::last(size_t count) const {
  if (count == 0 || starts_.empty()) return {};
  return text_.substr(starts_[starts_.size() - std::min(count, starts_.size())]);
}

// Returns a pointer into `rows`, valid only while that value lives and is not changed. The
// comparison is exact, the first match wins, and nullptr stands both for no match and for input
// that is not an array.
const json::Value* find_by_file_name(const json::Value& rows, std::string_view name) {
  if (!rows.is_array()) return nullptr;
  for (const json::Value& row : rows) {
    if (!row.is_object()) continue;
    auto it = row.find("fileName");
    if (it != row.end() && it->is_string() && it->get_ref<const std::string&>() == name) return &row;
  }
  return nullptr;
}

}  // namespace ov::mcp
