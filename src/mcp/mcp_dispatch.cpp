/*
 * Answers an agent's tool calls by turning each into app commands on the one server the agent is
 * locked to. call_mcp_tool lists the servers, finds the locked one and hands over to dispatch,
 * which picks the command or helper for the tool name. The commands issued here go through
 * invoke_command or invoke_command_into, which check access for an account built from the lock
 * before running anything. Failures travel back as Result errors, except where a helper replaces a
 * missing part with null.
 */
#include "mcp/mcp_dispatch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "agents/agent_folders.hpp"
#include "base/text.hpp"
#include "commands/gate.hpp"
#include "core/base64.hpp"
#include "mcp/mcp_tools.hpp"
#include "records/settings.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::mcp {
namespace {

constexpr std::string_view kServerGone = "This agent's server is no longer registered in the app.";
// Returned as a normal answer, not an error, so the agent gets a hint on what to try next.
constexpr std::string_view kConsoleEmpty =
    "(console is empty \u2014 the server may not have run since the app started; try search_logs)";
// The most an agent's file may weigh: what a browser may send in one call.
constexpr uint64_t kAddonFileLimit = 192ull * 1024 * 1024;

// A missing key, a value that is not text and a row that is not an object all give an empty
// string, so callers cannot tell them apart.
std::string text_of(const json::Value& row, const char* key) {
  if (!row.is_object()) return {};
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A non-negative JSON integer, or none.
std::optional<uint64_t> whole_number(const json::Value& args, std::string_view name) {
  // Both integer forms are needed: parsed JSON stores 15 as unsigned, while a literal built in
  // code, such as the lines value in send_command, is signed. Negative numbers, fractions and text
  // count as absent.
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
  return std::nullopt;
}

// The match is exact and case-sensitive; any other core, including an empty one, counts as "mod".
std::string addon_kind_for_core(std::string_view core) {
  for (std::string_view plugin_core : {"Paper", "Folia", "Purpur", "Velocity", "BungeeCord"})
    if (core == plugin_core) return "plugin";
  return "mod";
}

// Moves the array out, so the result must hold a value and should not be read afterwards. Anything
// but an array becomes an empty list.
json::Value as_list(Result<json::Value>& result) {
  return result->is_array() ? std::move(*result) : json::Value::array();
}

// What the tool helpers need of the locked server. The id is the lock itself, never text taken
// from the arguments, and core is empty when the row has none.
struct Resolved {
  json::Value row;
  std::string id;
  std::string core;
};

// The locked server's row; a `server` argument may only name that server.
Result<Resolved> resolve_server(const McpCall& call, const json::Value& list, const json::Value& args) {
  // A row matches only if its id is really a string. Without that test, a row lacking an id would
  // read as empty text and could match an empty lock.
  const json::Value* row = nullptr;
  if (list.is_array())
    for (const json::Value& r : list)
      if (text_of(r, "id") == call.lock && member_or_null(r, "id").is_string()) {
        row = &r;
        break;
      }
  if (!row) return fail(std::string(kServerGone));
  // Naming the server is optional. The id must match exactly, the name regardless of ASCII case; a
  // different server is refused instead of being quietly replaced by the locked one.
  if (auto named = optional_text(args, "server")) {
    std::string name = text_of(*row, "name");
    if (*named != call.lock && !equal_ignoring_ascii_case(*named, name))
      return fail("This agent only works on server `" + name + "` (id " + call.lock + "). Leave out `server`.");
  }
  return Resolved{*row, call.lock, text_of(*row, "core")};
}

Result<json::Value> as_is(const McpCall& call, std::string_view command, const std::string& id,
                          json::Value extra = json::Value::object()) {
  // The command's answer goes back unchanged, and extra is joined to the server id as further
  // arguments.
  return invoke_command(call, command, server_args(id, std::move(extra)));
}

// On success the command's own answer is dropped for the fixed reply; an error is passed on as it
// is.
Result<json::Value> power(const McpCall& call, std::string_view command, const std::string& id,
                          std::string_view reply) {
  auto done = invoke_command(call, command, server_args(id));
  if (!done) return done;
  return json::Value(reply);
}

Result<json::Value> server_status(const McpCall& call, const Resolved& server) {
  // A snapshot that fails becomes null, so the status still comes back with whatever could be
  // read.
  auto snapshot = [&](std::string_view command) {
    auto got = invoke_command(call, command, server_args(server.id));
    return got ? std::move(*got) : json::Value(nullptr);
  };
  json::Value resources = snapshot("get_resource_snapshot");
  json::Value tps = snapshot("get_tps_snapshot");
  json::Value live = snapshot("read_live");
  json::Value out = json::Value::object();
  // These fields come from the row fetched at the start of the call, while the three snapshots are
  // taken after it.
  for (const char* key : {"name", "version", "status", "ready", "crashReason"}) out[key] = member_or_null(server.row, key);
  out["core"] = server.core;
  out["where"] = server_where(server.row);
  out["resources"] = std::move(resources);
  out["tps"] = std::move(tps);
  out["live"] = std::move(live);
  return out;
}

Result<json::Value> read_console(const McpCall& call, const std::string& id, const json::Value& args) {
  size_t count = 150;
  // Without a usable number the count stays 150. A request for 0 gives 1, and 5000 gives 2000.
  if (auto lines = whole_number(args, "lines")) count = std::clamp<uint64_t>(*lines, 1, 2000);
  RowLines lines;
  // The command writes its rows into lines, which serves as the output writer, so no complete JSON
  // value is built here. It may be read only after the run has succeeded.
  if (auto ran = invoke_command_into(call, "get_console_logs", server_args(id), lines); !ran)
    return fail(ran.error());
  if (lines.size() == 0) return json::Value(kConsoleEmpty);
  return json::Value(lines.last(count));
}

Result<json::Value> search_logs(const McpCall& call, const std::string& id, const json::Value& args) {
  RowLines lines;
  // An absent file, level or query gets a default, so the command receives all three keys on each
  // search.
  auto ran = invoke_command_into(call, "list_log_entries",
                                 server_args(id, {{"fileName", optional_text(args, "file").value_or("latest.log")},
                                                  {"level", optional_text(args, "level").value_or("전체")},
                                                  {"query", optional_text(args, "query").value_or("")}}),
                                 lines);
  if (!ran) return fail(ran.error());
  if (lines.size() == 0) return json::Value("(no matching lines)");
  return json::Value(lines.last(300));
}

Result<json::Value> send_command(const McpCall& call, const std::string& id, const json::Value& args) {
  auto command = required_text(args, "command");
  if (!command) return fail(command.error());
  std::string sent = *command;
  // Drops all leading slashes, so "/say hi" is sent as "say hi". The test for npos covers text
  // made only of slashes, which is erased whole.
  sent.erase(0, sent.find_first_not_of('/') == std::string::npos ? sent.size() : sent.find_first_not_of('/'));
  auto done = invoke_command(call, "send_console_command", server_args(id, {{"command", sent}}));
  if (!done) return done;
  // This blocks the calling thread for 1.2 seconds on each command sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // let the server answer
  // Goes through the full tool path, so the server is looked up again, and the id passed as
  // `server` equals the lock. If this read fails the tool still succeeds, because the command has
  // already been sent.
  auto recent = call_mcp_tool(call, "read_console", {{"lines", 15}, {"server", id}});
  json::Value inner = recent ? std::move(*recent) : json::Value(nullptr);
  return json::Value("Sent `" + sent + "`. Recent console:\n" + tool_result_text(inner));
}

// Reads the present properties, merges the given values and saves the whole list, so keys the
// agent did not name are kept. A failed read stops here, before anything is written.
Result<json::Value> set_properties(const McpCall& call, const std::string& id, const json::Value& args) {
  auto values = args.is_object() ? args.find("values") : args.end();
  if (!args.is_object() || values == args.end() || !values->is_object()) return fail("`values` must be an object.");
  auto current = invoke_command(call, "read_server_properties", server_args(id));
  if (!current) return current;
  std::vector<PropertyEntry> pairs = property_entries(*current);
  for (const auto& [key, value] : values->items()) {  // ascending byte order of the names
    // Text is taken as it is because dump() would put quotes round it. Other values use their JSON
    // form: true becomes "true" and 20 becomes "20".
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PropertyEntry& p) { return p.key == key; });
    // A known key is changed in place and so keeps its position; a new one goes to the end.
    if (it != pairs.end()) it->value = std::move(text);
    else pairs.push_back({key, std::move(text)});
  }
  auto saved = invoke_command(call, "save_server_properties",
                              server_args(id, {{"properties", properties_to_entry_objects(pairs)}}));
  if (!saved) return saved;
  return json::Value("Saved. Takes effect on next start.");
}

