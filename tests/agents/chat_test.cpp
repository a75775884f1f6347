// The Claude chat with the fake agent speaking its JSON stream: messages,
// permission prompts and their answers, modes and models, and the end.
#include <gtest/gtest.h>
#include <signal.h>

#include "agents/agent_folders.hpp"
#include "agents/agent_testing.hpp"
#include "agents/chat.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"

namespace ov::test {
namespace {

// Runs the chat commands through the app against a fake agent process and checks them from several
// sides: the command's own reply, the claude-chat events, the claude_chat_state answer, and the
// log of starts and input lines that the fake writes. Input lines are checked by position in that
// log, so the order of sends within a test matters, and a refused command must leave no line
// behind. The ChatRules test calls the checking functions directly, without an app or an agent.
class ChatTest : public AgentTest {
 protected:
  // The lines the fake read, once it has read `count` of them.
  std::vector<std::string> read_by_agent(size_t count) {
    // The log is a file another process appends to, so it is polled. What comes back is the whole
    // log so far, which callers index from the start of the chat.
    EXPECT_TRUE(eventually([&] { return stdin_lines().size() >= count; }, 10s)) << stdin_lines().size();
    return stdin_lines();
  }
  std::string open_chat(const std::string& server, const std::string& model = "") {
    return invoke("claude_chat_open", {{"server", server}, {"fresh", false}, {"mode", ""}, {"model", model}});
  }
};

TEST_F(ChatTest, MessagesPromptsAndAnswersTravelAsJsonLines) {
  add_server("A", "");
  // The spaces around the model name must be gone by the time it reaches the argument list below.
  std::string id = open_chat("A", " sonnet ");
  ASSERT_EQ(id.rfind("chat", 0), 0u);
  ASSERT_TRUE(started(1));
  Json start = starts()[0];
  std::vector<std::string> argv = start["argv"];
  fs::path folder = documents() / "Drovank" / "Test A";
  // Although fresh is false, no --continue is expected, since no earlier conversation was stored
  // for this folder.
  std::vector<std::string> expected = {
      "-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
      "--include-partial-messages", "--permission-prompt-tool", "stdio", "--permission-mode", "default",
      "--allow-dangerously-skip-permissions", "--model", "sonnet", "--disallowedTools", "Bash(rm:*)",
      "Bash(rmdir:*)", "Bash(del:*)", "Bash(rd:*)", "--mcp-config", (app_dir() / "claude-mcp-A.json").string(),
      "--append-system-prompt", claude_term::system_prompt(stored_instances_of("A"), folder)};
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), expected);
  EXPECT_FALSE(start["tty"].get<bool>());
  // SetUp put CLAUDECODE=1 in this process, so null here shows that the variable was taken out for
  // the child.
  EXPECT_TRUE(start["env"]["CLAUDECODE"].is_null());
  EXPECT_EQ(start["cwd"], folder.string());

  // the error stream, trimmed, blank lines dropped
  ASSERT_TRUE(events.wait("claude-chat", R"({\"text\":\"fake stderr line\",\"type\":\"drovank_stderr\"})"));
  EXPECT_EQ(events.count("claude-chat", "drovank_stderr"), 1u);

  // The content is JSON text carried inside a string: "\"hello\"" is the JSON string hello. A list
  // of content blocks, sent further down, is the other accepted form.
  EXPECT_TRUE(invoke("claude_chat_send", {{"id", id}, {"content", "\"hello\""}}).is_null());
  ASSERT_TRUE(events.wait("claude-chat", "echo: hello"));
  // Exact text can be compared because nlohmann::json keeps object keys sorted, so "message" comes
  // before "type".
  EXPECT_EQ(read_by_agent(1)[0], R"({"message":{"content":"hello","role":"user"},"type":"user"})");
  EXPECT_EQ(events.count("claude-chat", R"({\"message\":{\"content\":\"hello\",\"role\":\"user\"},\"type\":\"user\"})"), 1u);
  EXPECT_TRUE(invoke("claude_chat_send", {{"id", id}, {"content", R"([{"type":"text","text":"a list"}])"}}).is_null());
  ASSERT_TRUE(events.wait("claude-chat", "echo: a list"));
  // Text that does not parse gets the message with details after the colon; {} parses but is
  // neither a string nor a list, so it gets the fixed message.
  std::string not_json = invoke_error("claude_chat_send", {{"id", id}, {"content", "plain text"}});
  EXPECT_EQ(not_json.rfind("보낼 내용이 올바르지 않아요: ", 0), 0u) << not_json;
  EXPECT_EQ(invoke_error("claude_chat_send", {{"id", id}, {"content", "{}"}}), "보낼 내용이 올바르지 않아요.");

