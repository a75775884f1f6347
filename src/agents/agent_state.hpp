#pragma once
// What the agents area keeps for the application's run: the MCP endpoint and
// the two session tables.
#include <memory>

#include "mcp/mcp_endpoint.hpp"
#include "agents/sessions.hpp"

namespace ov::agents {

class AgentState {
 public:
  AgentState();
  // Ends every session, waits for their readers and stops the endpoint. The
  // readers and the endpoint reach this state through the App, so the App
  // calls it while it is whole; a later call does nothing.
  void end_all();
  ~AgentState();
  AgentState(const AgentState&) = delete;
  AgentState& operator=(const AgentState&) = delete;

  McpEndpoint& mcp() { return mcp_; }
  TerminalTable& terminals() { return terminals_; }
  ChatTable& chats() { return chats_; }

 private:
  McpEndpoint mcp_;
  TerminalTable terminals_;
  ChatTable chats_;
};

}  // namespace ov::agents
