// The web API gate over HTTP, for nobody, an administrator and a manager of
// server A: over a table of test rows that carry every kind of target, and
// over the program's own table.
#include "commands/gate.hpp"

#include <gtest/gtest.h>

#include "commands/define.hpp"
#include "core/bookmark_store.hpp"
#include "core/settings_store.hpp"
#include "json/writer.hpp"
#include "records/console.hpp"
#include "records/instance.hpp"
#include "records/task.hpp"
#include "servers/instance_store.hpp"
#include "servers/trash.hpp"
#include "tasks/task_store.hpp"
#include "web/web_testing.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

// These stand in for the real commands. Those that take an argument echo its target, so a reply
// shows not just that the gate let the call through but also which target the command received.
std::string start_instance(std::string id) { return "started " + id; }
std::string rename_instance(RenameInstanceInput input) { return "renamed " + input.id; }
std::string save_task(Task task) { return "saved " + task.serverId; }
std::string search_modpacks(std::string query) { return "found " + query; }
std::string get_console_logs(std::string id) { return "logs of " + id; }
std::string delete_web_account(std::string name) { return "deleted " + name; }
std::string window_row_body() { return "window"; }
// One process each for server A, server B and no server at all: the last must be hidden from a
// manager too, though it belongs to nobody else.
std::vector<JavaProcess> list_java_processes() {
  return {{11, "A's server", {}, "A", false, 1}, {12, "B's server", {}, "B", true, 1}, {13, "other", {}, {}, false, 1}};
}

// A small table with the different kinds of web access side by side. Where a row has a target, its
// last column is a path into the arguments: "id" is read from the top, "input.id" and
// "task.serverId" from inside an object.
Registry gate_table() {
  Registry r;
  define<&start_instance>(r, {1, "start_instance", CommandKind::Sync, {"id"}, "", true, WebList::Server, "id"});
  define<&rename_instance>(r, {2, "rename_instance", CommandKind::Sync, {"input"}, "", true, WebList::Server,
                               "input.id"});
  define<&save_task>(r, {3, "save_task", CommandKind::Sync, {"task"}, "", true, WebList::Server, "task.serverId"});
  // No target path: the call concerns no server, so a manager may make it like an administrator.
  define<&search_modpacks>(r, {4, "search_modpacks", CommandKind::Sync, {"query"}, "", true, WebList::Server});
  // Names no path either, yet the cases below expect a manager to be refused the logs of server B.
  define<&get_console_logs>(r, {5, "get_console_logs", CommandKind::Sync, {"id"}, "", true, WebList::Read});
  define<&delete_web_account>(r, {6, "delete_web_account", CommandKind::Sync, {"name"}, "", true, WebList::Admin});
  // Leaves out the web columns altogether; such a row must be as closed to browsers as the next
  // one, which says WebList::None.
  define<&window_row_body>(r, {7, "set_web_panel", CommandKind::Sync, {}});
  define<&window_row_body>(r, {8, "add_server_files", CommandKind::Sync, {}, "", true, WebList::None});
  // The real command and not a stub, so the settings test below reads the accounts that were truly
  // stored.
  define<&ov::get_app_settings>(r, {9, "get_app_settings", CommandKind::Sync, {}, "", true, WebList::Read});
  // Here the empty path is followed by "serverId", which names a field of the rows in the result:
  // the call is open to managers, and its reply is narrowed row by row.
  define<&list_java_processes>(r, {10, "list_java_processes", CommandKind::Sync, {}, "", true, WebList::Read, "",
                                   "serverId"});
  return r;
}

class GateTest : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    // The two accounts the tests sign in with: an administrator with no server list of its own and
    // a manager of A. Tests that need more add to these.
    add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
  }
  // "value <json>" or "error <text>", as the browser would read it.
  std::string run(std::string_view session, std::string_view name, std::string_view args) {
    test::HttpReply reply = call("POST", "/api/" + std::string(name), args, session);
    // A refusal is also answered with status 200; whether the call went through is told by the
    // "error" or "value" key alone.
    EXPECT_EQ(reply.status, 200) << reply.body;
    nlohmann::json body = reply.json();
    if (body.contains("error")) return "error " + body["error"].get<std::string>();
    // Parsing and dumping again sorts the keys of objects, so the expected texts in the tests list
    // them alphabetically, whatever order the server wrote.
    return "value " + body["value"].dump();
  }
  // The folder is only named here, not created.
  ServerInstance server_named(const char* id) const {
    ServerInstance s;
    s.id = id;
    s.name = std::string("server ") + id;
    s.path = (home() / id).string();
    return s;
  }
  // The options take this table's address, so it is a member and not a local: it must outlive the
  // calls a test makes.
  Registry table = gate_table();
};