  // a permission prompt waits in the chat's state until it is answered
  invoke("claude_chat_send", {{"id", id}, {"content", "\"perm\""}});
  ASSERT_TRUE(events.wait("claude-chat", "can_use_tool"));
  Json state = invoke("claude_chat_state", {{"server", "A"}});
  EXPECT_EQ(state["id"], id);
  ASSERT_EQ(state["pending"].size(), 1u);
  // A pending entry is the agent's raw line kept as a string, hence the second parse.
  EXPECT_EQ(Json::parse(state["pending"][0].get<std::string>())["request_id"], "r1");
  // Broken input is refused before the prompt is taken off the list, so the same request can still
  // be answered properly afterwards.
  EXPECT_FALSE(invoke_error("claude_chat_answer", {{"id", id}, {"requestId", "r1"}, {"allow", true}, {"input", "{oops"}}).empty());
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}})["pending"].size(), 1u);  // nothing was written
  EXPECT_TRUE(invoke("claude_chat_answer", {{"id", id}, {"requestId", "r1"}, {"allow", true}}).is_null());
  // Index 3 follows hello, the list and perm at 0 to 2. The two refused sends and the refused
  // answer added no line. An allow without input carries an empty object.
  EXPECT_EQ(read_by_agent(4)[3],
            R"({"response":{"request_id":"r1","response":{"behavior":"allow","updatedInput":{}},"subtype":"success"},"type":"control_response"})");
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}})["pending"], Json::array());
  // r2 is not among the waiting prompts, yet its answer is written all the same. A denial does not
  // parse the input, so text that is not JSON does no harm here.
  invoke("claude_chat_answer", {{"id", id}, {"requestId", "r2"}, {"allow", false}, {"input", "not read"}});
  EXPECT_EQ(read_by_agent(5)[4],
            R"({"response":{"request_id":"r2","response":{"behavior":"deny","message":"The user said no."},"subtype":"success"},"type":"control_response"})");
  // updatedPermissions appears only when permissions are given; the answer to r1 had no such key.
  invoke("claude_chat_answer", {{"id", id}, {"requestId", "r3"}, {"allow", true}, {"input", R"({"command":"ls"})"},
                                {"permissions", "[1]"}});
  EXPECT_EQ(read_by_agent(6)[5],
            R"({"response":{"request_id":"r3","response":{"behavior":"allow","updatedInput":{"command":"ls"},"updatedPermissions":[1]},"subtype":"success"},"type":"control_response"})");

  // modes and models
  EXPECT_EQ(invoke_error("claude_chat_mode", {{"id", id}, {"mode", "plan"}}), "알 수 없는 허락 방식이에요.");
  EXPECT_EQ(invoke_error("claude_chat_model", {{"id", id}, {"model", "Opus"}}), "알 수 없는 모델이에요.");
  // An empty mode becomes "default", while the model name "default" is trimmed and sent as null.
  invoke("claude_chat_mode", {{"id", id}, {"mode", ""}});
  invoke("claude_chat_model", {{"id", id}, {"model", " default "}});
  auto lines = read_by_agent(8);
  Json mode = Json::parse(lines[6]), model = Json::parse(lines[7]);
  EXPECT_EQ(mode["request"].dump(), R"({"mode":"default","subtype":"set_permission_mode"})");
  EXPECT_EQ(mode["request_id"].get<std::string>().rfind("mode", 0), 0u);
  EXPECT_EQ(model["request"].dump(), R"({"model":null,"subtype":"set_model"})");

  // an interrupt empties the prompts that wait
  invoke("claude_chat_send", {{"id", id}, {"content", "\"perm\""}});
  // Polls the state because the first perm already left a can_use_tool event, and waiting for that
  // text would return at once.
  ASSERT_TRUE(eventually([&] { return invoke("claude_chat_state", {{"server", "A"}})["pending"].size() == 1; }, 10s));
  invoke("claude_chat_interrupt", {{"id", id}});
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}})["pending"], Json::array());
  EXPECT_EQ(Json::parse(read_by_agent(10)[9])["request"].dump(), R"({"subtype":"interrupt"})");

  // a line that is not UTF-8 does not stop the ones after it
  invoke("claude_chat_send", {{"id", id}, {"content", "\"badutf8\""}});
  // The agent's line is a string within the event's JSON, so its quotes arrive with a backslash
  // before them.
  ASSERT_TRUE(events.wait("claude-chat", "\\\"after\\\": \\\"badutf8\\\""));
  EXPECT_EQ(events.count("claude-chat", "\uFFFD\uFFFD"), 1u);

  pid_t group = start["pgid"];
  EXPECT_TRUE(invoke("claude_chat_close", {{"id", id}}).is_null());
  // Checked without waiting: the whole group must be gone by the time close returns.
  EXPECT_FALSE(platform::process_group_alive(group));
  ASSERT_TRUE(events.wait("claude-chat", "\"line\":\"\",\"exited\":true"));
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}}).dump(), R"({"id":"","pending":[]})");
  // Sending to or interrupting a closed chat is an error, but closing an unknown id succeeds, so a
  // repeated close does no harm.
  EXPECT_EQ(invoke_error("claude_chat_send", {{"id", id}, {"content", "\"x\""}}), "대화가 끝났어요. 다시 열어주세요.");
  EXPECT_EQ(invoke_error("claude_chat_interrupt", {{"id", id}}), "대화가 끝났어요. 다시 열어주세요.");
  EXPECT_TRUE(invoke("claude_chat_close", {{"id", "nothing"}}).is_null());
}

