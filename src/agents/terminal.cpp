#include "agents/terminal.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "agents/agent_folders.hpp"
#include "agents/agent_state.hpp"
#include "agents/claude_accounts.hpp"
#include "agents/claude_cli.hpp"
#include "base/text.hpp"
#include "core/fault.hpp"
#include "json/json.hpp"
#include "records/transfer.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::agents {
namespace {

// How many bytes at `i` form a valid character (0: not valid), or, when the
// text ends inside one that is valid so far, how many it has (as negative).
int utf8_step(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    if (i + static_cast<size_t>(k) >= text.size()) return -k;
    unsigned char c = byte(i + static_cast<size_t>(k));
    if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
  }
  return length;
}

void emit_term(App& app, const std::string& id, std::string data, bool exited) {
  app.events().emit("claude-term", json::to_compact(TermOutput{id, std::move(data), exited}));
}

// Pieces read but not sent yet, between a session's reader and its sender:
// the reader goes back to the terminal at once, so the agent fills it again
// while the pieces before are kept and sent.
class Pieces {
 public:
  static constexpr size_t kMostBytes = 1 << 20;
  static constexpr size_t kMostJoined = 128 * 1024;

  // Waits while the pieces held are already this large. False, with the text
  // left alone, once the sender has gone: the caller sends it then.
  bool put(std::string& text) {
    std::unique_lock lock(lock_);
    room_.wait(lock, [&] { return bytes_ < kMostBytes || sender_gone_; });
    if (sender_gone_) return false;
    bytes_ += text.size();
    pieces_.push_back(std::move(text));
    arrived_.notify_one();
    return true;
  }
  // The pieces waiting, joined up to kMostJoined bytes: a flood goes on as
  // fewer, larger events. Nothing once the reader has ended and all were taken.
  std::optional<std::string> take() {
    std::unique_lock lock(lock_);
    arrived_.wait(lock, [&] { return !pieces_.empty() || ended_; });
    if (pieces_.empty()) return std::nullopt;
    // While output pours (the last take was a moment ago), a moment more
    // gathers it: the terminal hands it over in reads of 4 KiB, each of
    // which would be an event of its own
    const auto now = std::chrono::steady_clock::now();
    if (now - last_take_ < kPouring)
      arrived_.wait_until(lock, now + kPouring, [&] { return bytes_ >= kMostJoined || ended_; });
    std::string text = std::move(pieces_.front());
    pieces_.pop_front();
    while (!pieces_.empty() && text.size() + pieces_.front().size() <= kMostJoined) {
      text += pieces_.front();
      pieces_.pop_front();
    }
    bytes_ -= text.size();
    room_.notify_one();
    last_take_ = std::chrono::steady_clock::now();
    return text;
  }
  void end() {
    std::lock_guard lock(lock_);
    ended_ = true;
    arrived_.notify_one();
  }
  // The sender ended early (a fault): the reader must not wait for room.
  void sender_ended() {
    std::lock_guard lock(lock_);
    sender_gone_ = true;
    room_.notify_one();
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_, room_;
  std::deque<std::string> pieces_;
  size_t bytes_ = 0;
  static constexpr auto kPouring = std::chrono::milliseconds(2);
  std::chrono::steady_clock::time_point last_take_{};
  bool ended_ = false;
  bool sender_gone_ = false;
};

// Keeps a piece and sends it, as one step, so that claude_backlog's mark
// falls between pieces.
void send_piece(App& app, const std::string& id, TerminalIo& io, std::string text) {
  TerminalTable& table = app.agents().terminals();
  std::lock_guard emitting(io.emit_lock);
  {
    std::lock_guard lock(table.lock);
    if (auto it = table.sessions.find(id); it != table.sessions.end()) it->second.backlog.append(text);
  }
  emit_term(app, id, std::move(text), false);
}

// Reads the agent's screen output until it ends, keeping it and passing it on.
void read_terminal(App& app, const std::string& id, std::shared_ptr<TerminalIo> io, int fd) {
  Pieces pieces;
  std::jthread sender;
  try {
    sender = std::jthread([&] {
      run_guarded([&] {
        while (auto text = pieces.take()) send_piece(app, id, *io, std::move(*text));
      });
      pieces.sender_ended();
    });
  } catch (const std::system_error&) {
    // no thread for it: the reader sends each piece itself
  }
  std::string pending;
  char buffer[8192];
  while (true) {
    auto got = platform::read_until_woken(fd, io->wake, buffer, sizeof buffer);
    if (!got || *got == 0) break;
    pending.append(buffer, *got);
    std::string text = take_utf8_text(pending);
    if (text.empty()) continue;
    if (!sender.joinable() || !pieces.put(text)) send_piece(app, id, *io, std::move(text));
  }
  ::close(fd);
  pieces.end();
  if (sender.joinable()) sender.join();
  TerminalTable& table = app.agents().terminals();
  {
    std::lock_guard lock(table.lock);
    // its end is collected only as the session goes: till then its number is its own
    if (auto it = table.sessions.find(id); it != table.sessions.end()) it->second.alive = false;
  }
  std::lock_guard emitting(io->emit_lock);
  emit_term(app, id, "", true);
}

}  // namespace

