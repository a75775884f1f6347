// The tools over a command table whose file, property and add-on commands
// are stand-ins working on the server folder: what each tool sends, what it
// answers, and that everything goes to the connection's own server.
#include <gtest/gtest.h>

#include "agents/agent_folders.hpp"
#include "mcp/mcp_dispatch.hpp"
#include "mcp/stand_in_commands.hpp"
#include "core/base64.hpp"

namespace ov::test {
namespace {

using stand_in::g_calls;
using stand_in::stand_in_table;

class McpToolsTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    // The log is shared by all tests here, so entries left from an earlier one would upset the
    // checks on its last or on every entry.
    g_calls.clear();
    a = add_server("A", "boot\ndone\n");
    add_server("B", "");
  }
  // The call is built anew each time with the id A fixed in it, so one tool can affect the next
  // only through the app, the log or the disk.
  Result<Json> tool(const std::string& name, const Json& args = Json::object()) {
    mcp::McpCall call{app, stand_in_table(), "A"};
    return mcp::call_mcp_tool(call, name, args);
  }
  // A string result comes back as it is, without JSON quotes, and any other result as its dump. An
  // error fails the test but still returns "", so a match with "" counts only because of the
  // expectation above it.
  std::string text(const std::string& name, const Json& args = Json::object()) {
    auto r = tool(name, args);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r && r->is_string() ? r->get<std::string>() : (r ? r->dump() : "");
  }
  std::string error(const std::string& name, const Json& args = Json::object()) {
    auto r = tool(name, args);
    EXPECT_FALSE(r) << name << " gave " << (r ? r->dump() : "");
    return r ? "" : r.error();
  }
  ServerInstance a;
};

TEST_F(McpToolsTest, TheLockedServerIsTheOnlyOneAToolReaches) {
  Json servers = *tool("list_servers");
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["id"], "A");
  EXPECT_EQ(servers[0]["where"], "local");
  EXPECT_EQ(error("server_status", {{"server", "B"}}),
            "This agent only works on server `Test A` (id A). Leave out `server`.");
  // The lock accepts its own server by name too, ignoring case and outer spaces: "  tEST a  "
  // matches `Test A`.
  Json status = *tool("server_status", {{"server", "  tEST a  "}});
  EXPECT_EQ(status["live"]["online"], 3);
  EXPECT_TRUE(status["tps"].is_null());  // a command the table does not hold yet
  EXPECT_EQ(status["where"], "local");
  EXPECT_EQ(status["core"], "Paper");
  EXPECT_TRUE(tool("server_status", {{"server", 5}}));  // not a text: as if absent
  EXPECT_EQ(error("no_such_tool"), "Unknown tool `no_such_tool`.");
  // a command of the table a manager may not run, and one the table lacks
  EXPECT_EQ(error("list_backups"), "웹에서는 할 수 없는 일이에요.");
  for (const Json& c : g_calls) EXPECT_EQ(c["id"], "A") << c.dump();

  // The agent's id stays A while the server goes from the stored list, so each tool has to look it
  // up again: reading the console is an error, while listing servers gives an empty array.
  auto removed = change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    std::erase_if(list, [](const ServerInstance& s) { return s.id == "A"; });
    return {};
  });
  ASSERT_TRUE(removed);
  EXPECT_EQ(error("read_console"), "This agent's server is no longer registered in the app.");
  EXPECT_EQ(*tool("list_servers"), Json::array());
}

