// Drives any command on either road from standard input, one JSON object a
// line, and prints every reply and event as one JSON line, in order:
//   {"cmd": NAME, "args": {...}, "road": "window" | "executor"}
//   {"cmd": NAME, "args": {...}, "id": ID}
//   {"sleep": MS}
//   {"wait": {"event": NAME, "contains": TEXT, "ms": MS}}
//
// A line with an "id" runs as the window runs its calls: on a worker, while
// the next lines are read, its reply written when it ends with the same "id"
// in front ({"id": ID, "ok": ...}). So a cancel can reach a transfer that is
// still running. Lines without one run in turn, their replies in order; at the
// end of the input the tool waits for every call still running.
//
// Outside services in tests: OSTRIVELKANE_CALL_CONNECT_TO (comma-separated
// curl CONNECT_TO entries, "host:443:127.0.0.1:PORT"; an empty host means any)
// sends the HTTP client's connections to a loopback fake, and
// OSTRIVELKANE_CALL_CA (a PEM file) is the authority it trusts in place of the
// system's. Addresses, HTTPS and the distributor checks stay as they are.
// Only this tool reads them; the application never does.
//
// OSTRIVELKANE_CALL_KILL_AT_RESTORE_STEP=N kills the process at a restore's
// step N (backups/restore.hpp); OSTRIVELKANE_CALL_HOLD_AT_RESTORE_STEP=N with
// OSTRIVELKANE_CALL_HOLD_FILE=F holds it there until F exists.
//
// OSTRIVELKANE_CALL_KILL_AT_WORK_STEP=JOB:N kills it at step N of a job built
// under a working name: "unzip", "duplicate", "folders" (a file each) and
// "mrpack" (a file put in place each; core/working_folders.hpp); "whole", a
// file copied whole in place of another or across disks, counted across the
// run (made whole, then named; core/whole_moves.hpp); "restore-begin", the
// making of a restore's working folder (backups/restore_journal.hpp); or of
// a server put onto an SSH host: "server-upload" (a piece of its archive
// each) and "server-unpack" (once the host has unpacked it); or of a core
// swap: "upgrade", "rollback", "ssh-upgrade" and "ssh-rollback" (each step
// between its journal and its end; cores/upgrade.cpp, cores/ssh_upgrade.cpp).
//
// OSTRIVELKANE_CALL_KILL_AT_HELD_FILE=TEXT kills the process as soon as a
// temporary file whose path holds TEXT is made (core/atomic_file.hpp): a
// store write or a backup archive cut off by kill -9.
//
// A data folder that another run of the program (or of this tool) holds is
// refused with exit status 3 and the reason on standard error.
//
// OSTRIVELKANE_CALL_UPDATE_TARGET names the file the window's updater
// operations ("updater_check", "updater_install") would replace, with
// OSTRIVELKANE_CALL_UPDATE_ENDPOINT and OSTRIVELKANE_CALL_UPDATE_KEY in place
// of the build's; without it they are unknown commands here. An accepted
// "updater_relaunch" ends the input as the window's loop ends: the calls
// still running finish, the shutdown runs, then that file starts in place
// of the tool.
#include <fcntl.h>
#include <signal.h>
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

#include "app/setup.hpp"
#include "app/updater.hpp"
#include "backups/restore.hpp"
#include "commands/registry.hpp"
#include "core/atomic_file.hpp"
#include "core/data_folder_hold.hpp"
#include "core/fault.hpp"
#include "core/http_client.hpp"
#include "core/whole_file.hpp"
#include "core/work_pool.hpp"
#include "core/working_folders.hpp"
#include "json/writer.hpp"
#include "mcp/mcp_endpoint.hpp"
#include "platform/descriptors.hpp"

