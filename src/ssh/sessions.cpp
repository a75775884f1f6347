#include "ssh/sessions.hpp"

#include <thread>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/input_checks.hpp"
#include "servers/arg_file_gate.hpp"
#include "servers/instance_store.hpp"
#include "servers/launch_settings.hpp"
#include "servers/start_file_hash.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/files.hpp"
#include "ssh/launch_line.hpp"
#include "ssh/launch_probe.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/start_checks.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

std::string already_running_text(const RemoteRun& run) {
  if (!run.session.empty()) return "이 서버는 이미 돌고 있어요(" + run.session + " 세션).";
  return "이 서버는 이미 돌고 있어요(pid " + std::to_string(run.pid) +
         "). 앱이 띄운 것이 아니라 콘솔을 붙일 수 없어요 — 우분투에서 끄고 다시 눌러주세요.";
}

// Exit status 0 of the session test; errors of the run are the caller's.
Result<bool> session_exists(SshConnection& conn, Multiplexer mux, const std::string& name) {
  auto out = ssh_run(conn, session_exists_command(mux, name));
  if (!out) return fail(out.error());
  return out->status == 0;
}

// The host's user_jvm_args.txt and the installer's file, read there (each
// SFTP request with its time limit) and checked as a local start checks them.
Result<> check_remote_arg_files(App& app, const ServerInstance& server, const LaunchPlan& plan, bool from_window) {
  auto read = [&](std::string_view name) -> Result<std::string> {
    auto text = ssh_read_file(server.remoteHost, server.path, name, kArgFileCap);
    if (!text) return fail("인자 파일 " + std::string(name) + "을(를) 읽을 수 없어요: " + text.error().text);
    return std::move(*text);
  };
  if (plan.userJvmArgs) {
    auto user_args = read("user_jvm_args.txt");
    if (!user_args) return fail(user_args.error());
    if (auto checked = check_java_arg_file("user_jvm_args.txt", *user_args); !checked) return checked;
  }
  auto installer = read(plan.argsFile);
  if (!installer) return fail(installer.error());
  return check_installer_arg_file(app, server, plan.argsFile, *installer, from_window);
}

Result<std::string> launch_command_of(App& app, SshConnection& conn, const ServerInstance& server, bool from_window) {
  std::string custom = trim(server.customCommand);
  LaunchPlan plan;
  if (!trim(server.startScript).empty()) {
    auto verified = verify_start_script(app, server, from_window);
    if (!verified) return fail(verified.error());
    custom = remote_start_file_command(verified->name, verified->hash);
  } else if (custom.empty()) {
    auto probed = probe_remote_launch_target(conn, server);
    if (!probed) return fail(probed.error());
    plan = std::move(*probed);
    if (trim(plan.jar).empty() && plan.argsFile.empty()) return fail(std::string(kNothingToLaunch));
    // the checks of a local start, on what the host's Java will read
    if (auto checked = check_jvm_args(server.jvmArgs); !checked) return fail(checked.error());
    if (!plan.argsFile.empty())
      if (auto checked = check_remote_arg_files(app, server, plan, from_window); !checked) return fail(checked.error());
  }
  return remote_launch_command(custom, server.javaPath, plan, server.minMemoryMib, server.maxMemoryMib, server.jvmArgs);
}

void forget_run(App& app, std::string_view id) {
  app.remote().running.with([&](auto& table) { table.erase(std::string(id)); });
  app.remote().starting.with([&](auto& table) { table.erase(std::string(id)); });
}