TEST_F(McpToolsTest, FileToolsMakeWhatIsMissingAndNeverTrashTheWholeFolder) {
  fs::path folder = a.path;
  EXPECT_EQ(text("write_file", {{"path", "a/b/c/x.txt"}, {"content", "hi"}}), "Created a/b/c/x.txt.");
  EXPECT_EQ(read_file(folder / "a/b/c/x.txt"), "hi");
  // The leading slash is dropped, so this is the file made above and the answer is Saved, not
  // Created. Empty content is a valid write that empties the file; only content that is no text is
  // refused.
  EXPECT_EQ(text("write_file", {{"path", "/a/b/c/x.txt"}, {"content", ""}}), "Saved a/b/c/x.txt.");
  EXPECT_EQ(read_file(folder / "a/b/c/x.txt"), "");
  EXPECT_EQ(error("write_file", {{"path", "x.txt"}, {"content", 5}}), "`content` is required.");
  EXPECT_EQ(error("write_file", {{"content", "x"}}), "`path` is required.");
  // a failed creation reports the first save's error
  write_file(folder / "plain", "a file");
  EXPECT_EQ(error("write_file", {{"path", "plain/y.txt"}, {"content", "x"}}), "저장할 파일이 없어요.");

  // Both kinds of slash split the path, pieces are trimmed, and empty ones and "." fall away: " w
  // ", " . ", "" and " d " leave w/d.
  EXPECT_EQ(text("make_folder", {{"path", " w \\ . // d "}}), "Folder w/d is ready.");
  EXPECT_EQ(text("make_folder", {{"path", "w/d"}}), "Folder w/d is ready.");
  EXPECT_TRUE(fs::is_directory(folder / "w" / "d"));
  EXPECT_EQ(error("make_folder", {{"path", "///"}}), "`path` is empty.");
  // The error names the piece in the way, plain, which is a file, and not the whole path asked
  // for.
  EXPECT_EQ(error("make_folder", {{"path", "plain/z"}}), "plain이(가) 이미 있어요.");

  // Emptied here so that the check below proves both refusals come before any command is sent.
  g_calls.clear();
  EXPECT_EQ(error("delete_file", {{"path", "/"}}), "Refusing to trash the whole server folder.");
  EXPECT_EQ(error("delete_file", {{"path", "///"}}), "Refusing to trash the whole server folder.");
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(text("delete_file", {{"path", "//a/b"}}), "Moved a/b to the server trash (restorable from the Files tab).");
  EXPECT_EQ(g_calls.back()["path"], "a/b");
  EXPECT_EQ(text("read_file", {{"path", "a/b/c/x.txt"}}), "");
  Json listing = *tool("list_files");
  EXPECT_EQ(g_calls.back()["path"], "");
  bool has_a = false;
  for (const Json& e : listing["entries"]) has_a |= e["name"] == "a" && e["isDir"] == true;
  EXPECT_TRUE(has_a) << listing.dump();
  for (const Json& c : g_calls) EXPECT_EQ(c["id"], "A");
}

// The same tools over the program's own file commands and real files.
TEST_F(McpToolsTest, FileToolsOverTheProgramsOwnFileCommands) {
  mcp::McpCall call{app, command_registry(), "A"};
  auto run = [&](const std::string& name, const Json& args) { return mcp::call_mcp_tool(call, name, args); };
  fs::path folder = a.path;
  auto created = run("write_file", {{"path", "a/b/c/x.txt"}, {"content", "hi"}});
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, "Created a/b/c/x.txt.");
  EXPECT_EQ(read_file(folder / "a/b/c/x.txt"), "hi");
  EXPECT_EQ(*run("write_file", {{"path", "a/b/c/x.txt"}, {"content", "again"}}), "Saved a/b/c/x.txt.");
  EXPECT_EQ(*run("read_file", {{"path", "a/b/c/x.txt"}}), "again");
  EXPECT_EQ(*run("make_folder", {{"path", "a/b/d"}}), "Folder a/b/d is ready.");
  EXPECT_EQ(*run("make_folder", {{"path", "a/b/d"}}), "Folder a/b/d is ready.");
  EXPECT_TRUE(fs::is_directory(folder / "a/b/d"));
  Json listing = *run("list_files", {{"path", "a/b"}});
  std::vector<std::string> names;
  for (const Json& e : listing["entries"]) names.push_back(e["name"]);
  // Compared in order, and only direct children count: x.txt lies deeper, in c.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "d"}));
  // nothing outside the server folder, whichever way the path goes
  write_file(home() / "secret.txt", "no");
  EXPECT_FALSE(run("read_file", {{"path", "../../secret.txt"}}));
  EXPECT_FALSE(run("write_file", {{"path", "../escape.txt"}, {"content", "x"}}));
  // An error alone would not prove that nothing was written before it, so the disk is checked too.
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.txt"));
}

