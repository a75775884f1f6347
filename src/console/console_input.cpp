#include "console/console_input.hpp"

#include <chrono>
#include <functional>

#include "base/text.hpp"
#include "console/batcher.hpp"
#include "console/console_log.hpp"
#include "core/audit_log.hpp"
#include "core/input_checks.hpp"
#include "panel/panel_power.hpp"
#include "power/power_actions.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "ssh/sessions.hpp"
#include "state/app.hpp"

namespace ov::console {
namespace {

// A console that no longer reads must not hold the process table for long.
constexpr std::chrono::seconds kStdinLimit{5};

bool is_stop_word(std::string_view command) {
  std::string text = trim(command);
  std::string_view rest = text;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  std::string word = trim(rest);
  size_t end = 0;
  while (end < word.size() && !is_unicode_space(static_cast<unsigned char>(word[end]))) ++end;
  word = ascii_lower(std::string_view(word).substr(0, end));
  return word == "stop" || word == "end" || word == "shutdown";
}

struct InputTexts {
  std::string_view no_console;  // stdin closed
  std::string_view not_sent;    // prefix of a failed write
};

// Checks and writes one console line to a process (under the table lock).
// `before_write` runs once the line is known to be sendable, still under the
// lock, so that whatever it records comes before the server's answer.
Result<> write_console_line(ManagedProcess& process, std::string_view command, const InputTexts& texts,
                            const std::function<void()>& before_write = {}) {
  if (!process.child.stdin_open()) return fail(std::string(texts.no_console));
  auto text = check_console_command(command);
  if (!text) return fail(text.error());
  if (before_write) before_write();
  if (auto written = process.child.write_stdin(*text + "\n", kStdinLimit); !written)
    return fail(texts.not_sent, written.error());
  return {};
}

}  // namespace

Result<> send_local_command(App& app, std::string_view id, std::string_view command,
                            const std::function<void()>& before_write) {
  return app.processes().with([&](auto& table) -> Result<> {
    auto it = table.find(std::string(id));
    // one whose Java has ended (its output still draining) takes no more
    // commands: its console is some other program's now, if anyone's, and
    // its end stays as it came
    if (it == table.end() || it->second.child.ended()) return fail(std::string(kNotRunning));
    ManagedProcess& process = it->second;
    if (is_stop_word(command) && !process.stop_requested_at) process.stop_requested_at = std::chrono::system_clock::now();
    return write_console_line(process, command, {"서버 콘솔에 연결할 수 없어요.", "명령을 보낼 수 없어요: "},
                              before_write);
  });
}

Result<bool> send_local_console(App& app, std::string_view id, std::string_view command) {
  return app.processes().with([&](auto& table) -> Result<bool> {
    auto it = table.find(std::string(id));
    if (it == table.end() || it->second.child.ended()) return false;
    auto written =
        write_console_line(it->second, command, {"실행 중인 서버 콘솔에 연결할 수 없어요.", "서버 명령을 보낼 수 없어요: "});
    if (!written) return fail(written.error());
    return true;
  });
}

void echo_console_command(App& app, std::string_view id, std::string_view command) {
  ServerLogEvent event{std::string(id), trim(command), "input", false, ""};
  keep_and_send_console_line(app, std::move(event));
}

Result<> send_console_command(App& app, std::string id, std::string command) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (at->panel) {
    auto line = check_console_command(command);
    if (!line) return fail(line.error());
    auto sent = panel::panel_send_command(app, id, *line);
    if (!sent) return fail(sent.error());
    if (*sent) {
      append_audit_entry(app, id, "콘솔", "패널로 명령", kHiddenCommandDetail);
      echo_console_command(app, id, *line);
      return {};
    }
  }
  if (at->ssh && at->server) {
    auto line = check_console_command(command);
    if (!line) return fail(line.error());
    if (auto sent = ssh_send_console(*at->server, *line); !sent) return sent;
    echo_console_command(app, id, *line);
    append_audit_entry(app, id, "콘솔", "콘솔 명령 전송 (SSH)", kHiddenCommandDetail);
    return {};
  }
  // panel and SSH servers were answered above; a panel record gone meanwhile
  // has no process here either
  // The echo goes in before the line reaches the server, so every console
  // shows the typed line above the server's answer to it.
  auto echo = [&] { echo_console_command(app, id, command); };
  if (auto sent = send_local_command(app, id, command, echo); !sent) return sent;
  append_audit_entry(app, id, "콘솔", "콘솔 명령 전송", kHiddenCommandDetail);
  return {};
}

}  // namespace ov::console
