#include "ssh/sessions.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/guarded.hpp"
#include "core/input_checks.hpp"
#include "core/messages.hpp"
#include "core/random_token.hpp"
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

using namespace std::chrono_literals;

// Between two looks of a start at its server: often while a Java would be
// coming, then seldom.
constexpr auto kStartLookFirst = 250ms;
constexpr auto kStartLookLater = 1s;
constexpr auto kStartLookOftenFor = 3s;
// How long after a stop its session is watched for a start file that stays
// on once its Java has ended.
constexpr auto kStopWatchLimit = 180s;

constexpr std::string_view kAlreadyStarted = "이 서버는 이미 실행 중이에요.";
constexpr std::string_view kLoginRanNoServer =
    "SSH 서버에 로그인할 때 실행되는 스크립트(.bash_profile 같은)가 서버 명령 대신 다른 셸을 열거나 입력을 기다려서 "
    "서버가 켜지지 않았어요.";
constexpr std::string_view kNoHome = "SSH 서버에서 이 계정의 홈 폴더를 알 수 없어서 서버를 켜지 않았어요.";

std::string already_running_text(const RemoteRun& run) {
  if (!run.session.empty()) return "이 서버는 이미 돌고 있어요(" + run.session + " 세션).";
  return "이 서버는 이미 돌고 있어요(pid " + std::to_string(run.pid) +
         "). 앱이 띄운 것이 아니라 콘솔을 붙일 수 없어요 — 우분투에서 끄고 다시 눌러주세요.";
}

// Ends the Java a listing named by its number, only while the process of
// that number still is a Java or a Pumpkin working in the server's folder:
// one that ended since may have left its number to any other program.
// Prints "ended" when it sent the signal.
std::string end_listed_java_script(uint32_t pid, const std::string& folder) {
  std::string p = std::to_string(pid);
  return "e=$(readlink /proc/" + p + "/exe 2>/dev/null && echo .) || exit 0\n" +
         "e=${e%.}; e=${e%?}; case ${e##*/} in java | 'java (deleted)' | [Pp]umpkin*) ;; *) exit 0 ;; esac\n" +
         "[ /proc/" + p + "/cwd -ef " + shell_quote(folder) + " ] || exit 0\n" + "kill -9 " + p +
         " 2>/dev/null && echo ended\n";
}

std::string outside_any_session_text(uint32_t pid) {
  return "이 서버는 세션 밖에서 돌고 있어서(pid " + std::to_string(pid) + ") 콘솔 명령을 보낼 수 없어요.";
}

std::string no_java_in_time_text(std::chrono::milliseconds limit) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "SSH 서버에서 " + std::to_string(secs) + "초가 지나도 이 서버 폴더의 Java가 실행되지 않아서 세션을 닫았어요.";
}

// One power action of a server at a time in this app: a second start waits
// for the first to end (and then finds its Java), and the watch after a stop
// never ends a session a start has just made.
std::mutex& power_lock(std::string_view id) {
  static auto* locks = new KeyedLocks<std::string>;
  return locks->of(std::string(id));
}

// How many sessions the starts of each server made in this app: the watch
// after a stop leaves alone a session that a later start made.
Guarded<std::map<std::string, uint64_t, std::less<>>>& session_starts() {
  static auto* starts = new Guarded<std::map<std::string, uint64_t, std::less<>>>;
  return *starts;
}

uint64_t sessions_started(std::string_view id) {
  return session_starts().with([&](auto& starts) {
    auto it = starts.find(id);
    return it == starts.end() ? uint64_t{0} : it->second;
  });
}

// Exit status 0 of the session test; errors of the run are the caller's.
Result<bool> session_exists(SshConnection& conn, Multiplexer mux, const std::string& name) {
  auto out = ssh_run(conn, session_exists_command(mux, name));
  if (!out) return fail(out.error());
  return out->status == 0;
}

Result<> end_session(SshConnection& conn, Multiplexer mux, const std::string& name) {
  auto killed = ssh_run(conn, session_kill_command(mux, name));
  if (!killed) return fail(killed.error());
  if (auto checked = check_ssh_output(std::move(*killed)); !checked) return fail(checked.error());
  return {};
}

using ServerFolders = std::vector<std::pair<std::string, std::string>>;

