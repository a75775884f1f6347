#include "commands/gate.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "json/writer.hpp"

namespace ov {
namespace {

// Where a manager's server is named: the row's target, or, for a reading
// command without one, its `id` argument (every reading command's `id` is a
// server id), so that managers read only their own servers too.
std::string_view target_of(const CommandInfo& row) {
  if (!row.target.empty()) return row.target;
  if (row.web == WebList::Read &&
      std::any_of(row.args.begin(), row.args.end(), [](const ArgInfo& a) { return a.key == "id"; }))
    return "id";
  return {};
}

// "id" or "input.id": a string member, one level deep at most.
const std::string* find_target(const json::Value& args, std::string_view path) {
  const json::Value* at = &args;
  while (true) {
    size_t dot = path.find('.');
    std::string_view key = path.substr(0, dot);
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  return at->is_string() ? at->get_ptr<const std::string*>() : nullptr;
}

bool holds(const std::vector<std::string>& servers, const std::string& id) {
  return std::find(servers.begin(), servers.end(), id) != servers.end();
}

// A manager's view of a list: the entries whose member names one of its
// servers; entries that name none (another program's process) go too.
void keep_own_entries(json::Value& value, std::string_view member, const std::vector<std::string>& servers) {
  if (!value.is_array()) return;
  json::Value kept = json::Value::array();
  for (json::Value& entry : value) {
    const std::string* id = find_target(entry, member);
    if (id && holds(servers, *id)) kept.push_back(std::move(entry));
  }
  value = std::move(kept);
}

// No hash reaches a browser; a manager sees no account at all (not even the
// administrator's name, which is half of what a guess needs).
void drop_accounts(json::Value& value, const Account& viewer) {
  if (!value.is_object()) return;
  auto accounts = value.find("webAccounts");
  if (accounts == value.end() || !accounts->is_array()) return;
  if (!is_administrator(viewer)) {
    *accounts = json::Value::array();
    return;
  }
  for (auto& account : *accounts)
    if (account.is_object()) account.erase("hash");
}

// Whether a result of this type may be an object with `webAccounts`:
// a record that has the key (or a flattened part that may), a map or a
// free value; lists, texts and numbers are no object.
bool may_carry_accounts(const json::TypeInfo& type) {
  switch (type.shape) {
    case json::Shape::Optional: return may_carry_accounts(type.inner());
    case json::Shape::Map:
    case json::Shape::Value: return true;
    case json::Shape::Record:
      if (!type.record) return true;
      return std::any_of(type.record().fields.begin(), type.record().fields.end(), [](const json::FieldInfo& f) {
        return f.key == "webAccounts" || ((f.flags & json::kFlatten) && may_carry_accounts(f.type()));
      });
    default: return false;
  }
}

// The checks on the arguments: a manager's target server, or every server a
// record change touches.
Result<> may_run(const CommandInfo& row, const json::Value& args, const Account& account) {
  if (is_administrator(account)) return {};
  if (row.servers_touched) {
    auto touched = row.servers_touched(args);
    if (!touched) return fail(touched.error());
    for (const std::string& id : *touched) {
      if (id.empty()) return fail(std::string(kAdminsOnly));
      if (!holds(account.servers, id)) return fail(std::string(kNotYourServer));
    }
  } else if (std::string_view target = target_of(row); !target.empty()) {
    const std::string* id = find_target(args, target);
    if (!id || !holds(account.servers, *id)) return fail(std::string(kNotYourServer));
  }
  return {};
}

// The command, with what the viewer may not see taken out of its result.
Result<json::Value> run_for(const CommandInfo& row, App& app, const json::Value& args, const Account& account,
                            const Caller& caller) {
  auto value = web_invoke(row, app, args, caller);
  if (!value) return value;
  drop_accounts(*value, account);
  if (!row.listed_server.empty() && !is_administrator(account))
    keep_own_entries(*value, row.listed_server, account.servers);
  return value;
}

}  // namespace

Result<const CommandInfo*> check_web_access(const Registry& table, std::string_view name,
                                            const std::optional<Account>& account) {
  const CommandInfo* row = table.find(name);
  if (!row || !on_web_lists(*row)) return fail(std::string(kWebRefusal));
  if (!account) return fail(std::string(kSignIn));
  if (row->web == WebList::Admin && !is_administrator(*account)) return fail(std::string(kAdminsOnly));
  return row;
}

Result<json::Value> authorize_web_command(const CommandInfo& row, App& app, const json::Value& args,
                                          const std::optional<Account>& account, const Caller& caller) {
  if (auto allowed = may_run(row, args, *account); !allowed) return fail(allowed.error());
  return run_for(row, app, args, *account, caller);
}

Result<> authorize_web_command_into(const CommandInfo& row, App& app, const json::Value& args,
                                    const std::optional<Account>& account, const Caller& caller,
                                    json::Writer& out) {
  if (auto allowed = may_run(row, args, *account); !allowed) return fail(allowed.error());
  bool takes_out = (!row.result || may_carry_accounts(row.result())) ||
                   (!row.listed_server.empty() && !is_administrator(*account));
  if (!takes_out) return web_invoke_into(row, app, args, caller, out);
  auto value = run_for(row, app, args, *account, caller);
  if (!value) return fail(value.error());
  out.value(*value);
  return {};
}

Result<std::string> authorize_web_command_text(const CommandInfo& row, App& app, const json::Value& args,
                                               const std::optional<Account>& account, const Caller& caller) {
  json::SortedTextWriter out;
  if (auto ran = authorize_web_command_into(row, app, args, account, caller, out); !ran) return fail(ran.error());
  return out.take();
}

}  // namespace ov
