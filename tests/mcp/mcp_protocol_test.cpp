// The MCP catalogue, the JSON-RPC methods and the result text, without a
// network: what an agent sees of the tools.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mcp/mcp_rpc.hpp"
#include "mcp/mcp_tools.hpp"
#include "commands/registry.hpp"
#include "state/app.hpp"

namespace ov::mcp {
namespace {

using Json = nlohmann::json;

// Pins the catalogue as an agent receives it: the number of tools, the first and last name, and
// the exact text of several schemas and descriptions. A tool added or dropped, or one of the
// quoted texts reworded, has to be matched here.
TEST(McpCatalogue, TwentyNineToolsInTheirOrderWithTheirSchemas) {
  Json tools = mcp_tools_json();
  // Fatal on purpose, because front() and back() on an empty array are undefined.
  ASSERT_EQ(tools.size(), 29u);
  EXPECT_EQ(tools.front()["name"], "list_servers");
  EXPECT_EQ(tools.back()["name"], "create_backup");
  // The default nlohmann object sorts its keys, so the dumped text is the same whatever order the
  // schema was built in.
  EXPECT_EQ(tools.front()["inputSchema"].dump(), R"({"properties":{},"required":[],"type":"object"})");
  for (const Json& t : tools) {
    // The four keys are annotations, description, inputSchema and name, so a fifth one fails here.
    EXPECT_EQ(t.size(), 4u);
    std::string name = t["name"];
    // list_servers takes no arguments and has empty properties. Since t is const, indexing it
    // there for "server" would be undefined, not a null.
    if (name != "list_servers") {
      EXPECT_EQ(t["inputSchema"]["properties"]["server"]["description"],
                "Server id or name from list_servers (optional when only one server exists).");
    }
  }
  // A name that is not found gives a null Json. Indexing that yields null again, so a missing tool
  // shows up as a failed comparison and not as a crash.
  auto find = [&](std::string_view name) {
    for (const Json& t : tools)
      if (t["name"] == name) return t;
    return Json();
  };
  Json write = find("write_file");
  // Sorted keys put annotations first, so the 64 bytes cover both hints and end two letters into
  // "description".
  EXPECT_EQ(write.dump().substr(0, 64), R"({"annotations":{"destructiveHint":true,"readOnlyHint":false},"de)");
  std::vector<std::string> keys;
  for (auto& [k, v] : write["inputSchema"]["properties"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "path", "server"}));
  // Arrays keep the order they were built in, unlike the sorted properties above: path comes
  // before content. The server argument is absent because it may be left out.
  EXPECT_EQ(write["inputSchema"]["required"], Json::array({"path", "content"}));
  Json console = find("read_console");
  EXPECT_EQ(console["inputSchema"]["properties"]["lines"]["type"], "integer");
  // A tool whose arguments are all optional still carries the required list, empty.
  EXPECT_EQ(console["inputSchema"]["required"], Json::array());
  EXPECT_EQ(find("send_command")["description"],
            "Send a console command to a running server (without leading slash), e.g. \"list\" or \"say hello\".");
  EXPECT_EQ(find("set_properties")["inputSchema"]["properties"]["values"]["type"], "object");
  EXPECT_EQ(find("read_file")["description"],
            "Read a text file (config, yml, json, properties, toml, txt\u2026) inside the server folder.");
}

TEST(McpCatalogue, RowConversions) {
  Json rows = Json::parse(R"([
    {"id":"p","name":"P","panelHost":"h1","remoteHost":"r1","core":"Paper","extra":1},
    {"id":"l","panelHost":"","remoteHost":""},
    {"id":"s","remoteHost":"box"}])");
  // The first row has both hosts and the panel wins, giving panel:h1. Empty host strings count as
  // no host, so the second row is local. The third has only a remote host and becomes ssh:box.
  Json all = server_rows(rows, std::nullopt);
  EXPECT_EQ(all[0]["where"], "panel:h1");
  EXPECT_EQ(all[1]["where"], "local");
  EXPECT_EQ(all[2]["where"], "ssh:box");
  EXPECT_TRUE(all[1]["core"].is_null());
  EXPECT_FALSE(all[0].contains("extra"));
  // The second argument narrows the rows to one server. An unknown one gives an empty list, not an
  // error.
  EXPECT_EQ(server_rows(rows, "s").size(), 1u);
  EXPECT_TRUE(server_rows(rows, "nobody").empty());