// The host's listing, then each server's folder as the host resolves it,
// a line each after "@real" (empty where it cannot be entered): a link on
// the way (the folder, or a home that is a link) leads elsewhere, and the
// server's processes work there.
std::string listing_with_real_folders(const ServerFolders& servers) {
  std::string script = std::string(sessions_script()) + "echo @real\n";
  for (const auto& [id, folder] : servers)
    script += "(CDPATH= cd -- " + shell_path(folder) + " 2>/dev/null && pwd -P) || echo\n";
  return script;
}

// `servers`, and (id, real folder) after each whose folder the listing
// resolved elsewhere; `remember` keeps those for the watcher's listings.
ServerFolders with_real_folders_listed(std::string_view output, const ServerFolders& servers, RemoteState* remember) {
  std::vector<std::string> real;
  size_t at = output.rfind("\n@real\n");
  if (at != std::string_view::npos) {
    std::vector<std::string> lines = split_lines(output.substr(at + 7));
    lines.resize(std::min(lines.size(), servers.size()));
    real = std::move(lines);
  }
  ServerFolders both;
  for (size_t i = 0; i < servers.size(); ++i) {
    const auto& [id, folder] = servers[i];
    both.push_back(servers[i]);
    bool elsewhere = i < real.size() && real[i].starts_with('/') && real[i] != host_folder(folder);
    if (elsewhere) both.emplace_back(id, real[i]);
    if (remember)
      remember->real_folders.with([&](auto& known) {
        if (elsewhere) known[id] = real[i];
        else known.erase(id);
      });
  }
  return both;
}

// One listing of the given servers on a connection.
Result<std::map<std::string, RemoteRun, std::less<>>> list_servers(SshConnection& conn, const ServerFolders& servers,
                                                                    RemoteState* remember) {
  auto out = ssh_run(conn, listing_with_real_folders(servers));
  if (!out) return fail(out.error());
  return parse_found_servers(out->out, with_real_folders_listed(out->out, servers, remember));
}

// What the host runs of one server, in one listing: its Java (or Pumpkin)
// as the watcher finds it, by the folder it works in, and whether the
// session the app names for it lives.
struct ServerLook {
  std::optional<RemoteRun> run;
  bool own_session = false;
};

Result<ServerLook> look_at_server(SshConnection& conn, Multiplexer mux, const ServerInstance& server,
                                  RemoteState* remember) {
  ServerFolders servers{{server.id, server.path}};
  std::string script = listing_with_real_folders(servers) + "echo @own\n" +
                       session_exists_command(mux, session_name(server.id)) + " && echo yes\n";
  auto out = ssh_run(conn, script);
  if (!out) return fail(out.error());
  std::string_view text = out->out;
  size_t own = text.rfind("\n@own\n");
  ServerLook look;
  auto found = parse_found_servers(text, with_real_folders_listed(text.substr(0, own), servers, remember));
  if (auto it = found.find(server.id); it != found.end()) look.run = it->second;
  look.own_session = own != std::string_view::npos && trim(text.substr(own + 6)) == "yes";
  return look;
}

// The host of a server, and what it runs of it.
struct ServerOnHost {
  std::shared_ptr<SshConnection> conn;
  Multiplexer mux = Multiplexer::Tmux;
  ServerLook look;
};

Result<ServerOnHost> find_on_host(const ServerInstance& server, RemoteState* remember = nullptr) {
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  auto mux = ssh_detect_multiplexer(**conn);
  if (!mux) return fail(mux.error());
  auto look = look_at_server(**conn, *mux, server, remember);
  if (!look) return fail(look.error());
  return ServerOnHost{std::move(*conn), *mux, std::move(*look)};
}

// Types one line where the server's Java runs: never into a session that
// holds a shell, which would run it as a command of the host.
Result<> type_into_server(const ServerOnHost& at, std::string_view line) {
  if (!at.look.run) return fail(std::string(kRemoteNotRunning));
  if (at.look.run->session.empty()) return fail(outside_any_session_text(at.look.run->pid));
  auto typed = ssh_run(*at.conn, session_send_command(at.mux, at.look.run->session, line));
  if (!typed) return fail(typed.error());
  if (auto checked = check_ssh_output(std::move(*typed)); !checked) return fail(checked.error());
  return {};
}

