#pragma once
// The Claude sessions of the application: terminal sessions (the agent on a
// pseudo-terminal) and chats (the agent over its JSON stream), each in a
// table of its own, and the ways sessions end. A server has at most one live
// session of either kind: opening one ends the server's others first.
//
// Every agent leads a process group of its own; ending a session ends the
// whole group (SIGTERM, SIGKILL after 3 s), and its reader then sends the one
// final event with `exited` true. An agent that ended by itself is collected
// only then, so its group's number is never another program's when it is
// signalled.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/pty.hpp"

namespace ov {
class App;
}

namespace ov::agents {

inline constexpr std::chrono::seconds kAgentGrace{3};
inline constexpr size_t kBacklogBytes = 512 * 1024;

// The output of a terminal session kept for a pane opened later.
class Backlog {
 public:
  Backlog() = default;
  explicit Backlog(size_t limit) : limit_(limit) {}
  void append(std::string_view text);
  // The newest `limit` bytes or a few fewer, beginning with a whole character.
  std::string text() const;

 private:
  // Up to twice the limit between trims: dropping the oldest bytes on every
  // small piece would move the whole backlog each time.
  std::string bytes_;
  size_t limit_ = kBacklogBytes;
};

// The agent process, held by a handle taken as it started. Only the end of
// its session collects it, after its group was ended: until then its number,
// and so its group's, stays its own (also once it has ended by itself), so
// nothing is ever sent to a number another program may have taken.
class AgentProcess {
 public:
  explicit AgentProcess(platform::ProcessHandle handle) : handle_(std::move(handle)) {}
  // Waits until it has ended, without collecting it.
  void wait_ended() const { handle_.wait_ended(); }

 private:
  friend void end_agents(const std::vector<std::shared_ptr<AgentProcess>>& agents);
  platform::ProcessHandle handle_;
  std::atomic<bool> ending_ = false;  // taken by the one end that signals and collects it
};

// Ends the agents' process groups together: SIGTERM, SIGKILL to those still
// running after 3 s; then collects the leaders. An agent already being
// ended by another caller is left to it.
void end_agents(const std::vector<std::shared_ptr<AgentProcess>>& agents);

// Threads that read agents' output; the application waits for them to end.
class ReaderCount {
 public:
  void add();
  void done();
  void wait_all();

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  size_t running_ = 0;
};

struct TerminalIo {
  TerminalIo(platform::PtyChild child, platform::ProcessHandle handle)
      : pty(std::move(child)), process(std::make_shared<AgentProcess>(std::move(handle))) {}
  platform::PtyChild pty;
  std::mutex write_lock;  // the writes of one session never interleave
  // Held while a piece of output is kept in the backlog and sent, and while
  // claude_backlog copies the backlog and sends its mark: every piece sent
  // before the mark is in that copy, every piece after it is not.
  std::mutex emit_lock;
  platform::Wake wake;    // ends the reader once the session is gone
  std::shared_ptr<AgentProcess> process;
};

struct TerminalSession {
  std::string server;
  Backlog backlog;
  std::shared_ptr<TerminalIo> io;
  bool alive = true;
};

struct PendingPermission {
  std::string requestId;
  std::string line;  // the output line as it came
};

struct ChatIo {
  ChatIo(platform::Child child, platform::ProcessHandle handle)
      : process(std::make_shared<AgentProcess>(std::move(handle))), input(std::move(child)) {}
  std::shared_ptr<AgentProcess> process;
  platform::Child input;  // its standard input; the output pipes belong to the readers
  std::mutex write_lock;
  platform::Wake wake;
};

struct ChatSession {
  std::string server;
  std::vector<PendingPermission> pending;
  std::shared_ptr<ChatIo> io;
  bool alive = true;
};

template <class Session>
struct SessionTable {
  std::mutex lock;  // held briefly; never while writing to an agent or waiting for one
  std::map<std::string, Session> sessions;
  ReaderCount readers;

  // "<prefix><ms since the epoch>", one more while that id is taken.
  std::string new_id_locked(std::string_view prefix);
};

using TerminalTable = SessionTable<TerminalSession>;
using ChatTable = SessionTable<ChatSession>;

// A session by id: out of its table, its agent ended; unknown ids do nothing.
void remove_terminal_session(App& app, std::string id);
void remove_chat_session(App& app, std::string id);
// Every session of the server, alive or ended.
void close_terminal_session(App& app, std::string_view server);
void close_chat_session(App& app, std::string_view server);
// Shutdown: every session of the kind.
void end_claude_terminals(App& app);
void end_claude_chats(App& app);

}  // namespace ov::agents