namespace ov {
namespace {

class Output {
 public:
  // The JSON lines keep standard output to themselves: whatever else the
  // application prints there (its start lines) goes to standard error. The
  // copy is close-on-exec: a server started here never holds the reader's
  // pipe open.
  Output() : json_(::fdopen(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0), "w")) {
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

// OSTRIVELKANE_CALL_KILL_AT_RESTORE_STEP=N: the process ends by SIGKILL at
// step N of a restore, as a kill -9 at that instant would end it.
// OSTRIVELKANE_CALL_HOLD_AT_RESTORE_STEP=N with OSTRIVELKANE_CALL_HOLD_FILE=F:
// at step N the restore makes F.reached and waits (a minute at most) until F
// exists, so that a test can act while it is under way.
int kill_at_restore_step = 0;
int hold_at_restore_step = 0;
std::string hold_file;

void arm_restore_steps() {
  const char* kill_step = std::getenv("OSTRIVELKANE_CALL_KILL_AT_RESTORE_STEP");
  const char* hold_step = std::getenv("OSTRIVELKANE_CALL_HOLD_AT_RESTORE_STEP");
  const char* hold_path = std::getenv("OSTRIVELKANE_CALL_HOLD_FILE");
  if (!kill_step && !(hold_step && hold_path)) return;
  if (kill_step) kill_at_restore_step = std::atoi(kill_step);
  if (hold_step && hold_path) hold_at_restore_step = std::atoi(hold_step), hold_file = hold_path;
  set_restore_step_hook([](int reached) {
    if (reached == kill_at_restore_step) ::kill(::getpid(), SIGKILL);
    if (reached == hold_at_restore_step) {
      std::FILE* mark = std::fopen((hold_file + ".reached").c_str(), "w");
      if (mark) std::fclose(mark);
      for (int i = 0; i < 6000 && ::access(hold_file.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  });
}

// OSTRIVELKANE_CALL_KILL_AT_WORK_STEP=JOB:N: SIGKILL at step N of a job built
// under a working name ("unzip", "duplicate", "folders", "mrpack").
std::string kill_at_job;
int kill_at_job_step = 0;

void arm_work_kill() {
  const char* text = std::getenv("OSTRIVELKANE_CALL_KILL_AT_WORK_STEP");
  if (!text) return;
  std::string_view at = text;
  size_t colon = at.find(':');
  if (colon == std::string_view::npos) return;
  kill_at_job = std::string(at.substr(0, colon));
  kill_at_job_step = std::atoi(std::string(at.substr(colon + 1)).c_str());
  set_working_step_hook([](std::string_view job, int step) {
    if (job == kill_at_job && step == kill_at_job_step) ::kill(::getpid(), SIGKILL);
  });
}

// OSTRIVELKANE_CALL_KILL_AT_HELD_FILE=TEXT: SIGKILL once a held temporary
// file whose path holds TEXT exists.
std::string kill_at_held_file;

void arm_held_file_kill() {
  const char* text = std::getenv("OSTRIVELKANE_CALL_KILL_AT_HELD_FILE");
  if (!text || !*text) return;
  kill_at_held_file = text;
  set_held_file_hook([](const std::filesystem::path& path) {
    if (path.native().find(kill_at_held_file) != std::string::npos) ::kill(::getpid(), SIGKILL);
  });
}

std::string ok_line(const std::string& value_text) { return "{\"ok\":" + value_text + "}"; }

std::string err_line(std::string_view text) {
  std::string line = "{\"err\":";
  json::append_quoted(line, text);
  return line + "}";
}

std::string run_command(App& app, const json::Value& line);

// The reply of a line with an "id": the same object with the id in front.
std::string tagged(const json::Value& id, const std::string& reply) {
  return "{\"id\":" + json::to_text(id) + "," + reply.substr(1);
}

std::string run_line(App& app, Output& out, WorkPool& pool, const std::string& text) {
  json::Value line = json::Value::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object()) return err_line("not a JSON object: " + text);
  if (line.contains("id") && line.contains("cmd")) {
    pool.submit([&app, &out, line = std::move(line)] { out.line(tagged(line["id"], run_command(app, line))); });
    return {};
  }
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
  return run_command(app, line);
}

std::string run_command(App& app, const json::Value& line) {
  std::string name = line.value("cmd", "");
  json::Value args = line.contains("args") ? line["args"] : json::Value::object();
  if (line.value("road", "window") == "executor") {
    auto result = web_invoke(app, name, args);
    return result ? ok_line(json::to_text(*result)) : err_line(result.error());
  }
  // the updater as the window has it; it replaces only the file the test names
  if (const char* target = std::getenv("OSTRIVELKANE_CALL_UPDATE_TARGET")) {
    updater::Config config{std::getenv("OSTRIVELKANE_CALL_UPDATE_ENDPOINT") ? std::getenv("OSTRIVELKANE_CALL_UPDATE_ENDPOINT") : "",
                           std::getenv("OSTRIVELKANE_CALL_UPDATE_KEY") ? std::getenv("OSTRIVELKANE_CALL_UPDATE_KEY") : ""};
    if (auto shell = updater::shell_invoke(app, name, target, config))
      return *shell ? ok_line(**shell) : err_line(shell->error());
  }
  auto result = window_invoke(app, name, args);
  return result ? ok_line(*result) : err_line(result.error());
}

// The test routing of the environment, when it asks for one.
bool route_from_environment() {
  const char* connect_to = std::getenv("OSTRIVELKANE_CALL_CONNECT_TO");
  const char* ca_file = std::getenv("OSTRIVELKANE_CALL_CA");
  if (!connect_to || !*connect_to) return true;
  http::testing::Routing routing;
  std::string_view entries = connect_to;
  while (!entries.empty()) {
    size_t comma = entries.find(',');
    std::string_view entry = entries.substr(0, comma);
    if (!entry.empty()) routing.connect_to.emplace_back(entry);
    entries.remove_prefix(comma == std::string_view::npos ? entries.size() : comma + 1);
  }
  if (ca_file && *ca_file) {
    auto pem = read_whole_file(ca_file);
    if (!pem) {
      std::fprintf(stderr, "OSTRIVELKANE_CALL_CA: %s\n", pem.error().c_str());
      return false;
    }
    routing.ca_pem = std::move(*pem);
  }
  http::testing::set_routing(std::move(routing));
  return true;
}

}  // namespace
}  // namespace ov

int main() {
  using namespace ov;
  install_fault_hook();
  // as the application starts
  platform::raise_descriptor_limit();
  if (!route_from_environment()) return 2;
  arm_restore_steps();
  arm_held_file_kill();
  arm_work_kill();
  // a data folder that a running program holds is never touched
  auto hold = hold_app_data_dir();
  if (!hold) {
    std::fprintf(stderr, "%s\n", hold.error().text.c_str());
    return 3;
  }
  Output out;
  int code = 0;
  {
    App app;
    // Tests run side by side: each picks the MCP endpoint's port.
    if (const char* port = std::getenv("OSTRIVELKANE_CALL_MCP_PORT")) {
      mcp::McpOptions options;
      options.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
      app.mcp().configure(options);
    }
    size_t listener = app.events().subscribe(
        [&out](std::string_view name, std::string_view payload) { out.event(name, payload); });
    setup_app(app);
    {
      WorkPool pool;  // its end waits for the calls still running
      std::string text;
      while (!app.relaunch_target() && std::getline(std::cin, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string reply = run_line(app, out, pool, text);
        if (!reply.empty()) out.line(reply);
      }
    }
    shutdown_app(app);
    app.events().unsubscribe(listener);
    if (!updater::relaunch_if_requested(app)) code = 1;
  }
  return code;
}