// The log a start's session copies its standard error into, made afresh
// holding `pending` alone; `own_folder` when it lies in a folder of the
// start's own (the home could not hold it), which goes once the start is
// judged: the wrapper's copy writes on into the unlinked file meanwhile.
struct StartLog {
  std::string path;
  bool own_folder = false;
};

Result<StartLog> prepare_remote_log(SshConnection& conn, const ServerInstance& server, const std::string& pending) {
  auto out = ssh_run(conn, remote_log_prepare_script(server.id, pending));
  if (!out) return fail(out.error());
  std::string_view text = out->out;
  if (text.starts_with("@log /")) return StartLog{std::string(text.substr(5)), false};
  if (text.starts_with("@own /")) return StartLog{std::string(text.substr(5)), true};
  std::string first(text.substr(0, text.find('\n')));
  if (first == "@nohome") return fail(std::string(kNoHome));
  if (first.starts_with("@notours "))
    return fail("SSH 서버의 " + first.substr(9) +
                "이(가) 이 계정의 폴더가 아니라서(링크이거나 다른 계정의 것) 서버를 켜지 않았어요.");
  if (first.starts_with("@cannot ")) {
    std::string said = trim(text.substr(first.size()));
    std::string reason = says_disk_full(said) ? std::string(msg::kHostDiskFull) : said;
    return fail("SSH 서버의 " + first.substr(8) + " 폴더에 서버 출력 파일을 만들 수 없어서 서버를 켜지 않았어요: " + reason);
  }
  auto checked = check_ssh_output(std::move(*out));
  if (!checked) return fail(checked.error());
  return fail("SSH 서버에서 서버 출력 파일을 만들지 못했어요.");
}

void remove_own_log_folder(SshConnection& conn, const StartLog& log) {
  if (!log.own_folder) return;
  std::string folder(split_last_slash(log.path).first);
  static_cast<void>(ssh_run(conn, "rm -f -- " + shell_quote(log.path) + " && rmdir -- " + shell_quote(folder)));
}

// Why a start's server is not running, from the last lines of its log.
std::string start_failure_text(SshConnection& conn, const ServerInstance& server, const std::string& log,
                               const std::string& pending) {
  auto tail = ssh_run(conn, "tail -n 6 " + shell_quote(log) + " 2>/dev/null");
  std::string report = tail ? trim(tail->out) : std::string();
  // the wrapper empties it first thing: the login never came to the command
  if (report == pending) return std::string(kLoginRanNoServer);
  if (report.empty()) return "서버가 켜지자마자 꺼졌어요. 로그 칸의 latest.log를 확인해주세요.";
  // the wrapper's own sentences stand alone
  for (std::string own : {cannot_enter_server_folder_text(server.path), std::string(kStartFileChangedOnHost),
                          std::string(kHostHasNoBash)})
    if (report == own) return own;
  return "서버가 켜지자마자 꺼졌어요: " + report;
}

// How a start's watch for its server ended.
struct StartEnd {
  std::string error;     // empty: the server's Java runs
  bool judged = false;   // the host said it (not a lost link): the session goes
};

// The start answers once the host runs a Java in the server's folder, as
// the watcher finds it, still there the survival wait after it was first
// seen (a start command may wait before its Java comes); it fails when the
// session ends without one, when the Java ends within that wait, or when
// none comes within the start's limit.
StartEnd watch_start(App& app, SshConnection& conn, Multiplexer mux, const ServerInstance& server,
                     const std::string& log, const std::string& pending, RemoteClock::time_point began) {
  const RemoteTimings& timings = app.remote().timings;
  const auto limit = std::max(timings.start_limit, timings.survival_wait);
  std::optional<RemoteClock::time_point> seen;
  for (;;) {
    auto look = look_at_server(conn, mux, server, &app.remote());
    if (!look) return {look.error(), false};
    auto now = RemoteClock::now();
    auto elapsed = now - began;
    if (look->run && !seen) seen = now;
    bool survived = seen && now - *seen >= timings.survival_wait;
    if (look->run) {
      if (survived) return {};
    } else if (!look->own_session || survived) {
      return {start_failure_text(conn, server, log, pending), true};
    } else if (!seen && elapsed >= limit) {
      std::string why = start_failure_text(conn, server, log, pending);
      return {why == kLoginRanNoServer ? why : no_java_in_time_text(limit), true};
    }
    RemoteClock::duration pause;
    if (seen) pause = std::max<RemoteClock::duration>(timings.survival_wait - (now - *seen), 0ms);
    else pause = std::min<RemoteClock::duration>(elapsed < kStartLookOftenFor ? kStartLookFirst : kStartLookLater,
                                                  limit - elapsed);
    std::this_thread::sleep_for(pause);
  }
}

