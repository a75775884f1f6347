// Drives any command on either road from standard input, one JSON object a
// line, and prints every reply and event as one JSON line, in order:
//   {"cmd": NAME, "args": {...}, "road": "window" | "executor"}
//   {"sleep": MS}
//   {"wait": {"event": NAME, "contains": TEXT, "ms": MS}}
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "agents/agent_state.hpp"
#include "app/app.hpp"
#include "commands/registry.hpp"
#include "core/fault.hpp"
#include "json/writer.hpp"

namespace ov {
namespace {

class Output {
 public:
  // The JSON lines keep standard output to themselves: whatever else the
  // application prints there (its start lines) goes to standard error.
  Output() : json_(::fdopen(::dup(STDOUT_FILENO), "w")) {
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (!json_) std::abort();
  }
  ~Output() { std::fclose(json_); }

  void line(const std::string& text) {
    std::lock_guard lock(lock_);
    write_locked(text);
  }

  void event(std::string_view name, std::string_view payload) {
    std::string text = "{\"event\":";
    json::append_quoted(text, name);
    text += ",\"payload\":";
    text += payload.empty() ? "null" : payload;
    text += "}";
    {
      std::lock_guard lock(lock_);
      write_locked(text);
      events_.push_back({std::string(name), std::string(payload), false});
    }
    arrived_.notify_all();
  }

  // Takes the first event not taken before that matches.
  bool wait(const std::string& name, const std::string& contains, std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return arrived_.wait_for(lock, limit, [&] {
      for (auto& e : events_)
        if (!e.taken && e.name == name && e.payload.find(contains) != std::string::npos) {
          e.taken = true;
          return true;
        }
      return false;
    });
  }

 private:
  void write_locked(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), json_);
    std::fputc('\n', json_);
    std::fflush(json_);
  }

  struct Seen {
    std::string name, payload;
    bool taken;
  };
  FILE* json_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Seen> events_;
};

std::string ok_line(const std::string& value_text) { return "{\"ok\":" + value_text + "}"; }

std::string err_line(std::string_view text) {
  std::string line = "{\"err\":";
  json::append_quoted(line, text);
  return line + "}";
}

std::string run_line(App& app, Output& out, const std::string& text) {
  json::Value line = json::Value::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object()) return err_line("not a JSON object: " + text);
  if (line.contains("sleep")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(line["sleep"].get<long>()));
    return ok_line("true");
  }
  if (line.contains("wait")) {
    const auto& w = line["wait"];
    bool seen = out.wait(w.value("event", ""), w.value("contains", ""),
                         std::chrono::milliseconds(w.value("ms", 5000L)));
    return seen ? ok_line("true") : err_line("timeout");
  }
  std::string name = line.value("cmd", "");
  json::Value args = line.contains("args") ? line["args"] : json::Value::object();
  if (line.value("road", "window") == "executor") {
    auto result = web_invoke(app, name, args);
    return result ? ok_line(json::to_text(*result)) : err_line(result.error());
  }
  auto result = window_invoke(app, name, args);
  return result ? ok_line(*result) : err_line(result.error());
}

}  // namespace
}  // namespace ov

int main() {
  using namespace ov;
  install_fault_hook();
  Output out;
  int code = 0;
  {
    App app;
    // Tests run side by side: each picks the MCP endpoint's port.
    if (const char* port = std::getenv("OSTRIVELKANE_CALL_MCP_PORT")) {
      agents::McpOptions options;
      options.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
      app.agents().mcp().configure(options);
    }
    size_t listener = app.events().subscribe(
        [&out](std::string_view name, std::string_view payload) { out.event(name, payload); });
    setup_app(app);
    std::string text;
    while (std::getline(std::cin, text)) {
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      out.line(run_line(app, out, text));
    }
    shutdown_app(app);
    app.events().unsubscribe(listener);
  }
  return code;
}