// The session still lives a moment after the start; else the log's end.
Result<> confirm_ssh_start(App& app, const ServerInstance& server) {
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  auto mux = ssh_detect_multiplexer(**conn);
  if (!mux) return fail(mux.error());
  std::string name = session_name(server.id);
  std::this_thread::sleep_for(app.remote().timings.survival_wait);
  auto alive = session_exists(**conn, *mux, name);
  if (!alive) return fail(alive.error());
  if (*alive) return {};
  auto tail = ssh_run(**conn, "tail -n 6 " + shell_quote(remote_log_path(server.id)) + " 2>/dev/null");
  std::string report = tail ? trim(tail->out) : std::string();
  if (report.empty()) return fail("서버가 켜지자마자 꺼졌어요. 로그 칸의 latest.log를 확인해주세요.");
  // the wrapper's own sentence stands alone
  if (std::string folder_gone = cannot_enter_server_folder_text(server.path); report == folder_gone)
    return fail(std::move(folder_gone));
  return fail("서버가 켜지자마자 꺼졌어요: " + report);
}

}  // namespace

Result<LaunchPlan> probe_remote_launch_target(SshConnection& conn, const ServerInstance& server) {
  std::string stored_jar = server.serverJar.value_or("");
  auto out = ssh_run(conn, launch_probe_script(server.path));
  if (!out) return fail(out.error());
  for (const std::string& line : split_lines(out->out))
    if (trim(line) == "@nofolder")
      return fail("SSH 서버에 서버 폴더(" + server.path + ")가 없어요. 폴더를 옮겼거나 이름을 바꿨는지 확인해주세요.");
  LaunchPlan plan = parse_launch_probe(out->out, stored_jar, server.core);
  if (!plan.winArgsFile.empty()) {
    auto converted = ssh_run(conn, "cd -- " + shell_quote(server.path) + " && sed -e 's/;/:/g' -e 's#\\\\#/#g' -- " +
                                       shell_quote(plan.winArgsFile) + " > " + shell_quote(plan.argsFile));
    if (!converted) return fail(converted.error());
    if (converted->status != 0)
      return fail(plan.winArgsFile + "을(를) 우분투용으로 바꾸지 못했어요: " + trim(converted->err));
  }
  if (plan.argsFile.empty() && plan.jar != stored_jar) {
    auto held = lock_instances();
    auto list = load_instances();
    if (!list) return fail(list.error());
    if (ServerInstance* entry = find_in(*list, server.id)) {
      if (plan.jar.empty()) entry->serverJar.reset();
      else entry->serverJar = plan.jar;
      if (auto saved = save_instances(*list); !saved) return fail(saved.error());
    }
  }
  return plan;
}

Result<std::map<std::string, RemoteRun, std::less<>>> ssh_list_sessions(
    std::string_view host_id, const std::vector<std::pair<std::string, std::string>>& servers) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto out = ssh_run(**conn, sessions_script());
  if (!out) return fail(out.error());
  return parse_found_servers(out->out, servers);
}

std::optional<std::string> remote_session_name(App& app, std::string_view id) {
  return app.remote().running.with([&](auto& table) -> std::optional<std::string> {
    auto it = table.find(id);
    if (it == table.end() || it->second.session.empty()) return std::nullopt;
    return it->second.session;
  });
}

Result<> ssh_send_console(std::string_view host_id, std::string_view server_id,
                          const std::optional<std::string>& session, std::string_view line) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto mux = ssh_detect_multiplexer(**conn);
  if (!mux) return fail(mux.error());
  std::string target = session ? *session : session_name(server_id);
  auto exists = session_exists(**conn, *mux, target);
  if (!exists) return fail(exists.error());
  if (!*exists) return fail(std::string(kRemoteNotRunning));
  auto typed = ssh_run(**conn, session_send_command(*mux, target, line));
  if (!typed) return fail(typed.error());
  if (auto checked = check_ssh_output(std::move(*typed)); !checked) return fail(checked.error());
  return {};
}

void list_ssh_server_sessions(App& app, const ServerInstance& server) {
  auto found = ssh_list_sessions(server.remoteHost, {{server.id, server.path}});
  if (found && !found->empty())
    app.remote().running.with([&](auto& table) {
      for (auto& [id, run] : *found) table[id] = run;
    });
  app.remote().wake();
}

