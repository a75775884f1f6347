// The Claude terminal pane with the fake agent on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "agents/agent_folders.hpp"
#include "agents/terminal.hpp"
#include "agents/agent_testing.hpp"
#include "platform/process.hpp"

namespace ov::test {
namespace {

class TerminalTest : public AgentTest {};

std::vector<Json> term_events(EventLog& events, const std::string& id) {
  std::vector<Json> out;
  for (const auto& e : events.all("claude-term")) {
    Json payload = Json::parse(e.payload);
    if (payload["id"] == id) out.push_back(payload);
  }
  return out;
}

TEST_F(TerminalTest, TheAgentRunsOnAPtyWithItsArgumentsAndEndsWithItsWholeGroup) {
  add_server("A", "");
  std::string id = invoke("claude_open", {{"server", "A"}, {"fresh", false}, {"cols", 10}, {"rows", 2}});
  ASSERT_EQ(id.rfind("c", 0), 0u);
  ASSERT_TRUE(started(1));
  Json start = starts()[0];

  // how it was started
  fs::path folder = documents() / "Drovank" / "Test A";
  EXPECT_EQ(start["cwd"], folder.string());
  EXPECT_TRUE(start["tty"].get<bool>());
  EXPECT_TRUE(start["foreground"].get<bool>()) << "its controlling terminal, its group in front (Ctrl-C reaches it)";
  EXPECT_EQ(start["size"], Json::array({20, 5}));  // the smallest terminal
  EXPECT_EQ(start["env"]["TERM"], "xterm-256color");
  EXPECT_EQ(start["env"]["COLORTERM"], "truecolor");
  EXPECT_TRUE(start["env"]["CLAUDECODE"].is_null());
  EXPECT_TRUE(start["env"]["CLAUDE_CONFIG_DIR"].is_null());
  std::vector<std::string> argv = start["argv"];
  ASSERT_EQ(argv.size(), 10u);
  EXPECT_EQ(fs::path(argv[0]).filename(), "claude");
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  fs::path config = app_dir() / "claude-mcp-A.json";
  std::string prompt = claude_term::system_prompt(stored_instances_of("A"), folder);
  EXPECT_EQ(rest, (std::vector<std::string>{"--disallowedTools", "Bash(rm:*)", "Bash(rmdir:*)", "Bash(del:*)",
                                            "Bash(rd:*)", "--mcp-config", config.string(), "--append-system-prompt",
                                            prompt}));
  // the server's configuration: its own token, the server in the URL, the owner's alone
  Json written = Json::parse(read_file(config));
  std::string token = app.mcp().token_for("A");
  EXPECT_EQ(written.dump(), read_file(config));
  EXPECT_EQ(written["mcpServers"]["drovank"]["headers"]["Authorization"], "Bearer " + token);
  EXPECT_EQ(written["mcpServers"]["drovank"]["url"],
            "http://127.0.0.1:" + std::to_string(*app.mcp().port()) + "/mcp?server=A");
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // the syllable written in two halves arrives whole, in one event
  ASSERT_TRUE(events.wait("claude-term", "한"));
  for (const Json& e : term_events(events, id)) EXPECT_EQ(e["data"].get<std::string>().find("\uFFFD"), std::string::npos);

  EXPECT_TRUE(invoke("claude_write", {{"id", id}, {"data", "hello\r"}}).is_null());
  ASSERT_TRUE(events.wait("claude-term", "echo: hello"));
  EXPECT_TRUE(invoke("claude_resize", {{"id", id}, {"cols", 100}, {"rows", 40}}).is_null());
  std::string backlog = invoke("claude_backlog", {{"id", id}});
  EXPECT_NE(backlog.find("한"), std::string::npos);
  EXPECT_NE(backlog.find("echo: hello"), std::string::npos);
  Json info = invoke("claude_info", {{"server", "A"}});
  EXPECT_EQ(info["live"], id);
  EXPECT_EQ(info["workspace"], folder.string());
  EXPECT_EQ(info["history"], false);

  pid_t group = start["pgid"];
  EXPECT_TRUE(platform::process_group_alive(group));
  EXPECT_TRUE(invoke("claude_close", {{"id", id}}).is_null());
  EXPECT_FALSE(platform::process_group_alive(group));  // the grandchild `sleep` too
  ASSERT_TRUE(events.wait("claude-term", "\"exited\":true"));
  std::this_thread::sleep_for(100ms);
  auto seen = term_events(events, id);
  size_t ended = 0;
  for (const Json& e : seen) ended += e["exited"].get<bool>();
  EXPECT_EQ(ended, 1u);
  EXPECT_TRUE(seen.back()["exited"].get<bool>());
  EXPECT_EQ(seen.back()["data"], "");

  EXPECT_EQ(invoke("claude_info", {{"server", "A"}})["live"], "");
  EXPECT_EQ(invoke_error("claude_write", {{"id", id}, {"data", "x"}}), "끝난 세션이에요.");
  EXPECT_EQ(invoke_error("claude_resize", {{"id", id}, {"cols", 1}, {"rows", 1}}), "끝난 세션이에요.");
  EXPECT_EQ(invoke("claude_backlog", {{"id", id}}), "");
  EXPECT_TRUE(invoke("claude_close", {{"id", id}}).is_null());
}

TEST_F(TerminalTest, AnEndedAgentKeepsItsBacklogAndAFreshOpenDoesNotContinue) {
  add_server("A", "");
  fs::path folder = *claude_term::agent_folder("A");
  // an earlier conversation of this working folder
  write_file(*claude_term::project_folder(folder) / "earlier.jsonl", "{}\n");
  std::string first = invoke("claude_open", {{"server", "A"}, {"fresh", false}, {"cols", 80}, {"rows", 24}});
  ASSERT_TRUE(started(1));
  ASSERT_TRUE(events.wait("claude-term", "한"));
  // typing the end of input ends the agent: the session stays, not alive
  invoke("claude_write", {{"id", first}, {"data", "\x04"}});
  ASSERT_TRUE(events.wait("claude-term", "\"exited\":true"));
  EXPECT_EQ(invoke("claude_info", {{"server", "A"}})["live"], "");
  EXPECT_NE(invoke("claude_backlog", {{"id", first}}).get<std::string>().find("한"), std::string::npos);

  std::string second = invoke("claude_open", {{"server", "A"}, {"fresh", true}, {"cols", 80}, {"rows", 24}});
  ASSERT_TRUE(started(2));
  EXPECT_EQ(invoke("claude_backlog", {{"id", first}}), "");  // the old one was removed
  auto all = starts();
  auto has_continue = [](const Json& s) {
    auto argv = s["argv"].get<std::vector<std::string>>();
    return std::find(argv.begin(), argv.end(), "--continue") != argv.end();
  };
  EXPECT_TRUE(has_continue(all[0]));
  EXPECT_FALSE(has_continue(all[1]));
  EXPECT_NE(first, second);
}

TEST_F(TerminalTest, TheBacklogMarksWhereItEndsAmongTheOutputEvents) {
  add_server("A", "");
  std::string id = invoke("claude_open", {{"server", "A"}, {"fresh", false}, {"cols", 80}, {"rows", 24}});
  ASSERT_TRUE(started(1));
  ASSERT_TRUE(events.wait("claude-term", "한"));
  // output keeps coming while the backlog is copied again and again
  std::atomic<bool> typing = true;
  std::thread typist([&] {
    for (int i = 0; typing && i < 400; ++i) invoke("claude_write", {{"id", id}, {"data", "line " + std::to_string(i) + "\r"}});
  });
  std::vector<std::string> copies;
  for (int i = 0; i < 40; ++i) {
    copies.push_back(invoke("claude_backlog", {{"id", id}}).get<std::string>());
    std::this_thread::sleep_for(2ms);
  }
  typing = false;
  typist.join();
  // each copy is exactly the output sent before its mark: an empty piece that has not ended
  std::string sent;
  size_t mark = 0;
  for (const Json& e : term_events(events, id)) {
    std::string data = e["data"];
    if (!data.empty()) {
      sent += data;
    } else if (!e["exited"].get<bool>()) {
      ASSERT_LT(mark, copies.size());
      EXPECT_EQ(copies[mark], sent) << "copy " << mark;
      ++mark;
    }
  }
  EXPECT_EQ(mark, copies.size());
  EXPECT_GT(copies.back().size(), copies.front().size());

  // an unknown session answers nothing and marks all the same
  EXPECT_EQ(invoke("claude_backlog", {{"id", "c-gone"}}), "");
  auto gone = term_events(events, "c-gone");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]["data"], "");
  EXPECT_FALSE(gone[0]["exited"].get<bool>());
}