TEST_F(ChatTest, AServerHasOneLiveSessionOfEitherKind) {
  add_server("A", "");
  std::string term = invoke("claude_open", {{"server", "A"}, {"fresh", true}, {"cols", 80}, {"rows", 24}});
  ASSERT_TRUE(events.wait("claude-term", "한"));
  std::string chat = open_chat("A");
  // The count covers both kinds of session: the terminal's start is the first and the chat's the
  // second.
  ASSERT_TRUE(started(2));
  ASSERT_TRUE(events.wait("claude-term", "\"exited\":true"));
  EXPECT_EQ(invoke("claude_backlog", {{"id", term}}), "");
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}})["id"], chat);
  // a refused open leaves the running chat alone
  EXPECT_EQ(invoke_error("claude_open", {{"server", "nope"}, {"fresh", true}, {"cols", 80}, {"rows", 24}}),
            "서버를 찾을 수 없어요.");
  // The mode is checked before the running chat is ended, even though fresh is true.
  EXPECT_EQ(invoke_error("claude_chat_open", {{"server", "A"}, {"fresh", true}, {"mode", "plan"}, {"model", ""}}),
            "알 수 없는 허락 방식이에요.");
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}})["id"], chat);
  invoke("claude_open", {{"server", "A"}, {"fresh", true}, {"cols", 80}, {"rows", 24}});
  ASSERT_TRUE(events.wait("claude-chat", "\"exited\":true"));
  EXPECT_EQ(invoke("claude_chat_state", {{"server", "A"}})["id"], "");
  // every agent started so far is gone but the last
  ASSERT_TRUE(started(3));
  auto all = starts();
  ASSERT_EQ(all.size(), 3u);
  // The log keeps the order of starts: terminal, chat, terminal.
  EXPECT_FALSE(platform::process_group_alive(all[0]["pgid"]));
  EXPECT_FALSE(platform::process_group_alive(all[1]["pgid"]));
  EXPECT_TRUE(platform::process_group_alive(all[2]["pgid"]));
}

// An agent that ended by itself is collected only as its session goes, so
// what it left in its group is ended then, while the group's number is its.
TEST_F(ChatTest, WhatAnAgentThatEndedLeftInItsGroupEndsWithItsSession) {
  add_server("A", "");
  std::string id = open_chat("A");
  ASSERT_TRUE(started(1));
  // The pid serves as the group number below, since the agent leads its own group.
  pid_t agent = starts()[0]["pid"];
  ::kill(agent, SIGKILL);
  ASSERT_TRUE(eventually([&] { auto e = platform::process_entry(agent); return e && e->ended; }, 10s));
  // Leaves time for a collection that must not happen; without the pause the next check could pass
  // too early.
  std::this_thread::sleep_for(200ms);
  auto entry = platform::process_entry(agent);
  EXPECT_TRUE(entry && entry->ended) << "ended, not collected";
  EXPECT_TRUE(platform::process_group_alive(agent)) << "what it left holds its output";
  invoke("claude_chat_close", {{"id", id}});
  EXPECT_FALSE(platform::process_group_alive(agent));
  ASSERT_TRUE(events.wait("claude-chat", "\"line\":\"\",\"exited\":true"));
}