std::string take_utf8_text(std::string& pending) {
  size_t i = 0;
  while ((i = ascii_run_end(pending, i)) < pending.size()) {
    int step = utf8_step(pending, i);
    if (step > 0) {
      i += static_cast<size_t>(step);
      continue;
    }
    if (step < 0) {  // a character still arriving
      std::string text = pending.substr(0, i);
      pending.erase(0, i);
      return text;
    }
    std::string text = to_utf8_lossy(pending);
    pending.clear();
    return text;
  }
  std::string text = std::move(pending);
  pending.clear();
  return text;
}

Result<AgentEnvironment> agent_environment(std::string_view server_id, bool terminal) {
  auto folder = claude_accounts::config_dir_for_server(server_id);
  if (!folder) return fail(folder.error());
  AgentEnvironment env;
  if (*folder) env.set.emplace_back("CLAUDE_CONFIG_DIR", (*folder)->string());
  if (terminal) {
    env.set.emplace_back("TERM", "xterm-256color");
    env.set.emplace_back("COLORTERM", "truecolor");
  }
  // An agent started from inside another agent would take itself for a child session.
  env.unset = {"CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_CHILD_SESSION"};
  return env;
}

std::vector<std::string> SessionStart::common_args() const {
  std::vector<std::string> args;
  if (continuing) args.push_back("--continue");
  for (const std::string& arg : claude_term::forbidden_tool_args()) args.push_back(arg);
  args.insert(args.end(), {"--mcp-config", config.string(), "--append-system-prompt",
                           claude_term::system_prompt(instance, folder)});
  return args;
}

Result<SessionStart> prepare_session_start(App& app, const std::string& server, bool fresh) {
  auto cli = find_claude_cli();
  if (!cli) return fail(std::string(kNoClaude));
  auto instance = find_instance(server);
  if (!instance) return fail(instance.error());
  auto folder = claude_term::agent_folder(server);
  if (!folder) return fail(folder.error());
  auto config = start_mcp_for_session(app, server);
  if (!config) return fail(config.error());
  bool continuing = !fresh && claude_term::has_history(*folder);
  return SessionStart{std::move(*cli), std::move(*instance), std::move(*folder), std::move(*config), continuing};
}