// tmux keeps its sockets in ${TMUX_TMPDIR:-/tmp}: that folder, when it
// cannot be written.
std::optional<std::string> unwritable_tmux_folder(SshConnection& conn) {
  auto out = ssh_run(conn, "d=${TMUX_TMPDIR:-/tmp}; [ -w \"$d\" ] || printf '%s' \"$d\"");
  if (!out || out->out.empty()) return std::nullopt;
  return out->out;
}

// After a stop: once the server's Java (`stopped`) has ended, the app's own
// session of it goes too (a start file that waits or loops after its Java).
// A run started again meanwhile is left alone with its session, also once
// its own Java ends (a loop that starts it again after a crash).
void end_session_after_stop(App& app, const ServerInstance& server, uint32_t stopped) {
  uint64_t starts = sessions_started(server.id);
  app.remote().spawn([&app, server, stopped, starts] {
    RemoteState& state = app.remote();
    auto began = RemoteClock::now();
    while (state.rest(state.timings.restart_poll) && RemoteClock::now() - began < kStopWatchLimit) {
      std::lock_guard held(power_lock(server.id));
      if (sessions_started(server.id) != starts) return;
      auto at = find_on_host(server, &state);
      if (!at) continue;
      if (at->look.run && at->look.run->pid != stopped) return;
      if (at->look.run) continue;
      if (at->look.own_session) static_cast<void>(end_session(*at->conn, at->mux, session_name(server.id)));
      return;
    }
  });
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
    std::string_view host_id, const std::vector<std::pair<std::string, std::string>>& servers, RemoteState* remember) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  return list_servers(**conn, servers, remember);
}

std::optional<std::string> remote_session_name(App& app, std::string_view id) {
  return app.remote().running.with([&](auto& table) -> std::optional<std::string> {
    auto it = table.find(id);
    if (it == table.end() || it->second.session.empty()) return std::nullopt;
    return it->second.session;
  });
}

Result<> ssh_send_console(const ServerInstance& server, std::string_view line) {
  auto at = find_on_host(server);
  if (!at) return fail(at.error());
  return type_into_server(*at, line);
}

void list_ssh_server_sessions(App& app, const ServerInstance& server) {
  auto found = ssh_list_sessions(server.remoteHost, {{server.id, server.path}}, &app.remote());
  if (found && !found->empty())
    app.remote().running.with([&](auto& table) {
      for (auto& [id, run] : *found) table[id] = run;
    });
  app.remote().wake();
}