Result<> start_over_ssh(App& app, const ServerInstance& server, bool from_window) {
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  auto command = launch_command_of(app, **conn, server, from_window);
  if (!command) return fail(command.error());
  auto recorded = app.remote().running.with([&](auto& table) -> std::optional<RemoteRun> {
    auto it = table.find(server.id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
  if (recorded) return fail(already_running_text(*recorded));
  if (auto listed = ssh_list_sessions(server.remoteHost, {{server.id, server.path}}); listed) {
    if (auto it = listed->find(server.id); it != listed->end()) return fail(already_running_text(it->second));
  }
  auto mux = ssh_detect_multiplexer(**conn);
  if (!mux) return fail(mux.error());
  std::string name = session_name(server.id);
  auto exists = session_exists(**conn, *mux, name);
  if (!exists) return fail(exists.error());
  if (*exists) return fail("이 서버는 이미 실행 중이에요.");
  static_cast<void>(ssh_run(**conn, "rm -f " + shell_quote(remote_log_path(server.id))));
  auto start_session = [&]() -> Result<std::string> {
    auto started = ssh_run(**conn, session_start_command(*mux, name, server.path,
                                                         bash_login_command(server.id, server.path, *command)));
    if (!started) return std::unexpected(started.error());
    return check_ssh_output(std::move(*started));
  };
  auto checked = start_session();
  // tmux's server quits once its last session ends; a start that meets it
  // quitting (a restart does) is made again by a fresh server
  if (!checked && *mux == Multiplexer::Tmux && checked.error().find("server exited unexpectedly") != std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    checked = start_session();
  }
  if (!checked) return fail(checked.error());
  app.remote().starting.with([&](auto& table) { table[server.id] = RemoteClock::now(); });
  app.remote().running.with([&](auto& table) { table[server.id] = RemoteRun{name, 0, true}; });
  app.remote().wake();
  if (auto alive = confirm_ssh_start(app, server); !alive) {
    forget_run(app, server.id);
    return alive;
  }
  append_audit_entry(app, server.id, "서버", "SSH로 시작", server.path);
  return {};
}

Result<> stop_over_ssh(App& app, const ServerInstance& server) {
  if (auto sent = ssh_send_console(server.remoteHost, server.id, remote_session_name(app, server.id), "stop"); !sent)
    return sent;
  append_audit_entry(app, server.id, "서버", "SSH로 정지", "콘솔에 stop을 보냈어요.");
  return {};
}

Result<> force_stop_over_ssh(App& app, const ServerInstance& server) {
  auto run = app.remote().running.with([&](auto& table) -> std::optional<RemoteRun> {
    auto it = table.find(server.id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  });
  std::string name = run && !run->session.empty() ? run->session : session_name(server.id);
  uint32_t pid = run ? run->pid : 0;
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  bool closed = false;
  if (auto mux = ssh_detect_multiplexer(**conn)) {
    auto exists = session_exists(**conn, *mux, name);
    if (exists && *exists) {
      auto killed = ssh_run(**conn, session_kill_command(*mux, name));
      if (!killed) return fail(killed.error());
      if (auto checked = check_ssh_output(std::move(*killed)); !checked) return fail(checked.error());
      closed = true;
    }
  }
  bool signalled = pid > 1;
  if (signalled) static_cast<void>(ssh_run(**conn, "kill -9 " + std::to_string(pid)));
  if (!closed && !signalled) return fail("끊을 것을 찾지 못했어요. 이미 꺼진 것 같아요.");
  forget_run(app, server.id);
  append_audit_entry(app, server.id, "서버", "작업 끝내기 (SSH)", "정지 명령 없이 세션을 닫고 프로세스를 끊었어요.");
  return {};
}

Result<> ensure_ssh_server_stopped(App& app, const ServerInstance& server) {
  bool recorded = app.remote().running.with([&](auto& table) { return table.contains(server.id); });
  if (recorded) return fail(std::string(kStopRemoteFirst));
  auto listed = ssh_list_sessions(server.remoteHost, {{server.id, server.path}});
  if (listed && listed->contains(server.id)) return fail(std::string(kStopRemoteFirst));
  return {};
}

}  // namespace ov