TEST_F(McpToolsTest, PropertiesAddonsAndTheAgentsOwnFiles) {
  // The whole list is sent, not just the changes: known keys keep their order, pvp goes along
  // untouched, and new-key is added at the end. Values become text, so 20 is sent as "20" and true
  // as "true".
  EXPECT_EQ(text("set_properties", {{"values", {{"max-players", 20}, {"motd", "새 서버"}, {"new-key", true}}}}),
            "Saved. Takes effect on next start.");
  EXPECT_EQ(g_calls.back()["properties"].dump(),
            R"([{"key":"motd","value":"새 서버"},{"key":"max-players","value":"20"},{"key":"pvp","value":"true"},{"key":"new-key","value":"true"}])");
  EXPECT_EQ(error("set_properties", {{"values", Json::array()}}), "`values` must be an object.");
  EXPECT_EQ(*tool("read_properties"), Json::parse(R"([{"key":"motd","value":"old"},{"key":"max-players","value":"10"},{"key":"pvp","value":"true"}])"));

  // File names are matched with case, unlike server names.
  EXPECT_EQ(error("toggle_addon", {{"fileName", "worldedit.jar"}}), "No installed file `worldedit.jar`. Call list_addons.");
  EXPECT_EQ(text("toggle_addon", {{"fileName", "WorldEdit.jar"}}), "Toggled WorldEdit.jar.");
  EXPECT_EQ(g_calls.back()["kind"], "plugin");
  EXPECT_EQ(text("toggle_addon", {{"fileName", "nokind.jar"}}), "Toggled nokind.jar.");
  EXPECT_EQ(g_calls.back()["kind"], "mod");
  EXPECT_EQ(text("install_addon", {{"projectId", " abc "}}), "Installed. If the server is running it loads on next start.");
  EXPECT_EQ(g_calls.back()["projectType"], "plugin");  // a Paper server
  EXPECT_EQ(g_calls.back()["projectId"], "abc");
  EXPECT_TRUE(g_calls.back()["versionId"].is_null());

  // add_addon_file: only what lies in the server's own agent folder, sent as an upload
  fs::path workspace = *claude_term::agent_folder("A");
  write_file(workspace / "build" / "shop.jar", "jar bytes");
  EXPECT_EQ(*tool("add_addon_file", {{"localPath", (workspace / "build" / "shop.jar").string()}}),
            Json::parse(R"({"added":["shop.jar"]})"));
  EXPECT_EQ(g_calls.back()["data"], base64_encode("jar bytes"));
  write_file(home() / "elsewhere.jar", "x");
  std::string refused = error("add_addon_file", {{"localPath", (home() / "elsewhere.jar").string()}});
  EXPECT_EQ(refused.rfind("Only files inside this server's agent folder", 0), 0u) << refused;
  // a link out of the folder leads outside too
  fs::create_symlink(home() / "elsewhere.jar", workspace / "link.jar");
  // The link's own path lies inside the agent folder, so only following it to its target can tell
  // that it must be refused.
  EXPECT_FALSE(tool("add_addon_file", {{"localPath", (workspace / "link.jar").string()}}));
  std::string missing = (workspace / "none.jar").string();
  EXPECT_EQ(error("add_addon_file", {{"localPath", missing}}), "No file at " + missing + " on this computer.");
  // A folder counts as no file, even the agent folder itself.
  EXPECT_EQ(error("add_addon_file", {{"localPath", workspace.string()}}), "No file at " + workspace.string() + " on this computer.");
}

TEST_F(McpToolsTest, ConsoleToolsReadAndSendThroughTheRealConsole) {
  EXPECT_EQ(text("read_console"),
            "(console is empty \u2014 the server may not have run since the app started; try search_logs)");
  ASSERT_TRUE(tool("start_server"));
  ASSERT_TRUE(ready("A"));
  std::string sent = text("send_command", {{"command", "//echo 안녕"}});
  EXPECT_EQ(sent.rfind("Sent `echo 안녕`. Recent console:\n", 0), 0u) << sent;
  // The first match is in the answer's own Sent line, so a last match elsewhere proves that the
  // console part holds the text too.
  EXPECT_NE(sent.find("안녕"), sent.rfind("안녕"));  // echoed by the server, within the last lines
  EXPECT_EQ(error("send_command", {{"command", "  "}}), "`command` is required.");
  std::string one = text("read_console", {{"lines", 0}});
  // Asking for 0 lines gives at most one line, hence no line break.
  EXPECT_EQ(one.find('\n'), std::string::npos);
  std::string default_count = text("read_console", {{"lines", -3}});
  // A negative count falls back to the default; 149 line breaks at most means no more than 150
  // lines.
  EXPECT_LE(std::count(default_count.begin(), default_count.end(), '\n'), 149);
  EXPECT_EQ(text("search_logs", {{"query", "no such text at all"}}), "(no matching lines)");
  EXPECT_EQ(text("stop_server"), "Stopping.");
}

}  // namespace
}  // namespace ov::test
