// The command table against the list of every command of the product
// (fixtures/commands.json): each row that exists must match its entry there
// exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "json/record.hpp"

namespace ov {
namespace {

json::Value fixture() {
  std::ifstream in(OV_TEST_FIXTURES "/commands.json");
  return json::Value::parse(in);
}

std::string web_word(WebList web) {
  switch (web) {
    case WebList::Read: return "read";
    case WebList::Server: return "server";
    case WebList::Admin: return "admin";
    default: return "";
  }
}

TEST(CommandTable, EveryRowMatchesItsEntry) {
  json::Value all = fixture();
  ASSERT_EQ(all.size(), 223u);
  std::map<std::string, json::Value> by_name;
  for (const auto& row : all) by_name[row["name"].get<std::string>()] = row;

  size_t present = 0;
  int last_position = 0;
  for (const CommandInfo& cmd : command_registry().all()) {
    SCOPED_TRACE(std::string(cmd.name));
    auto it = by_name.find(std::string(cmd.name));
    ASSERT_NE(it, by_name.end()) << "a command the product does not have";
    const json::Value& want = it->second;
    ++present;
    EXPECT_EQ(cmd.position, want["pos"].get<int>());
    EXPECT_GT(cmd.position, last_position) << "rows stay in list order";
    last_position = cmd.position;
    EXPECT_EQ(cmd.kind == CommandKind::Async ? "async" : "sync", want["kind"].get<std::string>());
    ASSERT_EQ(cmd.args.size(), want["args"].size());
    for (size_t i = 0; i < cmd.args.size(); ++i) {
      EXPECT_EQ(cmd.args[i].name, want["args"][i]["name"].get<std::string>());
      EXPECT_EQ(cmd.args[i].key, want["args"][i]["key"].get<std::string>());
      EXPECT_EQ(type_notation(cmd.args[i].type()), want["args"][i]["type"].get<std::string>());
    }
    std::string value = cmd.result ? type_notation(cmd.result()) : "unit";
    if (cmd.no_return) value = "none";
    EXPECT_EQ(cmd.fallible ? "result<" + value + ">" : value, want["result"].get<std::string>());
    EXPECT_EQ(cmd.executor, want["executor"].get<bool>());
    EXPECT_EQ(web_word(cmd.web), want["web"].is_null() ? "" : want["web"].get<std::string>());
    EXPECT_EQ(std::string(cmd.target), want["target"].is_null() ? "" : want["target"].get<std::string>());
  }
  std::cout << "[ table    ] " << present << " of " << all.size() << " commands are built; "
            << all.size() - present << " still to come\n";
}

TEST(CommandTable, TheFixtureHoldsTheProductsCounts) {
  json::Value all = fixture();
  size_t async = 0, executor = 0, read = 0, server = 0, admin = 0;
  for (const auto& row : all) {
    async += row["kind"] == "async";
    executor += row["executor"].get<bool>();
    read += row["web"] == "read";
    server += row["web"] == "server";
    admin += row["web"] == "admin";
  }
  // The product adds server_change_stamp, an open screen's look for a change
  // made elsewhere.
  EXPECT_EQ(async, 100u);
  // The product takes add_server_files off the executor and add_addon_files
  // off the web lists: both take paths on this computer.
  EXPECT_EQ(executor, 144u);
  EXPECT_EQ(read, 70u);
  EXPECT_EQ(server, 54u);
  EXPECT_EQ(admin, 19u);
}

}  // namespace
}  // namespace ov