Result<> start_over_ssh(App& app, const ServerInstance& server, bool from_window) {
  std::lock_guard one_at_a_time(power_lock(server.id));
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  auto command = launch_command_of(app, **conn, server, from_window);
  if (!command) return fail(command.error());
  auto mux = ssh_detect_multiplexer(**conn);
  if (!mux) return fail(mux.error());
  std::string name = session_name(server.id);
  // the host says what runs; the list's memory of the last start (held a
  // while after it) only where the host cannot be asked
  if (auto look = look_at_server(**conn, *mux, server, &app.remote())) {
    if (look->run) return fail(already_running_text(*look->run));
    // the app's own session that holds no Java of the server (a login that
    // kept it, a start file waiting after its Java) never blocks a start
    if (look->own_session)
      if (auto ended = end_session(**conn, *mux, name); !ended) return ended;
  } else {
    auto recorded = app.remote().running.with([&](auto& table) -> std::optional<RemoteRun> {
      auto it = table.find(server.id);
      if (it == table.end()) return std::nullopt;
      return it->second;
    });
    if (recorded) return fail(already_running_text(*recorded));
    // a host whose listing fails is still started, unless the session is there
    auto exists = session_exists(**conn, *mux, name);
    if (!exists) return fail(exists.error());
    if (*exists) return fail(std::string(kAlreadyStarted));
  }
  const std::string pending = "ovk-pending-" + random_token(8);
  auto log = prepare_remote_log(**conn, server, pending);
  if (!log) return fail(log.error());
  auto start_session = [&]() -> Result<std::string> {
    auto started =
        ssh_run(**conn, session_start_command(*mux, name, server.path, bash_login_command(log->path, server.path, *command)));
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
  if (!checked) {
    remove_own_log_folder(**conn, *log);
    if (*mux == Multiplexer::Tmux)
      if (auto folder = unwritable_tmux_folder(**conn))
        return fail("SSH 서버의 " + *folder + " 폴더에 쓸 수 없어서 tmux가 세션을 만들지 못했어요.");
    return fail(checked.error());
  }
  auto began = RemoteClock::now();
  session_starts().with([&](auto& starts) { ++starts[server.id]; });
  app.remote().starting.with([&](auto& table) { table[server.id] = began; });
  app.remote().running.with([&](auto& table) { table[server.id] = RemoteRun{name, 0, true}; });
  app.remote().wake();
  StartEnd end = watch_start(app, **conn, *mux, server, log->path, pending, began);
  if (!end.error.empty()) {
    // what the host said ends the session this start made; a link lost
    // meanwhile says nothing of it, and the watcher finds it if it runs
    if (end.judged) {
      static_cast<void>(end_session(**conn, *mux, name));
      remove_own_log_folder(**conn, *log);
      app.remote().wake();
    }
    forget_run(app, server.id);
    return fail(std::move(end.error));
  }
  remove_own_log_folder(**conn, *log);
  append_audit_entry(app, server.id, "서버", "SSH로 시작", server.path);
  return {};
}

Result<> stop_over_ssh(App& app, const ServerInstance& server) {
  std::lock_guard one_at_a_time(power_lock(server.id));
  auto at = find_on_host(server, &app.remote());
  if (!at) return fail(at.error());
  if (at->look.run) {
    if (auto typed = type_into_server(*at, "stop"); !typed) return typed;
    // a stopping server is no fresh start: the list follows the host from now on
    app.remote().starting.with([&](auto& table) { table.erase(server.id); });
    append_audit_entry(app, server.id, "서버", "SSH로 정지", "콘솔에 stop을 보냈어요.");
    if (at->look.run->own) end_session_after_stop(app, server, at->look.run->pid);
    return {};
  }
  // the app's own session with no Java of the server in it: ended, so that
  // nothing of the server is left there
  if (!at->look.own_session) return fail(std::string(kRemoteNotRunning));
  if (auto ended = end_session(*at->conn, at->mux, session_name(server.id)); !ended) return ended;
  forget_run(app, server.id);
  app.remote().wake();
  append_audit_entry(app, server.id, "서버", "SSH로 정지", "서버 없이 남아 있던 세션을 닫았어요.");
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
  // the Java first, while it has its number: closing its session ends it
  // too, and its number would be free before the signal went
  bool signalled = false;
  if (pid > 1) {
    auto ended = ssh_run(**conn, end_listed_java_script(pid, server.path));
    if (!ended) return fail(ended.error());
    signalled = trim(ended->out) == "ended";
  }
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
  if (!closed && !signalled) return fail("끊을 것을 찾지 못했어요. 이미 꺼진 것 같아요.");
  forget_run(app, server.id);
  append_audit_entry(app, server.id, "서버", "작업 끝내기 (SSH)", "정지 명령 없이 세션을 닫고 프로세스를 끊었어요.");
  return {};
}

Result<> ensure_ssh_server_stopped(App& app, const ServerInstance& server) {
  bool recorded = app.remote().running.with([&](auto& table) { return table.contains(server.id); });
  if (recorded) return fail(std::string(kStopRemoteFirst));
  auto listed = ssh_list_sessions(server.remoteHost, {{server.id, server.path}}, &app.remote());
  if (listed && listed->contains(server.id)) return fail(std::string(kStopRemoteFirst));
  return {};
}

}  // namespace ov