Result<json::Value> toggle_or_delete(const McpCall& call, std::string_view tool, const std::string& id,
                                     const json::Value& args) {
  // The tool name is also the command name, so dispatch may pass only the two names it tests for.
  auto file = required_text(args, "fileName");
  if (!file) return fail(file.error());
  auto installed = invoke_command(call, "scan_addons", server_args(id));
  if (!installed) return installed;
  // The file must appear in a fresh scan, and its kind is taken from there too, so the agent need
  // not state it and an unknown name never reaches the command.
  const json::Value* entry = find_by_file_name(*installed, *file);
  if (!entry) return fail("No installed file `" + *file + "`. Call list_addons.");
  json::Value listed_kind = member_or_null(*entry, "kind");
  // An entry without a text kind is treated as a mod.
  std::string kind = listed_kind.is_string() ? listed_kind.get<std::string>() : "mod";
  auto done = invoke_command(call, tool, server_args(id, {{"fileName", *file}, {"kind", kind}}));
  if (!done) return done;
  if (tool == "toggle_addon") return json::Value("Toggled " + *file + ".");
  return json::Value("Removed " + *file + " (in the app trash).");
}

// The file reaches the add-on commands as an upload, so no path of this
// computer crosses the gate; only files of the server's own agent folder go.
Result<json::Value> add_addon_file(const McpCall& call, const std::string& id, const json::Value& args) {
  auto local = required_text(args, "localPath");
  if (!local) return fail(local.error());
  std::string no_file = "No file at " + *local + " on this computer.";
  std::error_code ec;
  // Resolves links and ".." so that the folder test below compares real locations. It also fails
  // for a path that does not exist, which gives the same message as a path that is not a regular
  // file.
  fs::path file = fs::canonical(*local, ec);
  if (ec || !fs::is_regular_file(file, ec)) return fail(no_file);
  auto folder = claude_term::agent_folder(id);
  if (!folder) return fail(folder.error());
  // The folder is resolved as well; otherwise a link in its own path would make files inside it
  // appear to lie elsewhere.
  fs::path base = fs::canonical(*folder, ec);
  if (ec || !is_within(file, base) || file == base)
    return fail("Only files inside this server's agent folder (" + path_text(*folder) + ") can be added.");
  // The path may have changed since the tests above. O_NOFOLLOW refuses a final component that is
  // now a link, O_NONBLOCK keeps the open from hanging on a pipe, and fstat then checks the object
  // actually opened.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return fail(no_file);
  }
  // Tested before the buffer is allocated, with the size of the open file. At the limit of 192 MiB
  // the base64 text comes to 256 MiB.
  if (static_cast<uint64_t>(st.st_size) > kAddonFileLimit) {
    ::close(fd);
    return fail("The file at " + *local + " is larger than 192 MiB.");
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is repeated, and a short read simply continues from got.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // If the file shrank after fstat, the loop meets its end early, and the unused tail of zero
  // bytes is cut off here.
  bytes.resize(got);
  json::Value files = json::Value::array();
  // Only the last path component is sent, so the upload does not reveal the folder.
  files.push_back({{"data", base64_encode(bytes)}, {"name", path_text(file.filename())}});
  return invoke_command(call, "add_addon_upload", server_args(id, {{"files", std::move(files)}}));
}