TEST_F(GateTest, EachAccountReachesWhatItsRoleAndServersAllow) {
  web::Options options;
  options.registry = &table;
  start_server(options);
  std::string admin = sign_in("root", "admin password");
  std::string manager = sign_in("mia", "manager password");
  const std::string refused_web = "error 웹에서는 할 수 없는 일이에요.";
  const std::string sign_in_first = "error 로그인해주세요.";
  const std::string admins_only = "error 관리자만 할 수 있어요.";
  const std::string not_yours = "error 이 서버를 다룰 권한이 없어요.";
  // An id that is missing or of the wrong type shows the order of the checks. The administrator
  // passes the gate and gets the argument error from the command, while the manager is refused
  // first, since such an id names no server of theirs. For rename_instance an "id" beside "input"
  // must not stand in for "input.id". The last two names have no row in the table and get the same
  // answer as a row closed to the web, even without a sign-in.
  struct Case {
    std::string name, args, nobody, administrator, manager_of_a;
  } cases[] = {
      {"start_instance", R"({"id":"A"})", sign_in_first, R"(value "started A")", R"(value "started A")"},
      {"start_instance", R"({"id":"B"})", sign_in_first, R"(value "started B")", not_yours},
      {"start_instance", R"({})", sign_in_first, "error id이(가) 올바르지 않아요: invalid type: null, expected a string", not_yours},
      {"start_instance", R"({"id":5})", sign_in_first, "error id이(가) 올바르지 않아요: invalid type: integer `5`, expected a string", not_yours},
      {"start_instance", R"(["A"])", sign_in_first, "error id이(가) 올바르지 않아요: invalid type: null, expected a string", not_yours},
      {"rename_instance", R"({"input":{"id":"A","name":"x"}})", sign_in_first, R"(value "renamed A")", R"(value "renamed A")"},
      {"rename_instance", R"({"input":{"id":"B","name":"x"}})", sign_in_first, R"(value "renamed B")", not_yours},
      {"rename_instance", R"({"id":"A","input":{"name":"x"}})", sign_in_first,
       "error input이(가) 올바르지 않아요: missing field `id`", not_yours},
      {"save_task", R"({"task":{"id":"t","name":"n","kind":"notify","schedule":"daily","serverId":"B"}})", sign_in_first, R"(value "saved B")", not_yours},
      {"save_task", R"({"task":{"id":"t","name":"n","kind":"notify","schedule":"daily","serverId":"A"}})", sign_in_first, R"(value "saved A")", R"(value "saved A")"},
      {"search_modpacks", R"({"query":"sky"})", sign_in_first, R"(value "found sky")", R"(value "found sky")"},
      {"get_console_logs", R"({"id":"A"})", sign_in_first, R"(value "logs of A")", R"(value "logs of A")"},
      {"get_console_logs", R"({"id":"B"})", sign_in_first, R"(value "logs of B")", not_yours},
      {"delete_web_account", R"({"name":"x"})", sign_in_first, R"(value "deleted x")", admins_only},
      {"set_web_panel", "{}", refused_web, refused_web, refused_web},
      {"add_server_files", "{}", refused_web, refused_web, refused_web},
      {"claude_open", "{}", refused_web, refused_web, refused_web},
      {"", "{}", refused_web, refused_web, refused_web},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    // An empty session means no sign-in.
    EXPECT_EQ(run("", c.name, c.args), c.nobody);
    EXPECT_EQ(run(admin, c.name, c.args), c.administrator);
    EXPECT_EQ(run(manager, c.name, c.args), c.manager_of_a);
  }
}

TEST_F(GateTest, ManagersListOnlyTheProcessesOfTheirServers) {
  web::Options options;
  options.registry = &table;
  start_server(options);
  auto pids = [&](std::string_view session) {
    nlohmann::json rows = call("POST", "/api/list_java_processes", "", session).json()["value"];
    std::vector<int> seen;
    for (const auto& row : rows) seen.push_back(row["pid"].get<int>());
    return seen;
  };
  // Of the stub's three processes only 11 carries server A; 12 is B's, and 13 has no server to
  // match.
  EXPECT_EQ(pids(sign_in("mia", "manager password")), std::vector<int>{11});
  EXPECT_EQ(pids(sign_in("root", "admin password")), (std::vector<int>{11, 12, 13}));
}

