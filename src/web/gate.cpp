#include "web/gate.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ov::web {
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

}  // namespace

Result<const CommandInfo*> check_web_access(const Registry& table, std::string_view name,
                                            const std::optional<Account>& account) {
  const CommandInfo* row = table.find(name);
  if (!row || !row->executor || row->web == WebList::None) return fail(std::string(kWebRefusal));
  if (!account) return fail(std::string(kSignIn));
  if (row->web == WebList::Admin && !is_administrator(*account)) return fail(std::string(kAdminsOnly));
  return row;
}

Result<json::Value> authorize_web_command(const CommandInfo& row, App& app, const json::Value& args,
                                          const std::optional<Account>& account) {
  if (!is_administrator(*account)) {
    if (row.servers_touched) {
      for (const std::string& id : row.servers_touched(args)) {
        if (id.empty()) return fail(std::string(kAdminsOnly));
        if (!holds(account->servers, id)) return fail(std::string(kNotYourServer));
      }
    } else if (std::string_view target = target_of(row); !target.empty()) {
      const std::string* id = find_target(args, target);
      if (!id || !holds(account->servers, *id)) return fail(std::string(kNotYourServer));
    }
  }
  auto value = web_invoke(row, app, args);
  if (!value) return value;
  drop_accounts(*value, *account);
  if (!row.listed_server.empty() && !is_administrator(*account))
    keep_own_entries(*value, row.listed_server, account->servers);
  return value;
}

}  // namespace ov::web
