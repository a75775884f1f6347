#include "agents/sessions.hpp"

#include "agents/agent_state.hpp"
#include "core/helpers.hpp"
#include "state/app.hpp"

namespace ov::agents {
namespace {

// The first character boundary at or after `at`.
size_t boundary_from(std::string_view text, size_t at) {
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Out of the table under its lock; ended after the lock is released.
template <class Session>
std::vector<Session> take_out(SessionTable<Session>& table, const auto& matches) {
  std::vector<Session> taken;
  std::lock_guard lock(table.lock);
  for (auto it = table.sessions.begin(); it != table.sessions.end();) {
    if (matches(it->first, it->second)) {
      taken.push_back(std::move(it->second));
      it = table.sessions.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void end_terminals(std::vector<TerminalSession> sessions) {
  std::vector<std::shared_ptr<AgentProcess>> agents;
  for (auto& s : sessions) agents.push_back(s.io->process);
  end_agents(agents);
  for (auto& s : sessions) {
    s.io->pty.close();
    s.io->wake.raise();  // also when something outside the group still holds the terminal
  }
}

void end_chats(std::vector<ChatSession> sessions) {
  std::vector<std::shared_ptr<AgentProcess>> agents;
  for (auto& s : sessions) agents.push_back(s.io->process);
  end_agents(agents);
  for (auto& s : sessions) {
    {
      std::lock_guard writing(s.io->write_lock);
      s.io->input.close_stdin();
    }
    s.io->wake.raise();
  }
}

}  // namespace

void Backlog::append(std::string_view text) {
  bytes_.append(text);
  if (bytes_.size() <= 2 * limit_) return;
  bytes_.erase(0, boundary_from(bytes_, bytes_.size() - limit_));
}

std::string Backlog::text() const {
  if (bytes_.size() <= limit_) return bytes_;
  return bytes_.substr(boundary_from(bytes_, bytes_.size() - limit_));
}

void end_agents(const std::vector<std::shared_ptr<AgentProcess>>& agents) {
  std::vector<const platform::ProcessHandle*> leaders;
  for (const auto& a : agents)
    if (!a->ending_.exchange(true)) leaders.push_back(&a->handle_);
  if (leaders.empty()) return;
  // nobody else collects them, so each group's number is its leader's throughout
  platform::end_process_groups(leaders, kAgentGrace);
  for (const platform::ProcessHandle* leader : leaders) (void)platform::collect_child(*leader);
}

void ReaderCount::add() {
  std::lock_guard lock(lock_);
  ++running_;
}

void ReaderCount::done() {
  std::lock_guard lock(lock_);
  if (--running_ == 0) ended_.notify_all();
}

void ReaderCount::wait_all() {
  std::unique_lock lock(lock_);
  ended_.wait(lock, [&] { return running_ == 0; });
}

template <class Session>
std::string SessionTable<Session>::new_id_locked(std::string_view prefix) {
  return free_stamped_id(prefix, unix_time_millis(),
                         [&](const std::string& taken) { return sessions.contains(taken); });
}

template struct SessionTable<TerminalSession>;
template struct SessionTable<ChatSession>;

void remove_terminal_session(App& app, std::string id) {
  end_terminals(take_out(app.agents().terminals(), [&](const std::string& key, const auto&) { return key == id; }));
}

void remove_chat_session(App& app, std::string id) {
  end_chats(take_out(app.agents().chats(), [&](const std::string& key, const auto&) { return key == id; }));
}

void close_terminal_session(App& app, std::string_view server) {
  end_terminals(take_out(app.agents().terminals(), [&](const auto&, const auto& s) { return s.server == server; }));
}

void close_chat_session(App& app, std::string_view server) {
  end_chats(take_out(app.agents().chats(), [&](const auto&, const auto& s) { return s.server == server; }));
}

void end_claude_terminals(App& app) {
  end_terminals(take_out(app.agents().terminals(), [](const auto&, const auto&) { return true; }));
}

void end_claude_chats(App& app) {
  end_chats(take_out(app.agents().chats(), [](const auto&, const auto&) { return true; }));
}

AgentState::AgentState() = default;

void AgentState::end_all() {
  auto all = [](const auto&, const auto&) { return true; };
  end_terminals(take_out(terminals_, all));
  end_chats(take_out(chats_, all));
  terminals_.readers.wait_all();
  chats_.readers.wait_all();
}

AgentState::~AgentState() { end_all(); }

}  // namespace ov::agents
