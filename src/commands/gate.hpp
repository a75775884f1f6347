#pragma once
// The gate of the web and MCP roads: which account (a browser's, or an
// agent's as a manager of its one server) may run which command, decided
// from the command table's columns (`executor`, `web`, `target`, `servers_touched`) alone.
#include <optional>
#include <string_view>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "json/value.hpp"
#include "records/settings.hpp"

namespace ov {

class App;

inline constexpr std::string_view kSignIn = "로그인해주세요.";
inline constexpr std::string_view kAdminsOnly = "관리자만 할 수 있어요.";
inline constexpr std::string_view kNotYourServer = "이 서버를 다룰 권한이 없어요.";

// The checks that need no arguments: the table, the sign-in, the admin list.
// A road asks this before it reads a request's body; the row it
// gives back is the one to authorize with.
Result<const CommandInfo*> check_web_access(const Registry& table, std::string_view name,
                                            const std::optional<Account>& account);

// The rest of the gate on a row check_web_access allowed for `account`, then
// the command through the executor. A manager needs the row's target server,
// or, for a row that changes a stored record, every server it touches (the
// stored record's and the new one's; a record without a server is for
// administrators). In a result that carries `webAccounts`, the accounts
// lose their `hash` member, and a manager gets none; a manager's result of a
// row with `listed_server` keeps only the entries of its own servers. The
// body runs for `caller`: the account's browser, or the agent that speaks
// as a manager.
Result<json::Value> authorize_web_command(const CommandInfo& row, App& app, const json::Value& args,
                                          const std::optional<Account>& account, const Caller& caller);
// The same, written into `out`: straight from the body where nothing is taken
// out of its result, through the value where something is.
Result<> authorize_web_command_into(const CommandInfo& row, App& app, const json::Value& args,
                                    const std::optional<Account>& account, const Caller& caller,
                                    json::Writer& out);
// The same, as the compact text of that result (what a browser gets).
Result<std::string> authorize_web_command_text(const CommandInfo& row, App& app, const json::Value& args,
                                               const std::optional<Account>& account, const Caller& caller);

}  // namespace ov