Result<std::string> claude_open(App& app, std::string server, bool fresh, uint16_t cols, uint16_t rows) {
  auto start = prepare_session_start(app, server, fresh);
  if (!start) return fail(start.error());
  auto env = agent_environment(server, true);
  if (!env) return fail(env.error());
  close_terminal_session(app, server);
  close_chat_session(app, server);

  platform::PtyRequest request;
  request.argv = {start->cli.string()};
  std::ranges::move(start->common_args(), std::back_inserter(request.argv));
  request.cwd = start->folder;
  request.set_env = std::move(env->set);
  request.unset_env = std::move(env->unset);
  request.rows = std::max<uint16_t>(rows, 5);
  request.cols = std::max<uint16_t>(cols, 20);
  auto child = platform::PtyChild::spawn(request);
  if (!child) {
    if (child.error().terminal) return fail("터미널을 열 수 없어요: ", child.error().text);
    return fail("Claude Code를 띄울 수 없어요: ", child.error().text);
  }
  auto handle = child->release_handle();
  auto io = std::make_shared<TerminalIo>(std::move(*child), std::move(*handle));
  auto reader = io->pty.reader_fd();
  if (!reader) {
    end_agents({io->process});  // nothing could read it: the agent goes again
    return fail(reader.error());
  }

  TerminalTable& table = app.agents().terminals();
  std::string id;
  {
    std::lock_guard lock(table.lock);
    id = table.new_id_locked("c");
    table.sessions[id] = TerminalSession{server, {}, io, true};
  }
  table.readers.add();
  try {
    start_detached([&app, id, io, fd = *reader] {
      struct Done {
        ReaderCount& count;
        ~Done() { count.done(); }
      } done{app.agents().terminals().readers};
      read_terminal(app, id, io, fd);
    });
  } catch (const std::exception& e) {
    table.readers.done();
    ::close(*reader);
    remove_terminal_session(app, id);
    return fail("Claude Code를 띄울 수 없어요: ", e.what());
  }
  return id;
}

Result<> claude_write(App& app, std::string id, std::string data) {
  TerminalTable& table = app.agents().terminals();
  std::shared_ptr<TerminalIo> io;
  {
    std::lock_guard lock(table.lock);
    auto it = table.sessions.find(id);
    if (it == table.sessions.end()) return fail(std::string(kSessionEnded));
    io = it->second.io;
  }
  std::lock_guard writing(io->write_lock);
  return io->pty.write_all(data);
}

Result<> claude_resize(App& app, std::string id, uint16_t cols, uint16_t rows) {
  TerminalTable& table = app.agents().terminals();
  std::lock_guard lock(table.lock);
  auto it = table.sessions.find(id);
  if (it == table.sessions.end()) return fail(std::string(kSessionEnded));
  return it->second.io->pty.resize(std::max<uint16_t>(rows, 5), std::max<uint16_t>(cols, 20));
}

std::string claude_backlog(App& app, std::string id) {
  TerminalTable& table = app.agents().terminals();
  std::shared_ptr<TerminalIo> io;
  {
    std::lock_guard lock(table.lock);
    if (auto it = table.sessions.find(id); it != table.sessions.end()) io = it->second.io;
  }
  if (!io) {
    emit_term(app, id, "", false);  // the mark all the same: a pane waiting for it goes on
    return {};
  }
  std::lock_guard emitting(io->emit_lock);
  std::string backlog;
  {
    std::lock_guard lock(table.lock);
    if (auto it = table.sessions.find(id); it != table.sessions.end()) backlog = it->second.backlog.text();
  }
  // the mark: a "claude-term" event with no data that has not ended
  emit_term(app, id, "", false);
  return backlog;
}

void claude_close(App& app, std::string id) { remove_terminal_session(app, std::move(id)); }

Result<ClaudeInfo> claude_info(App& app, std::string server) {
  auto folder = claude_term::agent_folder(server);
  if (!folder) return fail(folder.error());
  ClaudeInfo info;
  {
    TerminalTable& table = app.agents().terminals();
    std::lock_guard lock(table.lock);
    for (const auto& [id, session] : table.sessions)
      if (session.server == server && session.alive) {
        info.live = id;
        break;
      }
  }
  if (auto cli = find_claude_cli()) info.path = path_text(*cli);
  info.workspace = path_text(*folder);
  info.history = claude_term::has_history(*folder);
  return info;
}

}  // namespace ov::agents