TEST_F(GateTest, ManagersListOnlyTheirServers) {
  std::vector<ServerInstance> servers;
  for (const char* id : {"A", "B", "C"}) servers.push_back(server_named(id));
  ASSERT_TRUE(save_instances(servers));
  // The ids are out of order and "gone" names no stored server: the reply must follow the order of
  // the stored list and pass over the unknown id.
  add_accounts({{"kim", "manager password", "매니저", {"C", "A", "gone"}}});
  // Started without options, so the program's own table is used and not the one of this fixture.
  start_server();
  auto ids = [&](std::string_view session) {
    test::HttpReply reply = call("POST", "/api/list_instances", "", session);
    nlohmann::json rows = reply.json()["value"];
    std::vector<std::string> seen;
    for (const auto& row : rows) seen.push_back(row["id"].get<std::string>());
    // An account with servers must see some, so an error reply, which has no "value", fails here
    // with its body shown.
    EXPECT_FALSE(seen.empty()) << reply.body;
    return seen;
  };
  EXPECT_EQ(ids(sign_in("mia", "manager password")), std::vector<std::string>{"A"});
  EXPECT_EQ(ids(sign_in("kim", "manager password")), (std::vector<std::string>{"A", "C"}))
      << "in the list's own order";
  EXPECT_EQ(ids(sign_in("root", "admin password")), (std::vector<std::string>{"A", "B", "C"}));
  // The window's calls carry no account, so the narrowing by server must not touch them.
  auto window = window_invoke(app, "list_instances", nlohmann::json::object());
  ASSERT_TRUE(window);
  EXPECT_EQ(nlohmann::json::parse(*window).size(), 3u) << "the window's road is not narrowed";
}

// A trashed copy carries its folder, its Java settings, its hosts and its
// start script: a manager reads only those of its own servers.
TEST_F(GateTest, ManagersListOnlyTheTrashedCopiesOfTheirServers) {
  std::vector<TrashEntry> trashed;
  for (const char* id : {"A", "B", "C"}) {
    ServerInstance s = server_named(id);
    // A marker for each server, so a leaked copy can be told by its contents and not just by its
    // id.
    s.jvmArgs = std::string("-Dsecret.of=") + id;
    trashed.push_back({id, s.name, s.path, (home() / "trash" / id).string(), 100, s});
  }
  ASSERT_TRUE(save_instance_trash(trashed));
  // A manager with no servers at all, which must not be taken for one without limits.
  add_accounts({{"nobody", "manager password", "매니저", {}}});
  start_server();
  auto ids = [&](std::string_view session) {
    test::HttpReply reply = call("POST", "/api/list_trash_instances", "{}", session);
    EXPECT_EQ(reply.status, 200) << reply.body;
    nlohmann::json rows = reply.json()["value"];
    std::vector<std::string> seen;
    for (const auto& row : rows) seen.push_back(row["id"].get<std::string>());
    bool sees_b = std::find(seen.begin(), seen.end(), "B") != seen.end();
    // Searches the raw reply, since a list with the right ids could still carry B's settings in
    // some other field. The answer must go both ways: whoever sees B's row also gets its arguments
    // and its trash path.
    EXPECT_EQ(reply.body.contains("-Dsecret.of=B"), sees_b);
    EXPECT_EQ(reply.body.contains((home() / "trash" / "B").string()), sees_b);
    return seen;
  };
  EXPECT_EQ(ids(sign_in("mia", "manager password")), std::vector<std::string>{"A"});
  // No servers gives an empty list with status 200, not an error.
  EXPECT_EQ(ids(sign_in("nobody", "manager password")), std::vector<std::string>{});
  EXPECT_EQ(ids(sign_in("root", "admin password")), (std::vector<std::string>{"A", "B", "C"}));
  auto window = window_invoke(app, "list_trash_instances", nlohmann::json::object());
  ASSERT_TRUE(window);
  EXPECT_EQ(nlohmann::json::parse(*window).size(), 3u) << "the window's road is not narrowed";
}

