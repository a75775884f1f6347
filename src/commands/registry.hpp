#pragma once
// The one table of commands. Every road (the window, the by-name executor for
// browsers and agents, the MCP tools) and the generated bindings read it;
// nothing else spells a command's name, arguments or result.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/caller.hpp"
#include "core/result.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace ov {

class App;

namespace json {
class Writer;
}

enum class CommandKind : uint8_t { Sync, Async };

// Which list of the web API gate holds a command.
enum class WebList : uint8_t {
  None,    // window only (or executor without a web list)
  Read,    // every signed-in account
  Server,  // administrators, and managers of the target server
  Admin,   // administrators only
};

// How large a browser's body for a command may be: a few MiB, or, for a
// command whose arguments carry file contents, as large as a whole file.
enum class BodySize : uint8_t { Ordinary, Large };

struct ArgInfo {
  std::string_view name;  // snake_case, as the bindings name the parameter
  std::string key;        // camelCase JSON key
  const json::TypeInfo& (*type)();
};

struct CommandInfo;
// For a command that changes a stored record: the servers the call touches,
// the stored record's (found through the arguments) and the new one's; ""
// stands for a record without a server. A store that cannot be read is the
// error: the call is refused, never let through on what it names alone.
using ServersTouched = Result<std::vector<std::string>> (*)(const json::Value& args);

// What a ServersTouched function of a store of records gives: the
// `serverId` of the record under `record_key` (absent: none is given), and
// `stored(id)` for the id the call names (that record's `id`, or the `id`
// argument).
Result<std::vector<std::string>> servers_of_record_change(
    const json::Value& args, std::string_view record_key,
    const std::function<Result<std::vector<std::string>>(const std::string& id)>& stored);
using Invoker = Result<> (*)(App& app, const CommandInfo& info, const json::Value& args, const Caller& caller,
                             json::Writer& out);

struct CommandInfo {
  int position = 0;  // place in the bindings list
  std::string_view name;
  CommandKind kind = CommandKind::Sync;
  std::vector<ArgInfo> args;
  const json::TypeInfo& (*result)() = nullptr;  // nullptr: replies null
  bool fallible = false;                        // replies a value or an error text
  std::string_view doc;
  bool executor = false;  // browsers and agents may call it by name
  WebList web = WebList::None;
  // Where the gate finds the target server: an argument key, or "input.id"
  // for a member of a record argument. Empty: the command names no server.
  std::string_view target;
  // A reading command that lists servers or what belongs to them: the member
  // of each listed entry that names its server. A manager's list keeps only
  // the entries of its own servers. Empty: the result is not such a list.
  std::string_view listed_server;
  // Replies nothing at all, not even a unit: the call cannot fail and has
  // no result.
  bool no_return = false;
  // Set for rows whose `target` names a record rather than a server: the
  // gate then asks this for the servers, and a manager needs every one of
  // them (a record without a server is for administrators).
  ServersTouched servers_touched = nullptr;
  BodySize body = BodySize::Ordinary;
  Invoker invoke = nullptr;
};

// Whether the web API gate runs the command for some account. The rest are
// the window's alone: every other road refuses them, and a browser's screens
// do not offer them.
inline bool on_web_lists(const CommandInfo& row) { return row.executor && row.web != WebList::None; }

// What a row says besides what the body's signature says.
struct CommandSpec {
  int position;
  std::string_view name;
  CommandKind kind;
  std::vector<std::string_view> args;  // snake_case names, in parameter order
  std::string_view doc = {};
  bool executor = false;
  WebList web = WebList::None;
  std::string_view target = {};
  std::string_view listed_server = {};
  bool no_return = false;
  ServersTouched servers_touched = nullptr;
  BodySize body = BodySize::Ordinary;
};

class Registry {
 public:
  // The table in list order.
  std::span<const CommandInfo> all() const { return rows_; }

  // Exact, allocation-free lookup.
  const CommandInfo* find(std::string_view name) const;

  // Adds a row; see commands/define.hpp.
  void add(CommandInfo info);

 private:
  // Where `name` is or would go in index_.
  std::vector<std::pair<std::string_view, size_t>>::const_iterator index_slot(std::string_view name) const;

  std::vector<CommandInfo> rows_;                    // sorted by position
  std::vector<std::pair<std::string_view, size_t>> index_;  // sorted by (length, bytes)
};

// The table of this program, built once.
const Registry& command_registry();

// "Command X not found" and the texts of the two roads.
inline constexpr std::string_view kWebRefusal = "웹에서는 할 수 없는 일이에요.";

// The by-name executor: runs the body to its end on the calling thread and
// gives its value with sorted keys, or the error text. Without a caller the
// call is on nobody's behalf.
Result<json::Value> web_invoke(App& app, std::string_view name, const json::Value& args,
                               const Caller& caller = {});

// The window's road: the reply is the value as compact JSON text.
Result<std::string> window_invoke(App& app, std::string_view name, const json::Value& args);

// The same roads over another table (tests).
Result<json::Value> web_invoke(const Registry& table, App& app, std::string_view name,
                               const json::Value& args, const Caller& caller = {});
Result<std::string> window_invoke(const Registry& table, App& app, std::string_view name,
                                  const json::Value& args);
// The executor on a row already found and allowed, for that caller.
Result<json::Value> web_invoke(const CommandInfo& row, App& app, const json::Value& args, const Caller& caller);
// The same, written into `out` as the body makes its result.
Result<> web_invoke_into(const CommandInfo& row, App& app, const json::Value& args, const Caller& caller,
                         json::Writer& out);
// The same, as the value's compact text (sorted keys) written without the value.
Result<std::string> web_invoke_text(const CommandInfo& row, App& app, const json::Value& args,
                                    const Caller& caller);

// "archive_path" -> "archivePath".
std::string camel_case(std::string_view snake);

// "string", "u32", "list<string>", "string?", "InstanceView".
std::string type_notation(const json::TypeInfo& type);

}  // namespace ov
