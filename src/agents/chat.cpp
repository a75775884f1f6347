/*
 * Runs the agent as a child process per chat and carries JSON lines both ways. claude_chat_open
 * starts the child, enters it in the chat table and starts detached reader threads, which turn its
 * output into "claude-chat" events. The other commands find the live chat by id and write one line
 * to its input through write_chat_line. The table's lock guards the sessions and their pending
 * prompts, while each chat's write_lock keeps its input lines whole. The table lock is not held
 * while a line is written or an event is sent.
 */
#include "agents/chat.hpp"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "agents/agent_folders.hpp"
#include "agents/agent_state.hpp"
#include "agents/claude_cli.hpp"
#include "agents/terminal.hpp"
#include "base/text.hpp"
#include "core/fault.hpp"
#include "core/helpers.hpp"
#include "core/whole_file.hpp"
#include "json/writer.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::agents {
namespace {

// The most lines claude_chat_history returns, counted after its filters.
constexpr size_t kHistoryLines = 600;

// Lines of one stream of the agent through an 8 KiB buffer: at a line feed
// (a carriage return before it dropped), and the rest at the end.
class LineReader {
 public:
  // The wake is held by reference, so it must outlive the reader; both reader functions keep the
  // ChatIo that owns it through a shared pointer.
  LineReader(int fd, const platform::Wake& wake) : fd_(fd), wake_(wake) {}
  std::optional<std::string> next() {
    while (true) {
      // The search starts where the last one stopped, so a long line arriving in many chunks is
      // not scanned from its start each time.
      size_t end = buffer_.find('\n', scanned_);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      scanned_ = buffer_.size();
      // After the end, text without a final line feed is handed out once as a last line; the next
      // call finds the buffer empty and returns nothing.
      if (ended_) {
        if (buffer_.empty()) return std::nullopt;
        std::string line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      char chunk[8192];
      // A failed read ends the stream just as an end of file does. The loop then goes round once
      // more to hand out what the buffer still holds.
      auto got = platform::read_until_woken(fd_, wake_, chunk, sizeof chunk);
      if (!got || *got == 0) ended_ = true;
      else buffer_.append(chunk, *got);
    }
  }

 private:
  int fd_;
  const platform::Wake& wake_;
  std::string buffer_;
  size_t scanned_ = 0;
  bool ended_ = false;
};

bool blank(std::string_view line) { return trim(line).empty(); }

// Runs on its own thread until the agent's output ends, then marks the chat as ended and sends the
// closing event. The session stays in the table with alive false until it is removed; if it was
// removed already, only the closing event is left to send.
void read_chat_stdout(App& app, const std::string& id, std::shared_ptr<ChatIo> io, int fd) {
  ChatTable& table = app.agents().chats();
  LineReader reader(fd, io->wake);
  while (auto raw = reader.next()) {
    if (blank(*raw)) continue;
    // Bytes that are not UTF-8 are passed on as U+FFFD: one bad line must
    // not leave the rest of the conversation unread.
    std::string line = to_utf8_lossy(*raw);
    // A prompt enters the pending list before its event goes out, so an answer sent as soon as the
    // window sees it finds the entry to erase. The lock ends with this block, before the event is
    // sent.
    if (auto request = permission_request_id(line)) {
      std::lock_guard lock(table.lock);
      if (auto it = table.sessions.find(id); it != table.sessions.end())
        it->second.pending.push_back({*request, line});
    }
    emit_chat_line(app, id, line, false);
  }
  ::close(fd);
  bool in_table = false;
  {
    // alive falls before the closing event, so a window that reacts to it no longer gets this chat
    // from claude_chat_state, and writes are refused with kChatEnded. Prompts nobody can answer
    // any more are dropped.
    std::lock_guard lock(table.lock);
    if (auto it = table.sessions.find(id); it != table.sessions.end()) {
      it->second.alive = false;
      it->second.pending.clear();
      in_table = true;
    }
  }
  // the end of the session collects it: till then its number is its own
  if (in_table) io->process->wait_ended();
  emit_chat_line(app, id, "", true);
}

// Plain error text is wrapped as a JSON object with its own type, so the window can parse it like
// the lines of standard output. Blank lines are skipped, and the end of this stream sends no
// closing event; that is left to read_chat_stdout.
void read_chat_stderr(App& app, const std::string& id, std::shared_ptr<ChatIo> io, int fd) {
  LineReader reader(fd, io->wake);
  while (auto raw = reader.next()) {
    std::string text = trim(to_utf8_lossy(*raw));
    if (text.empty()) continue;
    emit_chat_line(app, id, json::Value{{"text", text}, {"type", "drovank_stderr"}}.dump(), false);
  }
  ::close(fd);
}

// The parser's message without nlohmann's "[json.exception...] " tag.
std::string parser_message(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception")) {
    size_t close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return std::string(what);
}

// Turns the parser's exception into a failed Result, so the commands can refuse bad text from the
// window with a message.
Result<json::Value> parse_text(std::string_view text) {
  try {
    return json::Value::parse(text);
  } catch (const std::exception& e) {
    return fail(parser_message(e));
  }
}

// Hands out a shared pointer, so the caller can go on using the ChatIo after the lock is released,
// even if the session leaves the table meanwhile. An unknown id and an ended chat give the same
// refusal.
Result<std::shared_ptr<ChatIo>> live_chat(App& app, const std::string& id) {
  ChatTable& table = app.agents().chats();
  std::lock_guard lock(table.lock);
  auto it = table.sessions.find(id);
  if (it == table.sessions.end() || !it->second.alive) return fail(std::string(kChatEnded));
  return it->second.io;
}

// Runs the change under the table lock, so it must not take that lock itself. A chat that is gone
// is passed over in silence: its pending list went with it.
template <class Change>
void change_pending(App& app, const std::string& id, Change change) {
  ChatTable& table = app.agents().chats();
  std::lock_guard lock(table.lock);
  if (auto it = table.sessions.find(id); it != table.sessions.end()) change(it->second.pending);
}

// Used to tell control requests apart; a clock set before 1970 gives 0 instead of wrapping to a
// huge number.
uint64_t nanos_since_epoch() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

json::Value control_request(std::string request_id, json::Value request) {
  return {{"request", std::move(request)}, {"request_id", std::move(request_id)}, {"type", "control_request"}};
}

}  // namespace

Result<std::string> check_chat_mode(std::string_view mode) {
  if (mode.empty()) return std::string("default");
  if (mode == "default" || mode == "acceptEdits" || mode == "bypassPermissions") return std::string(mode);
  return fail("알 수 없는 허락 방식이에요.");
}

// The result becomes a command line argument or a control request, so only known short names or a
// plain "claude-" name of at most 63 characters pass. " opus " gives "opus", while "claude-x y" is
// refused for its space.
Result<std::string> check_chat_model(std::string_view raw) {
  std::string model = trim(raw);
  if (model.empty() || model == "default") return std::string();
  for (std::string_view known : {"opus", "haiku", "fable", "sonnet", "opusplan"})
    if (model == known) return model;
  bool plain = std::all_of(model.begin(), model.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '[' || c == ']';
  });
  if (model.starts_with("claude-") && model.size() <= 63 && plain) return model;
  return fail("알 수 없는 모델이에요.");
}