// A browser's reply is written straight from the result where nothing is
// taken out of it: byte for byte what the agents' road gives through a value.
TEST_F(GateTest, BrowsersGetTheTextOfTheGatedValue) {
  std::vector<ServerInstance> servers;
  // B is stored before A although sortOrder puts A first, and the names hold quotes and Hangul, so
  // the two roads must agree on order and on escaping.
  for (const char* id : {"B", "A"}) {
    ServerInstance s;
    s.id = id;
    s.name = std::string("서버 \"") + id + "\"";
    s.path = (home() / id).string();
    s.sortOrder = id[0] == 'A' ? 1 : 2;
    servers.push_back(s);
  }
  ASSERT_TRUE(save_instances(servers));
  start_server();
  const std::vector<Account> accounts = load_app_settings().value().webAccounts;
  ASSERT_EQ(accounts.size(), 2u);
  // In the same order as the stored accounts, root and then mia: the index below picks a session
  // and its account together.
  const std::string sessions[] = {sign_in("root", "admin password"), sign_in("mia", "manager password")};
  // list_web_accounts is refused to the manager, so the text of an error is compared as well as
  // that of a value.
  for (const char* name : {"list_instances", "get_app_settings", "list_web_accounts", "app_version"}) {
    for (size_t who = 0; who < 2; ++who) {
      std::optional<Account> account = accounts[who];
      // The expected reply takes the two steps by hand: the first looks at name and account and
      // yields the table's row, the second runs the command for that caller. The second step is
      // taken only if the first gave a row; otherwise its error becomes the reply.
      auto row = check_web_access(command_registry(), name, account);
      auto value = row ? authorize_web_command(**row, app, nlohmann::json::object(), account,
                                                    Caller::account(account->name))
                       : Result<json::Value>(fail(row.error()));
      std::string expected = value ? R"({"value":)" + json::to_text(*value) + "}"
                                   : nlohmann::json{{"error", value.error()}}.dump();
      EXPECT_EQ(call("POST", std::string("/api/") + name, "{}", sessions[who]).body, expected)
          << name << " as " << accounts[who].name;
    }
  }
}

TEST_F(GateTest, SettingsReachBrowsersWithoutAnyPasswordHashAndManagersWithoutAccounts) {
  web::Options options;
  options.registry = &table;
  start_server(options);
  std::string admin = sign_in("root", "admin password");
  test::HttpReply reply = call("POST", "/api/get_app_settings", "", admin);
  nlohmann::json accounts = reply.json()["value"]["webAccounts"];
  ASSERT_EQ(accounts.size(), 2u) << reply.body;
  // Compared as a whole object, so any further field that reached the browser would fail here.
  EXPECT_EQ(accounts[1], (nlohmann::json{{"name", "mia"}, {"role", "매니저"}, {"servers", {"A"}}}));
  // Searches the whole reply, not just the accounts, for the field's name and then for the mark
  // that Argon2 hashes begin with.
  EXPECT_EQ(reply.body.find("hash"), std::string::npos) << reply.body;
  EXPECT_EQ(reply.body.find("$argon2id$"), std::string::npos);

  // a manager learns no account, the administrator's sign-in name least of all
  std::string manager = sign_in("mia", "manager password");
  reply = call("POST", "/api/get_app_settings", "", manager);
  // The key stays with an empty list instead of vanishing from the reply.
  EXPECT_EQ(reply.json()["value"]["webAccounts"], nlohmann::json::array()) << reply.body;
  EXPECT_EQ(reply.json()["value"]["webPanelPort"], 25566) << "the other settings stay";
  EXPECT_EQ(reply.body.find("root"), std::string::npos) << reply.body;
  // the window's own call still lists them
  auto window = window_invoke(app, "get_app_settings", nlohmann::json::object());
  ASSERT_TRUE(window);
  EXPECT_EQ(nlohmann::json::parse(*window)["webAccounts"].size(), 2u);
}