  Json addon = addon_rows(Json::parse(R"([{"fileName":"a.jar","metadata":"m","icon":"data:x"}])"))[0];
  EXPECT_TRUE(addon["version"].is_null());
  EXPECT_FALSE(addon.contains("metadata"));
  Json versions = Json::array();
  for (int i = 0; i < 45; ++i) versions.push_back({{"id", std::to_string(i)}});
  // The limit keeps rows from the front: of ids 0 to 44 the first 30 stay, so index 29 holds "29".
  // The id is handed out as versionId.
  Json cut = addon_version_rows(versions, 30);
  EXPECT_EQ(cut.size(), 30u);
  EXPECT_EQ(cut[29]["versionId"], "29");
  Json files = Json::parse(R"([{"fileName":"WorldEdit.jar"}])");
  // File names are matched with their case, and a miss is a null pointer.
  EXPECT_EQ(find_by_file_name(files, "worldedit.jar"), nullptr);
  EXPECT_NE(find_by_file_name(files, "WorldEdit.jar"), nullptr);
  EXPECT_EQ(catalog_hit_rows(Json::parse(R"([{"versions":["1.21"]}])"))[0]["gameVersions"], Json::array({"1.21"}));
}

// What a command's result written into RowLines leaves: how many lines it
// kept, and the last two of them.
TEST(McpRowLines, KeepsTheStringLineOfEachRowOfAListOnly) {
  struct Case {
    const char* result;
    size_t kept;
    const char* last_two;
  };
  // The kept count is of rows, not of line breaks: "x\ny" is one row, and the empty string is a
  // row too, which is why the last two of that case read "\nz". A number under "line", as in the
  // first case, is passed over.
  const Case cases[] = {
      {R"([{"line":"a"},{"line":5},{"x":1},{"line":"b"}])", 2, "a\nb"},
      {R"([{"line":"one"}])", 1, "one"},
      {R"([{"line":"x\ny"},{"line":""},{"line":"z"}])", 3, "\nz"},
      // a line nested deeper, or a list inside a row, is no row's line
      {R"([{"more":{"line":"no"},"lines":[{"line":"no"}],"line":"yes"}])", 1, "yes"},
      {R"([[{"line":"no"}],{"line":{"line":"no"}}])", 0, ""},
      {R"({"line":"no"})", 0, ""},
      {R"("line")", 0, ""},
      {R"([])", 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh collector for each case, so no count carries over from the one before.
    RowLines lines;
    lines.value(Json::parse(c.result));
    EXPECT_EQ(lines.size(), c.kept) << c.result;
    EXPECT_EQ(lines.last(2), c.last_two) << c.result;
  }
  RowLines lines;
  lines.value(Json::parse(R"([{"line":"a"},{"line":"b"},{"line":"c"}])"));
  EXPECT_EQ(lines.last(1), "c");
  EXPECT_EQ(lines.last(3), "a\nb\nc");
  // Asking for more lines than were kept gives all of them, without padding.
  EXPECT_EQ(lines.last(100), "a\nb\nc");
}

// The limit is measured in bytes but the total in the notice is in characters. 70,000 syllables of
// three bytes each are 210,000 bytes; the cut keeps 60,000 bytes, which is 20,000 whole syllables,
// and still reports 70,000.
TEST(McpResultText, LongResultsAreCutBetweenCharactersWithTheWholeCount) {
  std::string letters(70000, 'a');
  std::string cut = tool_result_text(letters);
  EXPECT_EQ(cut, std::string(60000, 'a') + "\n… (잘림: 전체 70000자)");
  std::string syllables;
  for (int i = 0; i < 70000; ++i) syllables += "가";
  cut = tool_result_text(syllables);
  EXPECT_EQ(cut.substr(0, 60000), syllables.substr(0, 60000));
  EXPECT_EQ(cut.substr(60000), "\n… (잘림: 전체 70000자)");
  // Exactly at the limit nothing is cut and no notice is added.
  EXPECT_EQ(tool_result_text(std::string(60000, 'b')), std::string(60000, 'b'));
  std::string straddles = std::string(59998, 'c') + "가";  // 60,001 bytes, the last character split
  // The cut backs up to byte 59,998, where the split character starts, so the next byte is already
  // the line break of the notice.
  EXPECT_EQ(tool_result_text(straddles).substr(0, 59999), std::string(59998, 'c') + "\n");

  EXPECT_EQ(tool_result_text("data:image/png;base64,AAAA"), "data:image/png;base64,AAAA");
  // Inside a JSON value a string starting with "data:" is replaced by "[image]", while the same
  // kind of text given as a plain string above is left alone. The prefix is matched with its case,
  // so "Data: stays" survives.
  EXPECT_EQ(tool_result_text(Json::parse(R"({"b":["data:image/png;x",2],"a":"Data: stays"})")),
            "{\n  \"a\": \"Data: stays\",\n  \"b\": [\n    \"[image]\",\n    2\n  ]\n}");
  EXPECT_EQ(tool_result_text(Json::parse(R"({"e":[],"o":{}})")), "{\n  \"e\": [],\n  \"o\": {}\n}");
}

// Sends raw messages to the request handler with an empty command table. The order of the members
// matters: call is built from app and empty, so both must be declared before it.
class McpMethods : public ::testing::Test {
 protected:
  App app;
  Registry empty;
  McpCall call{app, empty, "A"};

  // Turns the absence of a reply into a plain string, which no reply object can be equal to, so
  // tests can compare both outcomes the same way.
  Json handle(const char* message) {
    auto reply = handle_mcp_request(call, Json::parse(message));
    return reply ? *reply : Json("no reply");
  }
};

TEST_F(McpMethods, EachMethodAndItsReplyForm) {
  EXPECT_EQ(handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "no reply");
  // The same method that was silent without an id is answered with an error once it has one: the
  // presence of the id decides whether a reply is sent. A null id, as in the next check, counts as
  // present.
  EXPECT_EQ(handle(R"({"id":1,"method":"notifications/initialized"})").dump(),
            R"({"error":{"code":-32601,"message":"unknown method notifications/initialized"},"id":1,"jsonrpc":"2.0"})");
  EXPECT_EQ(handle(R"({"id":null,"method":"ping"})").dump(), R"({"id":null,"jsonrpc":"2.0","result":{}})");
  // The id is echoed as it came, even when it is an object.
  EXPECT_EQ(handle(R"({"id":{"x":[1]},"method":"ping"})")["id"], Json::parse(R"({"x":[1]})"));
  EXPECT_EQ(handle(R"({"id":"a","method":""})")["error"]["message"], "unknown method ");

  Json init = handle(R"({"id":7,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})")["result"];
  EXPECT_EQ(init["protocolVersion"], "2024-11-05");
  std::vector<std::string> keys;
  for (auto& [k, v] : init.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"capabilities", "instructions", "protocolVersion", "serverInfo"}));
  EXPECT_EQ(init["serverInfo"].dump(), R"({"name":"drovank","version":"0.8.3"})");
  EXPECT_EQ(init["capabilities"].dump(), R"({"tools":{}})");
  std::string instructions = init["instructions"];
  EXPECT_EQ(instructions.rfind("Drovank is the user's Minecraft server manager app.", 0), 0u);
  EXPECT_TRUE(instructions.ends_with(
      " This connection is locked to ONE server: every tool acts on it and the `server` argument can be left out."));
  // A protocol version that is not a string, is missing, or is one of the other strings tried
  // below is answered with 2025-06-18 and not with an error.
  EXPECT_EQ(handle(R"({"id":8,"method":"initialize","params":{"protocolVersion":5}})")["result"]["protocolVersion"],
            "2025-06-18");
  EXPECT_EQ(handle(R"({"id":9,"method":"initialize"})")["result"]["protocolVersion"], "2025-06-18");
  // Each value carries its own JSON quotes, because it is pasted into the message as text.
  for (const char* other : {R"("2025-03-26")", R"("")", R"("2099-01-01")"})
    EXPECT_EQ(handle((R"({"id":9,"method":"initialize","params":{"protocolVersion":)" + std::string(other) + "}}").c_str())
                  ["result"]["protocolVersion"],
              "2025-06-18")
        << other;

  // The cursor changes nothing: the whole list comes in one page.
  EXPECT_EQ(handle(R"({"id":2,"method":"tools/list","params":{"cursor":"x"}})")["result"]["tools"].size(), 29u);
  // a tool whose commands are not in the table answers their refusal
  Json failed = handle(R"({"id":3,"method":"tools/call"})")["result"];
  // A failed tool call is still a JSON-RPC result, marked by isError, unlike the unknown method
  // above, which gets an error object.
  EXPECT_EQ(failed.dump(), R"({"content":[{"text":"웹에서는 할 수 없는 일이에요.","type":"text"}],"isError":true})");
}

}  // namespace
}  // namespace ov::mcp