std::optional<std::string> permission_request_id(std::string_view line) {
  // Parsing without exceptions: a line that is not JSON gives a discarded value, which is no
  // object and so no prompt. Each field is checked before use, because a line of any shape may
  // come here.
  json::Value doc = json::Value::parse(line, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto type = doc.find("type");
  if (type == doc.end() || *type != "control_request") return std::nullopt;
  auto request = doc.find("request");
  if (request == doc.end() || !request->is_object()) return std::nullopt;
  auto subtype = request->find("subtype");
  if (subtype == request->end() || *subtype != "can_use_tool") return std::nullopt;
  auto id = doc.find("request_id");
  if (id == doc.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// The agent's line travels as a string inside the event and is not parsed here, so text that is
// not JSON cannot break the event. The closing event has an empty line and exited true.
void emit_chat_line(App& app, std::string_view id, std::string_view line, bool exited) {
  json::TextWriter out;
  out.begin_object();
  out.key("id");
  out.string(id);
  out.key("line");
  out.string(line);
  out.key("exited");
  out.boolean(exited);
  out.end_object();
  app.events().emit("claude-chat", out.take());
}

Result<> write_chat_line(App& app, const std::string& id, const json::Value& value) {
  auto io = live_chat(app, id);
  if (!io) return fail(io.error());
  // dump escapes line feeds inside strings, so the one added here is the only one and ends the
  // message. The replace handler puts U+FFFD for bad UTF-8, where the default would throw.
  std::string line = value.dump(-1, ' ', false, json::Value::error_handler_t::replace) + "\n";
  // Two commands may write to one chat at once; without this lock their bytes could mix within a
  // line.
  std::lock_guard writing((*io)->write_lock);
  if (auto written = (*io)->input.write_stdin(line); !written) return fail("Claude Code에 보낼 수 없어요: ", written.error());
  return {};
}

// Everything that can be refused early is checked first: mode, model, session start and
// environment. A refusal there leaves the server's running sessions alone; after that point they
// are closed, even if the new agent then fails to start.
Result<std::string> claude_chat_open(App& app, std::string server, bool fresh, std::string mode, std::string model) {
  auto checked_mode = check_chat_mode(mode);
  if (!checked_mode) return fail(checked_mode.error());
  auto checked_model = check_chat_model(model);
  if (!checked_model) return fail(checked_model.error());
  auto start = prepare_session_start(app, server, fresh);
  if (!start) return fail(start.error());
  auto env = agent_environment(server, false);
  if (!env) return fail(env.error());
  close_chat_session(app, server);
  close_terminal_session(app, server);

  platform::SpawnRequest request;
  request.argv = {start->cli.string(), "-p", "--input-format", "stream-json", "--output-format", "stream-json",
                  "--verbose", "--include-partial-messages", "--permission-prompt-tool", "stdio",
                  "--permission-mode", *checked_mode, "--allow-dangerously-skip-permissions"};
  // An empty model means the agent's default, so the option is left out altogether.
  if (!checked_model->empty()) request.argv.insert(request.argv.end(), {"--model", *checked_model});
  std::ranges::move(start->common_args(), std::back_inserter(request.argv));
  request.cwd = start->folder;
  request.env = std::move(env->set);
  request.unset_env = std::move(env->unset);
  auto child = platform::Child::spawn(request);
  if (!child) return fail("Claude Code를 띄울 수 없어요: ", child.error());
  // Cleared so that a failed handle call which sets no errno can be told apart; EMFILE is reported
  // then.
  errno = 0;
  auto handle = child->handle();
  if (!handle) {
    // without a handle it could not be ended later: it goes now, while its number is its own
    int code = errno != 0 ? errno : EMFILE;
    child->kill_tree();
    (void)child->wait();
    return fail("Claude Code를 띄울 수 없어요: ", os_error(code));
  }
  // The output descriptors are taken out before the child moves into ChatIo. Each reader closes
  // its own when its stream ends.
  int out = child->release_stdout();
  int err = child->release_stderr();
  auto io = std::make_shared<ChatIo>(std::move(*child), std::move(*handle));
  // Input and standard output are both required. A missing error stream is tolerated: its reader
  // is simply not started.
  if (!io->input.stdin_open() || out < 0) {
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    end_agents({io->process});
    return fail(!io->input.stdin_open() ? "Claude Code의 입력을 열 수 없어요." : "Claude Code의 출력을 열 수 없어요.");
  }

  ChatTable& table = app.agents().chats();
  std::string id;
  {
    // The id is made and entered under one lock, and the session is in the table before any reader
    // runs, since read_chat_stdout looks it up there to record prompts and the end.
    std::lock_guard lock(table.lock);
    id = table.new_id_locked("chat");
    table.sessions[id] = ChatSession{server, {}, io, true};
  }
  // The count rises before the thread starts, so whoever waits for the readers cannot miss one
  // that is just starting. Done lowers it when the thread's work ends; if no thread starts, the
  // catch lowers it and closes the descriptor.
  auto start_reader = [&](auto body, int fd) {
    table.readers.add();
    try {
      start_detached([&app, id, io, fd, body] {
        struct Done {
          ReaderCount& count;
          ~Done() { count.done(); }
        } done{app.agents().chats().readers};
        body(app, id, io, fd);
      });
      return true;
    } catch (...) {
      table.readers.done();
      ::close(fd);
      return false;
    }
  };
  if ((err >= 0 && !start_reader(&read_chat_stderr, err)) || !start_reader(&read_chat_stdout, out)) {
    remove_chat_session(app, id);
    return fail("Claude Code를 띄울 수 없어요: ", "no thread for its output");
  }
  return id;
}

Result<> claude_chat_send(App& app, std::string id, std::string content) {
  // The content is JSON text, a string or an array of content blocks. The text "hi" in quotes is
  // sent as {"message":{"content":"hi","role":"user"},"type":"user"}.
  auto value = parse_text(content);
  if (!value) return fail("보낼 내용이 올바르지 않아요: ", value.error());
  if (!value->is_string() && !value->is_array()) return fail("보낼 내용이 올바르지 않아요.");
  json::Value message = {{"message", {{"content", std::move(*value)}, {"role", "user"}}}, {"type", "user"}};
  if (auto written = write_chat_line(app, id, message); !written) return written;
  // The window sees its own message in the chat's stream.
  emit_chat_line(app, id, message.dump(-1, ' ', false, json::Value::error_handler_t::replace), false);
  return {};
}

// Lets a window take up a running chat again: the id of the server's first live chat and the
// prompt lines still waiting. Without a live chat the state is empty.
ChatState claude_chat_state(App& app, std::string server) {
  ChatTable& table = app.agents().chats();
  std::lock_guard lock(table.lock);
  for (const auto& [id, chat] : table.sessions) {
    if (chat.server != server || !chat.alive) continue;
    ChatState state{id, {}};
    for (const PendingPermission& p : chat.pending) state.pending.push_back(p.line);
    return state;
  }
  return {};
}

// Reads the newest conversation file of the agent folder. A folder that cannot be listed or holds
// no .jsonl file means no history, not an error; a newest file that cannot be read is an error.
Result<std::vector<std::string>> claude_chat_history(App&, std::string server) {
  auto folder = claude_term::agent_folder(server);
  if (!folder) return fail(folder.error());
  std::vector<std::string> kept;
  auto talks = claude_term::project_folder(*folder);
  if (!talks) return kept;
  std::error_code ec;
  fs::directory_iterator it(*talks, ec), end;
  if (ec) return kept;
  std::optional<fs::path> latest;
  fs::file_time_type latest_time;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() != ".jsonl") continue;
    std::error_code time_error;
    auto written = it->last_write_time(time_error);
    if (time_error) continue;
    if (!latest || written >= latest_time) {  // of equal times, the one listed later
      latest = it->path();
      latest_time = written;
    }
  }
  if (!latest) return kept;
  auto bytes = read_whole_file(*latest);
  if (!bytes) return fail(bytes.error());
  if (!is_valid_utf8(*bytes)) return fail(std::string("stream did not contain valid UTF-8"));
  for (std::string& line : split_lines(*bytes)) {
    // A line that does not parse, such as one still being written, is skipped and the rest is
    // kept.
    json::Value doc = json::Value::parse(line, nullptr, false);
    if (!doc.is_object()) continue;
    auto type = doc.find("type");
    if (type == doc.end() || (*type != "user" && *type != "assistant")) continue;
    // A missing key or a value that is not a boolean counts as false, so such lines stay in the
    // history.
    auto is_true = [&](const char* key) {
      auto m = doc.find(key);
      return m != doc.end() && m->is_boolean() && m->get<bool>();
    };
    if (is_true("isMeta") || is_true("isSidechain")) continue;
    kept.push_back(std::move(line));
  }
  // The oldest lines go: of 1000 kept lines the first 400 are dropped.
  if (kept.size() > kHistoryLines) kept.erase(kept.begin(), kept.end() - kHistoryLines);
  return kept;
}

void claude_chat_close(App& app, std::string id) { remove_chat_session(app, std::move(id)); }

Result<> claude_chat_answer(App& app, std::string id, std::string request_id, bool allow,
                            std::optional<std::string> input, std::optional<std::string> permissions,
                            std::optional<std::string> message) {
  json::Value decision;
  if (allow) {
    // Without input from the window an empty object stands as updatedInput. Text that does not
    // parse returns before anything is written, so the prompt stays pending and can be answered
    // again.
    decision = {{"behavior", "allow"}, {"updatedInput", json::Value::object()}};
    if (input) {
      auto parsed = parse_text(*input);
      if (!parsed) return fail(parsed.error());
      decision["updatedInput"] = std::move(*parsed);
    }
    if (permissions) {
      auto parsed = parse_text(*permissions);
      if (!parsed) return fail(parsed.error());
      decision["updatedPermissions"] = std::move(*parsed);
    }
  } else {
    decision = {{"behavior", "deny"}, {"message", message.value_or("The user said no.")}};
  }
  json::Value line = {{"response", {{"request_id", request_id}, {"response", std::move(decision)}, {"subtype", "success"}}},
                      {"type", "control_response"}};
  if (auto written = write_chat_line(app, id, line); !written) return written;
  // Only after the answer is written; had the write failed, the prompt would still be listed.
  change_pending(app, id, [&](std::vector<PendingPermission>& pending) {
    std::erase_if(pending, [&](const PendingPermission& p) { return p.requestId == request_id; });
  });
  return {};
}

Result<> claude_chat_interrupt(App& app, std::string id) {
  std::string request_id = "stop" + std::to_string(unix_time_millis());
  if (auto written = write_chat_line(app, id, control_request(request_id, {{"subtype", "interrupt"}})); !written)
    return written;
  // The interrupt takes back the waiting prompts: all of them leave the list unanswered, but only
  // once the request is written.
  change_pending(app, id, [](std::vector<PendingPermission>& pending) { pending.clear(); });
  return {};
}

Result<> claude_chat_mode(App& app, std::string id, std::string mode) {
  auto checked = check_chat_mode(mode);
  if (!checked) return fail(checked.error());
  // Success means the request was written; the agent's reply arrives later as an ordinary output
  // line.
  return write_chat_line(app, id,
                         control_request("mode" + std::to_string(nanos_since_epoch()),
                                         {{"mode", *checked}, {"subtype", "set_permission_mode"}}));
}

Result<> claude_chat_model(App& app, std::string id, std::string model) {
  auto checked = check_chat_model(model);
  if (!checked) return fail(checked.error());
  // The default model is sent as null, where claude_chat_open leaves out the option.
  json::Value chosen = checked->empty() ? json::Value(nullptr) : json::Value(*checked);
  return write_chat_line(app, id,
                         control_request("model" + std::to_string(nanos_since_epoch()),
                                         {{"model", std::move(chosen)}, {"subtype", "set_model"}}));
}

}  // namespace ov::agents
