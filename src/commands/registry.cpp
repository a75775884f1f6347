#include "commands/registry.hpp"

#include <algorithm>

#include "base/internal_fault.hpp"
#include "core/fault.hpp"
#include "core/server_changes.hpp"
#include "json/json.hpp"

namespace ov {

namespace {

// Names sort by length first, so a lookup only compares names of its length.
bool shorter_or_less(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The text the window gets when a body ends by a fault instead of an answer.
constexpr std::string_view kFaulted = "명령을 처리하다가 예기치 않은 오류가 났어요.";

const std::string* string_at(const json::Value& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The server a changing row names: its target ("id", or "input.id"), unless
// the target is a record of another store.
const std::string* changed_server(const CommandInfo& info, const json::Value& args) {
  if (info.target.empty() || info.servers_touched) return nullptr;
  size_t dot = info.target.find('.');
  if (dot == std::string_view::npos) return string_at(args, info.target);
  if (!args.is_object()) return nullptr;
  auto outer = args.find(info.target.substr(0, dot));
  return outer == args.end() ? nullptr : string_at(*outer, info.target.substr(dot + 1));
}

Result<> run_body(App& app, const CommandInfo& info, const json::Value& args, const Caller& caller,
                  json::Writer& out) {
  Result<> ran;
  try {
    ran = info.invoke(app, info, args, caller, out);
  } catch (...) {
    report_fault(std::current_exception());
    return fail(std::string(kFaulted));
  }
  // on whichever road it came, an open screen of the server may look again
  if (ran)
    if (const std::string* id = changed_server(info, args)) note_server_changed(*id);
  return ran;
}

}  // namespace

Result<std::vector<std::string>> servers_of_record_change(
    const json::Value& args, std::string_view record_key,
    const std::function<Result<std::vector<std::string>>(const std::string& id)>& stored) {
  std::vector<std::string> servers;
  if (!args.is_object()) return servers;
  const std::string* id = nullptr;
  if (auto record = args.find(record_key); record != args.end()) {
    id = string_at(*record, "id");
    const std::string* server = string_at(*record, "serverId");
    servers.push_back(server ? *server : std::string());
  } else {
    id = string_at(args, "id");
  }
  if (id) {
    auto found = stored(*id);
    if (!found) return fail(found.error());
    for (std::string& server : *found) servers.push_back(std::move(server));
  }
  return servers;
}

void Registry::add(CommandInfo info) {
  auto slot = index_slot(info.name);
  if (slot != index_.end() && slot->first == info.name)
    fault("command registered twice: " + std::string(info.name));
  auto at = std::upper_bound(rows_.begin(), rows_.end(), info.position,
                             [](int p, const CommandInfo& row) { return p < row.position; });
  size_t row = static_cast<size_t>(at - rows_.begin());
  // Rows from `row` on move one place down; their index entries follow.
  for (auto& entry : index_)
    if (entry.second >= row) ++entry.second;
  std::string_view name = info.name;
  rows_.insert(at, std::move(info));
  index_.emplace(slot, name, row);
}

std::vector<std::pair<std::string_view, size_t>>::const_iterator Registry::index_slot(
    std::string_view name) const {
  return std::lower_bound(index_.begin(), index_.end(), name,
                          [](const auto& row, std::string_view n) { return shorter_or_less(row.first, n); });
}

const CommandInfo* Registry::find(std::string_view name) const {
  auto it = index_slot(name);
  if (it == index_.end() || it->first != name) return nullptr;
  return &rows_[it->second];
}

Result<json::Value> web_invoke(App& app, std::string_view name, const json::Value& args, const Caller& caller) {
  return web_invoke(command_registry(), app, name, args, caller);
}

Result<std::string> window_invoke(App& app, std::string_view name, const json::Value& args) {
  return window_invoke(command_registry(), app, name, args);
}

Result<json::Value> web_invoke(const Registry& table, App& app, std::string_view name,
                               const json::Value& args, const Caller& caller) {
  const CommandInfo* info = table.find(name);
  if (!info || !info->executor) return fail(std::string(kWebRefusal));
  return web_invoke(*info, app, args, caller);
}

Result<json::Value> web_invoke(const CommandInfo& row, App& app, const json::Value& args, const Caller& caller) {
  json::ValueWriter out;
  if (auto ran = run_body(app, row, args, caller, out); !ran) return fail(ran.error());
  return out.take();
}

Result<> web_invoke_into(const CommandInfo& row, App& app, const json::Value& args, const Caller& caller,
                         json::Writer& out) {
  return run_body(app, row, args, caller, out);
}

Result<std::string> web_invoke_text(const CommandInfo& row, App& app, const json::Value& args,
                                    const Caller& caller) {
  json::SortedTextWriter out;
  if (auto ran = run_body(app, row, args, caller, out); !ran) return fail(ran.error());
  return out.take();
}

Result<std::string> window_invoke(const Registry& table, App& app, std::string_view name,
                                  const json::Value& args) {
  const CommandInfo* info = table.find(name);
  if (!info) return fail("Command " + std::string(name) + " not found");
  json::TextWriter out;
  if (auto ran = run_body(app, *info, args, Caller::window(), out); !ran) return fail(ran.error());
  return out.take();
}

std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

std::string type_notation(const json::TypeInfo& type) {
  switch (type.shape) {
    case json::Shape::Optional: return type_notation(type.inner()) + "?";
    case json::Shape::List: return "list<" + type_notation(type.inner()) + ">";
    case json::Shape::Map: return "map<string," + type_notation(type.inner()) + ">";
    default: return std::string(type.name);
  }
}

}  // namespace ov