TEST_F(TerminalTest, AFloodArrivesWholeInOrderWithEveryCharacterWhole) {
  add_server("A", "");
  std::string id = invoke("claude_open", {{"server", "A"}, {"fresh", false}, {"cols", 80}, {"rows", 24}});
  ASSERT_TRUE(started(1));
  ASSERT_TRUE(events.wait("claude-term", "한"));
  constexpr int kLines = 30000;  // about 600 KB: many reads, joined on the way
  invoke("claude_write", {{"id", id}, {"data", "flood " + std::to_string(kLines) + "\r"}});
  // the end may come cut between two events: wait for it in the text as a whole
  auto all_sent = [&] {
    std::string text;
    for (const Json& e : term_events(events, id)) text += e["data"].get<std::string>();
    return text;
  };
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (all_sent().find("flood done") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  std::string expected;
  for (int n = 0; n < kLines; ++n) expected += std::to_string(n) + " 한국어 줄\r\n";
  expected += "flood done";
  std::string sent;
  std::vector<size_t> ends;  // where each event's text ends in all of it
  for (const Json& e : term_events(events, id)) {
    std::string data = e["data"];
    EXPECT_EQ(data.find("\uFFFD"), std::string::npos) << "a character cut between two events";
    sent += data;
    ends.push_back(sent.size());
  }
  size_t at = sent.find("0 한국어 줄");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(sent.substr(at, expected.size()), expected);
  // gathered on the way into events of 8 KiB or more on average, where the
  // terminal hands it over in reads of 4 KiB or less
  size_t flood_events = static_cast<size_t>(std::ranges::count_if(ends, [&](size_t end) { return end > at; }));
  EXPECT_LE(flood_events, expected.size() / (8 * 1024)) << flood_events << " events";
  // the backlog holds the newest of it, starting with a whole character
  std::string backlog = invoke("claude_backlog", {{"id", id}});
  EXPECT_LE(backlog.size(), agents::kBacklogBytes);
  EXPECT_GT(backlog.size(), agents::kBacklogBytes - 4);
  EXPECT_TRUE(sent.ends_with(backlog));
}

TEST_F(TerminalTest, AnAppClosedWhileItsAgentsPourOutEndsWhole) {
  add_server("A", "");
  add_server("B", "");  // one server has a terminal or a chat, never both
  // the readers are still at work when the app goes: it waits for them while
  // they can still reach their tables
  for (int round = 0; round < 3; ++round) {
    auto closing = std::make_unique<App>();
    mcp::McpOptions options;
    options.port = 0;
    closing->mcp().configure(options);
    auto opened = window_invoke(*closing, "claude_open", {{"server", "A"}, {"fresh", false}, {"cols", 80}, {"rows", 24}});
    ASSERT_TRUE(opened) << opened.error();
    auto chat = window_invoke(*closing, "claude_chat_open", {{"server", "B"}, {"fresh", false}, {"mode", ""}, {"model", ""}});
    ASSERT_TRUE(chat) << chat.error();
    ASSERT_TRUE(started(2 * round + 2));
    auto flood = window_invoke(*closing, "claude_write", {{"id", Json::parse(*opened)}, {"data", "flood 200000\r"}});
    ASSERT_TRUE(flood) << flood.error();
    closing.reset();
  }
}

TEST_F(TerminalTest, WithoutTheAgentOrTheServerNothingStarts) {
  add_server("A", "");
  fs::remove(bin() / "claude");
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(invoke_error("claude_open", {{"server", "A"}, {"fresh", true}, {"cols", 80}, {"rows", 24}}),
            "Claude Code가 이 컴퓨터에 없어요. 안내대로 설치한 뒤 다시 눌러주세요.");
  EXPECT_EQ(invoke("claude_info", {{"server", "A"}})["path"], "");
  fs::create_symlink(fake_claude_script(), bin() / "claude");
  setenv("PATH", bin().c_str(), 1);
  EXPECT_EQ(invoke_error("claude_open", {{"server", "nope"}, {"fresh", true}, {"cols", 80}, {"rows", 24}}),
            "서버를 찾을 수 없어요.");
  EXPECT_TRUE(starts().empty());
}

TEST(TerminalText, SplitCharactersWaitAndBrokenBytesBecomeReplacement) {
  struct Case {
    std::string pending, text, kept;
  } cases[] = {
      {"abc", "abc", ""},
      {"a\xED\x95", "a", "\xED\x95"},                  // 한 still arriving
      {"\xED\x95\x9C", "한", ""},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", ""},          // never UTF-8
      {"a\xFF\xED\x95", "a\xEF\xBF\xBD\xEF\xBF\xBD", ""},  // then nothing is kept back
      {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", ""},     // an overlong start cannot finish
      {"", "", ""},
  };
  for (Case& c : cases) {
    std::string pending = c.pending;
    EXPECT_EQ(agents::take_utf8_text(pending), c.text) << c.pending;
    EXPECT_EQ(pending, c.kept) << c.pending;
  }
}

TEST(TerminalText, TheBacklogKeepsTheNewestWholeCharacters) {
  agents::Backlog a(8);
  a.append(std::string(10, 'a'));
  EXPECT_EQ(a.text(), "aaaaaaaa");
  agents::Backlog korean(8);
  korean.append("한한한");  // 9 bytes: the first character goes whole
  EXPECT_EQ(korean.text(), "한한");
  agents::Backlog big;
  big.append(std::string(600 * 1024, 'x'));
  EXPECT_EQ(big.text().size(), agents::kBacklogBytes);
}

TEST(TerminalText, ABacklogFedInSmallPiecesKeepsTheNewestBytesInOrder) {
  // many pieces, each cut between the bytes of a character now and then
  agents::Backlog backlog(100);
  std::string all;
  for (int i = 0; i < 500; ++i) {
    std::string piece = std::to_string(i) + (i % 3 ? "한" : "-");
    all += piece;
    size_t cut = i % 2 ? piece.size() - 1 : piece.size();
    backlog.append(std::string_view(piece).substr(0, cut));
    backlog.append(std::string_view(piece).substr(cut));
    std::string kept = backlog.text();
    ASSERT_LE(kept.size(), 100u);
    ASSERT_GE(kept.size(), std::min<size_t>(all.size(), 98));
    ASSERT_TRUE(all.ends_with(kept)) << i;
    ASSERT_NE(static_cast<unsigned char>(kept[0]) & 0xC0, 0x80) << "starts inside a character at " << i;
  }
}

}  // namespace
}  // namespace ov::test