// Maps each tool name to its command or helper. Tool and command names often differ, as with
// precheck and precheck_instance, so a new tool needs its own line here. The comparisons are exact
// and the names distinct, so their order does not matter.
Result<json::Value> dispatch(const McpCall& call, std::string_view name, const Resolved& server,
                             const json::Value& args) {
  const std::string& id = server.id;
  if (name == "list_backups") return as_is(call, "list_backups", id);
  if (name == "create_backup") return as_is(call, "create_backup", id, {{"note", optional_text(args, "note").value_or("Claude")}});
  if (name == "precheck") return as_is(call, "precheck_instance", id);
  if (name == "diagnose_lag") return as_is(call, "diagnose_lag", id);
  if (name == "list_players") return as_is(call, "list_players", id);
  if (name == "list_log_files") return as_is(call, "list_log_files", id);
  if (name == "list_crash_reports") return as_is(call, "list_crash_reports", id);
  if (name == "start_server") return power(call, "start_instance", id, "Starting. Use read_console / server_status to follow.");
  if (name == "stop_server") return power(call, "stop_instance", id, "Stopping.");
  if (name == "restart_server") return power(call, "restart_instance", id, "Restarted.");
  if (name == "server_status") return server_status(call, server);
  if (name == "read_console") return read_console(call, id, args);
  if (name == "search_logs") return search_logs(call, id, args);
  if (name == "send_command") return send_command(call, id, args);
  if (name == "set_properties") return set_properties(call, id, args);
  if (name == "list_addons") {
    // The scan result is cut down by addon_rows before it goes to the agent, whereas
    // toggle_or_delete works on the full scan.
    auto installed = invoke_command(call, "scan_addons", server_args(id));
    if (!installed) return installed;
    return addon_rows(*installed);
  }
  if (name == "toggle_addon" || name == "delete_addon") return toggle_or_delete(call, name, id, args);
  if (name == "install_addon") {
    auto project = required_text(args, "projectId");
    if (!project) return fail(project.error());
    auto version = optional_text(args, "versionId");
    auto done = invoke_command(call, "install_modrinth",
                               server_args(id, {{"projectId", *project},
                                                {"projectType", addon_kind_for_core(server.core)},
                                                {"versionId", version ? json::Value(*version) : json::Value(nullptr)}}));
    if (!done) return done;
    return json::Value("Installed. If the server is running it loads on next start.");
  }
  if (name == "list_addon_versions") {
    auto project = required_text(args, "projectId");
    if (!project) return fail(project.error());
    auto versions = invoke_command(
        call, "list_addon_versions",
        server_args(id, {{"projectId", *project}, {"projectType", addon_kind_for_core(server.core)}}));
    if (!versions) return versions;
    return addon_version_rows(*versions, 30);
  }
  if (name == "search_modrinth") {
    auto page = whole_number(args, "page");
    // Filters the tool does not offer are sent as explicit nulls, and so is an absent or negative
    // page.
    auto found = invoke_command(call, "search_addon_catalog",
                                server_args(id, {{"categories", nullptr},
                                                 {"environment", nullptr},
                                                 {"loader", nullptr},
                                                 {"page", page ? json::Value(*page) : json::Value(nullptr)},
                                                 {"query", optional_text(args, "query").value_or("")},
                                                 {"versions", nullptr}}));
    if (!found) return found;
    // An answer without hits gives an empty list, so the agent still receives an object of the
    // usual shape.
    json::Value hits = found->is_object() && found->contains("hits") ? (*found)["hits"] : json::Value::array();
    return json::Value{{"hasMore", member_or_null(*found, "hasMore")}, {"hits", catalog_hit_rows(hits)}};
  }
  if (name == "read_properties") {
    auto rows = invoke_command(call, "read_server_properties", server_args(id));
    if (!rows) return rows;
    return property_rows(*rows);
  }
  if (name == "add_addon_file") return add_addon_file(call, id, args);
  if (name == "list_files") return list_files_tool(call, id, args);
  if (name == "read_file") return read_file_tool(call, id, args);
  if (name == "write_file") return write_file_tool(call, id, args);
  if (name == "make_folder") return make_folder_tool(call, id, args);
  if (name == "delete_file") return delete_file_tool(call, id, args);
  // Reached only after the server was resolved, so an unknown tool on a missing server reports the
  // missing server instead.
  return fail("Unknown tool `" + std::string(name) + "`.");
}

