// The Claude sessions end their agents' groups only while those are theirs:
// an agent that ended by itself keeps its number until its session goes, so
// nothing that starts meanwhile takes it (nor its group's), and whatever
// takes it afterwards is never reached. Each test runs in a pid namespace of
// its own, where the next program takes the number the test hands on.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <optional>
#include <string>
#include <tuple>

#include "agents/agent_testing.hpp"
#include "agents/sessions.hpp"
#include "platform/process.hpp"
#include "support/pid_namespace.hpp"

namespace ov::test {
namespace {

class AgentPidReuse : public AgentTest {
 protected:
  enum class End { ById, ByOpeningAgain, ByClosingTheApp };

  static void expect_lives(const platform::Child& program) {
    EXPECT_TRUE(runs(program.pid())) << "what took the number lives";
    EXPECT_TRUE(platform::process_group_alive(program.pid())) << "and so does its group";
  }

  std::string open(bool chat, const std::string& server) {
    if (chat) return invoke("claude_chat_open", {{"server", server}, {"fresh", true}, {"mode", ""}, {"model", ""}});
    return invoke("claude_open", {{"server", server}, {"fresh", true}, {"cols", 80}, {"rows", 24}});
  }
  bool ended_event(bool chat, const std::string& id) {
    return eventually(
        [&] {
          for (const auto& e : events.all(chat ? "claude-chat" : "claude-term"))
            if (e.payload.find("\"id\":\"" + id + "\"") != std::string::npos &&
                e.payload.find("\"exited\":true") != std::string::npos)
              return true;
          return false;
        },
        10s);
  }
  void end_session(bool chat, End end, const std::string& id, const std::string& server) {
    switch (end) {
      case End::ById:
        invoke(chat ? "claude_chat_close" : "claude_close", {{"id", id}});
        break;
      case End::ByOpeningAgain:
        open(!chat, server);
        break;
      case End::ByClosingTheApp:
        agents::end_claude_terminals(app);
        agents::end_claude_chats(app);
        break;
    }
  }
};

TEST_F(AgentPidReuse, AnAgentThatEndedByItselfIsNeverEndedThroughANumberAnotherProgramTook) {
  if (rerun_in_own_pid_namespace()) return;
  add_server("A", "");
  struct Case {
    const char* name;
    bool chat;
    End end;
  } cases[] = {
      {"terminal, closed by id", false, End::ById},
      {"terminal, ended by a chat opened for its server", false, End::ByOpeningAgain},
      {"terminal, ended as the app closes", false, End::ByClosingTheApp},
      {"chat, closed by id", true, End::ById},
      {"chat, ended by a terminal opened for its server", true, End::ByOpeningAgain},
      {"chat, ended as the app closes", true, End::ByClosingTheApp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = starts().size();
    std::string id = open(c.chat, "A");
    ASSERT_TRUE(started(before + 1));
    Json start = starts().back();
    pid_t agent = start["pid"];
    ASSERT_EQ(start["pgid"].get<pid_t>(), agent) << "it leads its group";

    // the agent ends by itself, with the one it started in its group
    pid_t left = start["sleep"];
    ::kill(left, SIGKILL);
    ::kill(agent, SIGKILL);
    reap_orphan(left);
    ASSERT_TRUE(ended_event(c.chat, id));
    ASSERT_FALSE(platform::process_group_alive(agent));

    // a program starts with the agent's number free to take, were it free
    auto [program, took] = start_stranger(agent);
    ASSERT_TRUE(program);
    EXPECT_FALSE(took) << "the ended agent's number stays its session's until the session goes";
    end_session(c.chat, c.end, id, "A");
    std::this_thread::sleep_for(100ms);
    expect_lives(*program);

    // collected as its session went: a program that takes the number now
    // lives through whatever ends sessions afterwards
    // A thread the app starts meanwhile may take the number first (threads
    // count in the same numbers): hand it on again once that one is done.
    std::optional<platform::Child> after;
    bool took_after = false;
    std::string holder;
    for (int attempt = 0; attempt < 20 && !took_after; ++attempt) {
      if (after) {
        after->kill_tree();
        after->wait();
      }
      ASSERT_TRUE(number_free(agent));
      std::tie(after, took_after) = start_stranger(agent);
      ASSERT_TRUE(after);
      if (!took_after) std::getline(std::ifstream("/proc/" + std::to_string(agent) + "/comm"), holder);
    }
    ASSERT_TRUE(took_after) << agent << " went to " << holder << ", the program got " << after->pid();
    invoke(c.chat ? "claude_chat_close" : "claude_close", {{"id", id}});
    agents::close_terminal_session(app, "A");
    agents::close_chat_session(app, "A");
    agents::end_claude_terminals(app);
    agents::end_claude_chats(app);
    std::this_thread::sleep_for(100ms);
    expect_lives(*after);
    for (auto* p : {&*program, &*after}) {
      p->kill_tree();
      p->wait();
    }
  }
}

}  // namespace
}  // namespace ov::test
