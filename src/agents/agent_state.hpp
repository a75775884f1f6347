#pragma once
// What the agents area keeps for the application's run: the two session
// tables.
#include <memory>

#include "agents/sessions.hpp"

namespace ov::agents {

class AgentState {
 public:
  AgentState();
  // Ends every session and waits for their readers. The readers reach this
  // state through the App, so the App calls it while it is whole; a later
  // call does nothing.
  void end_all();
  ~AgentState();
  AgentState(const AgentState&) = delete;
  AgentState& operator=(const AgentState&) = delete;

  TerminalTable& terminals() { return terminals_; }
  ChatTable& chats() { return chats_; }

 private:
  TerminalTable terminals_;
  ChatTable chats_;
};

}  // namespace ov::agents