TEST_F(GateTest, TheProgramsTableIsGatedByItsColumns) {
  start_server();
  std::string admin = sign_in("root", "admin password");
  std::string manager = sign_in("mia", "manager password");
  EXPECT_EQ(run(manager, "app_version", "{}"), "value \"" OV_VERSION "\"");
  EXPECT_EQ(run(manager, "set_app_settings", R"({"settings":{}})"), "error 관리자만 할 수 있어요.");
  // A body of null is accepted as no arguments, so the refusal is about the role.
  EXPECT_EQ(run(manager, "list_web_accounts", "null"), "error 관리자만 할 수 있어요.");
  // Being an administrator does not open what belongs to the window alone.
  EXPECT_EQ(run(admin, "set_web_panel", R"({"on":false,"port":25566})"), "error 웹에서는 할 수 없는 일이에요.");
  EXPECT_EQ(run(admin, "web_panel_state", "{}"), "error 웹에서는 할 수 없는 일이에요.");
  EXPECT_EQ(run(admin, "list_web_accounts", "{}"),
            R"(value [{"name":"root","role":"관리자","servers":[]},{"name":"mia","role":"매니저","servers":["A"]}])");
  // stash_upload names no server, so every manager may keep a file
  std::string stashed = run(manager, "stash_upload", R"({"name":"a/pack.zip","data":"UEs="})");
  EXPECT_TRUE(stashed.starts_with("value \"" + (app_dir() / "uploads").string() + "/")) << stashed;
  EXPECT_TRUE(stashed.ends_with("/pack.zip\"")) << stashed;
  std::string settings = run(admin, "get_app_settings", "{}");
  EXPECT_NE(settings.find("\"webAccounts\":[{\"name\":\"root\",\"role\":\"관리자\",\"servers\":[]}"), std::string::npos)
      << settings;
  EXPECT_EQ(settings.find("hash"), std::string::npos);
}

TEST_F(GateTest, TaskAndBookmarkChangesNeedEveryServerTheyTouch) {
  auto notice = [](std::string id, std::string server) {
    Task t;
    t.id = std::move(id);
    t.name = "notice";
    t.serverId = std::move(server);
    t.kind = "notify";
    t.message = "hello";
    t.schedule = "interval";
    t.intervalMinutes = 5;
    return t;
  };
  // One task for the manager's server, one for another and one for none; the last is left to
  // administrators.
  ASSERT_TRUE(save_tasks({notice("ta", "A"), notice("tb", "B"), notice("tn", "")}));
  ASSERT_TRUE(save_bookmarks({{"ba", "A", "a", "end", 1, 2, 3, "", 1}, {"bb", "B", "b", "end", 1, 2, 3, "", 1}}));
  start_server();
  std::string admin = sign_in("root", "admin password");
  std::string manager = sign_in("mia", "manager password");
  const std::string not_yours = "error 이 서버를 다룰 권한이 없어요.";
  const std::string admins_only = "error 관리자만 할 수 있어요.";
  auto task_json = [](std::string id, std::string server) {
    return R"({"task":{"id":")" + id + R"(","name":"n","kind":"notify","message":"m","schedule":"interval",)" +
           R"("intervalMinutes":5,"serverId":")" + server + R"("}})";
  };
  // An empty id asks for a new bookmark; the id of a stored one replaces it.
  auto mark_json = [](std::string id, std::string server) {
    return R"({"input":{"id":")" + id + R"(","serverId":")" + server +
           R"(","name":"x","dimension":"end","x":0,"y":0,"z":0}})";
  };
  // The last field is only the beginning of the reply, so "value" accepts any success. Saving over
  // a stored entry touches two servers, the one it belongs to and the one it is sent with, and the
  // manager needs both: checking just the sent serverId would let "tb" be taken over by calling it
  // A's. The order matters, since "ta" is run before it is deleted.
  struct Case {
    std::string name, args, manager_of_a;
  } cases[] = {
      {"save_task", task_json("new", "A"), "value"},
      {"save_task", task_json("tb", "A"), not_yours},   // takes B's task over
      {"save_task", task_json("ta", "B"), not_yours},   // hands A's task to B
      {"save_task", task_json("new2", ""), admins_only},
      {"run_task_now", R"({"id":"tb"})", not_yours},
      {"run_task_now", R"({"id":"tn"})", admins_only},
      {"run_task_now", R"({"id":"ta"})", R"(value "알렸어요: hello")"},
      {"delete_task", R"({"id":"tb"})", not_yours},
      {"delete_task", R"({"id":"ta"})", "value"},
      {"save_bookmark", mark_json("bb", "A"), not_yours},
      {"save_bookmark", mark_json("", "B"), not_yours},
      {"save_bookmark", mark_json("", "A"), "value"},
      {"delete_bookmark", R"({"id":"bb"})", not_yours},
      {"delete_bookmark", R"({"id":"ba"})", "value null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    // The second call is evaluated only when the check fails, so a passing case changes the stores
    // once.
    EXPECT_TRUE(run(manager, c.name, c.args).starts_with(c.manager_of_a)) << run(manager, c.name, c.args);
  }
  // The administrator can still run "tn", so the manager's refused attempt left it in place.
  EXPECT_EQ(run(admin, "run_task_now", R"({"id":"tn"})"), R"(value "알렸어요: hello")");
  EXPECT_EQ(run(admin, "delete_bookmark", R"({"id":"bb"})"), "value null");
}