// The agent is a manager of its own server and of nothing else.
std::optional<Account> agent_account(const McpCall& call) {
  // The lock is the single entry in the account's server list. The account is built anew for each
  // command from the call alone, so tool arguments cannot widen it.
  return Account{"mcp", "", std::string(kRoleManager), {call.lock}};
}

}  // namespace

// The access check yields the command's table row, and authorize_web_command needs that row, so a
// refused name ends here with the check's error. New tools should issue their commands through
// this function or the one below.
Result<json::Value> invoke_command(const McpCall& call, std::string_view name, json::Value args) {
  const std::optional<Account> agent = agent_account(call);
  auto row = check_web_access(call.table, name, agent);
  if (!row) return fail(row.error());
  return authorize_web_command(**row, call.app, args, agent, Caller::agent(call.lock));
}

// The same two steps with the same account, but the answer goes to the given writer. A change to
// the access check belongs in both functions.
Result<> invoke_command_into(const McpCall& call, std::string_view name, const json::Value& args,
                             json::Writer& out) {
  const std::optional<Account> agent = agent_account(call);
  auto row = check_web_access(call.table, name, agent);
  if (!row) return fail(row.error());
  return authorize_web_command_into(**row, call.app, args, agent, Caller::agent(call.lock), out);
}

json::Value server_args(const std::string& id, json::Value extra) {
  json::Value out = json::Value::object();
  out["id"] = id;
  // The id is set first and extra is copied over it, so an "id" key in extra would replace the
  // server. Callers must not pass one.
  if (extra.is_object())
    for (auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

// Builds on optional_text, so a blank value or one that is not text is reported as missing, and
// the returned text is already trimmed.
Result<std::string> required_text(const json::Value& args, std::string_view name) {
  if (auto text = optional_text(args, name)) return *text;
  return fail("`" + std::string(name) + "` is required.");
}

std::optional<std::string> optional_text(const json::Value& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  // Trimming comes before the empty test, so "  " counts as absent and the caller's default
  // applies.
  std::string text = trim(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

// The entry point for a tool call, also used by send_command for its follow-up read. The list is
// fetched on each call, so a server removed in the meantime is noticed at once.
Result<json::Value> call_mcp_tool(const McpCall& call, std::string_view name, const json::Value& args) {
  auto list = invoke_command(call, "list_instances", json::Value::object());
  if (!list) return list;
  json::Value rows = as_list(list);
  // Answered before the lock is resolved, so listing still works when the agent's own server is
  // gone.
  if (name == "list_servers") return server_rows(rows, call.lock);
  auto server = resolve_server(call, rows, args);
  if (!server) return fail(server.error());
  return dispatch(call, name, *server, args);
}

}  // namespace ov::mcp