TEST_F(ChatTest, TheAgentReachesItsOwnServerThroughTheEndpoint) {
  add_server("A", "");
  // B exists only to be out of reach: A's agent must neither see it in the list nor query it.
  add_server("B", "");
  std::string id = open_chat("A");
  invoke("claude_chat_send", {{"id", id}, {"content", "\"mcp list_servers {}\""}});
  ASSERT_TRUE(events.wait("claude-chat", "mcpStatus"));
  invoke("claude_chat_send", {{"id", id}, {"content", R"("mcp server_status {\"server\":\"B\"}")"}});
  // The first reply stays in the event log, so this waits for two matches.
  ASSERT_TRUE(events.wait("claude-chat", "mcpStatus", 10s, 2));
  std::vector<Json> replies;
  for (const auto& e : events.all("claude-chat")) {
    // The line inside a payload may be empty or not JSON, so parsing must not throw; the object
    // check then skips such lines.
    Json line = Json::parse(Json::parse(e.payload)["line"].get<std::string>(), nullptr, false);
    if (line.is_object() && line.contains("mcpStatus")) replies.push_back(line);
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["mcpStatus"], 200);
  Json servers = Json::parse(replies[0]["mcp"]["result"]["content"][0]["text"].get<std::string>());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["id"], "A");
  EXPECT_EQ(replies[1]["mcp"]["result"]["isError"], true);
}

TEST_F(ChatTest, HistoryIsTheNewestConversationsKeptLines) {
  add_server("A", "");
  fs::path talks = *claude_term::project_folder(*claude_term::agent_folder("A"));
  write_file(talks / "old.jsonl", R"({"type":"user","n":0})" "\n");
  std::string newest;
  // These 700 lines and the one kept user line make 701; the newest 600 remain, so 101 are dropped
  // and the first one left is n = 101.
  for (int i = 0; i < 700; ++i) newest += R"({"type":"assistant","n":)" + std::to_string(i) + "}\n";
  // Summary, meta and sidechain lines are left out, as is text that is not JSON. The isMeta false
  // line stays, without its carriage return.
  newest += R"({"type":"summary"})" "\n" R"({"type":"user","isMeta":true})" "\n" R"({"type":"user","isSidechain":true})"
            "\n" R"({"type":"user","isMeta":false})" "\r\nnot json\n";
  write_file(talks / "new.jsonl", newest);
  // Written last, this would be the newest conversation if the extension were matched without
  // regard to case.
  write_file(talks / "later.JSONL", "{}\n");
  // Files written in quick succession may share a time, so the old one is set back by an hour.
  fs::last_write_time(talks / "old.jsonl", fs::file_time_type::clock::now() - std::chrono::hours(1));
  Json lines = invoke("claude_chat_history", {{"server", "A"}});
  ASSERT_EQ(lines.size(), 600u);
  EXPECT_EQ(lines.back(), R"({"type":"user","isMeta":false})");
  EXPECT_EQ(lines.front(), R"({"type":"assistant","n":101})");
  fs::remove_all(talks);
  EXPECT_EQ(invoke("claude_chat_history", {{"server", "A"}}), Json::array());
}

TEST(ChatRules, ModesModelsAndPermissionRequests) {
  using agents::check_chat_mode;
  using agents::check_chat_model;
  EXPECT_EQ(*check_chat_mode(""), "default");
  EXPECT_EQ(*check_chat_mode("acceptEdits"), "acceptEdits");
  // Modes are matched exactly, with no trimming, unlike model names.
  for (const char* refused : {"Default", " default", "plan"}) EXPECT_FALSE(check_chat_mode(refused)) << refused;
  struct Case {
    std::string given;
    // Empty optional means refused; an empty string means accepted with no model named.
    std::optional<std::string> passed;
  } models[] = {
      {"", ""},          {"default", ""},        {" sonnet ", "sonnet"}, {"opusplan", "opusplan"},
      {"Opus", {}},      {"gpt-4", {}},          {"claude-x y", {}},     {"claude-", "claude-"},
      {"claude-opus-4-1[1m]", "claude-opus-4-1[1m]"}, {"claude-" + std::string(57, 'a'), {}}, {"abc", {}},
  };
  for (const Case& c : models) {
    auto got = check_chat_model(c.given);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.passed) << c.given;
  }
  EXPECT_EQ(agents::permission_request_id(R"({"type":"control_request","request_id":"q","request":{"subtype":"can_use_tool"}})"), "q");
  EXPECT_FALSE(agents::permission_request_id(R"({"type":"control_request","request_id":"q","request":{"subtype":"other"}})"));
  // The request id must be a string; a number is not converted.
  EXPECT_FALSE(agents::permission_request_id(R"({"type":"control_request","request_id":1,"request":{"subtype":"can_use_tool"}})"));
  EXPECT_FALSE(agents::permission_request_id("not json"));
}

}  // namespace
}  // namespace ov::test