// A task of another server carries its console command ("op my-friend"):
// every reply that holds the task list keeps a manager to its own servers.
TEST_F(GateTest, ManagersReadOnlyTheTasksOfTheirServers) {
  auto command = [](std::string id, std::string server, std::string text) {
    Task t;
    t.id = std::move(id);
    t.name = "task";
    t.serverId = std::move(server);
    t.kind = "command";
    t.command = std::move(text);
    t.schedule = "interval";
    t.intervalMinutes = 5;
    return t;
  };
  ASSERT_TRUE(save_tasks({command("ta", "A", "say hi"), command("tb", "B", "op my-friend"),
                          command("tn", "", "list")}));
  start_server();
  // Saving and deleting also answer with the task list, so one helper reads all three replies, and
  // each is searched for the other server's command.
  auto ids = [&](std::string_view session, std::string_view name, std::string_view args) {
    nlohmann::json reply = call("POST", "/api/" + std::string(name), args, session).json();
    std::vector<std::string> seen;
    for (const auto& task : reply["value"]) seen.push_back(task["id"].get<std::string>());
    EXPECT_FALSE(reply.dump().contains("op my-friend")) << name;
    return seen;
  };
  std::string manager = sign_in("mia", "manager password");
  const std::string saved = R"({"task":{"id":"ta2","name":"n","kind":"command","command":"say","schedule":"interval",)"
                            R"("intervalMinutes":5,"serverId":"A"}})";
  // The cases build on each other: the save adds "ta2", which the delete then takes away again.
  struct Case {
    std::string name, args;
    std::vector<std::string> seen;
  } cases[] = {
      {"list_tasks", "{}", {"ta"}},
      {"save_task", saved, {"ta", "ta2"}},
      {"delete_task", R"({"id":"ta2"})", {"ta"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(manager, c.name, c.args), c.seen) << c.name;

  std::string admin = sign_in("root", "admin password");
  nlohmann::json all = call("POST", "/api/list_tasks", "{}", admin).json()["value"];
  // "ta2" is gone by now, so the three are the tasks stored at the start.
  EXPECT_EQ(all.size(), 3u) << "administrators read every task";
  auto window = window_invoke(app, "list_tasks", nlohmann::json::object());
  ASSERT_TRUE(window);
  EXPECT_EQ(nlohmann::json::parse(*window).size(), 3u) << "the window's road is not narrowed";
}

TEST_F(GateTest, ServerSettingsWithTheirRconPasswordReachOnlyThoseWhoMayActOnTheServer) {
  std::vector<ServerInstance> servers;
  for (std::string id : {"A", "B"}) {
    std::filesystem::path folder = home() / id;
    // The password holds the server's id, so a reply shows whose file was read.
    test::write_file(folder / "server.properties", "rcon.password=secret-" + id + "\n");
    ServerInstance s;
    s.id = id, s.name = id, s.path = folder.string();
    servers.push_back(s);
  }
  // The callback replaces the whole list; returning an empty result reports success.
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    list = servers;
    return {};
  }));
  start_server();
  std::string admin = sign_in("root", "admin password");
  std::string manager = sign_in("mia", "manager password");
  const std::string not_yours = "error 이 서버를 다룰 권한이 없어요.";
  // The full row expected for one property. Besides the value it fixes the other fields: plain
  // text, no bounds and no options.
  auto row = [](const std::string& id) {
    return R"(value [{"common":false,"key":"rcon.password","kind":"text","max":null,"min":null,"options":[],)"
           R"("value":"secret-)" + id + R"("}])";
  };
  EXPECT_EQ(run(manager, "read_server_properties", R"({"id":"A"})"), row("A"));
  // Reading is guarded like changing: the file holds the RCON password, which would give its
  // reader the server's console.
  EXPECT_EQ(run(manager, "read_server_properties", R"({"id":"B"})"), not_yours);
  EXPECT_EQ(run(admin, "read_server_properties", R"({"id":"B"})"), row("B"));
  // The empty property list does not matter: the refusal depends on the server named, not on what
  // would be written.
  EXPECT_EQ(run(manager, "save_server_properties", R"({"id":"B","properties":[]})"), not_yours);
  EXPECT_EQ(run("", "read_server_properties", R"({"id":"A"})"), "error 로그인해주세요.");
}

}  // namespace
}  // namespace ov
