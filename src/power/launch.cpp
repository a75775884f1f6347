#include "power/launch.hpp"

#include <filesystem>
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "addons/pending_queue.hpp"
#include "base/korean.hpp"
#include "base/text.hpp"
#include "console/console_log.hpp"
#include "console/java_processes.hpp"
#include "console/output_reader.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/input_checks.hpp"
#include "core/web_events.hpp"
#include "core/workers.hpp"
#include "java/java_select.hpp"
#include "json/writer.hpp"
#include "live/companion_files.hpp"
#include "platform/process_handle.hpp"
#include "power/exit_watcher.hpp"
#include "power/process_table.hpp"
#include "servers/arg_file_gate.hpp"
#include "servers/instance_store.hpp"
#include "servers/launch_settings.hpp"
#include "servers/launch_target.hpp"
#include "servers/operation_lock.hpp"
#include "servers/port.hpp"
#include "servers/precheck.hpp"
#include "servers/start_scripts.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kNoArgsFile =
    "이 설치형 서버의 인자 파일(libraries/…/win_args.txt)을 찾을 수 없어요. 서버 폴더가 이동됐거나 설치가 덜 끝난 것 같아요.";
constexpr std::string_view kUserJvmArgs = "user_jvm_args.txt";
constexpr std::string_view kOutputFlags[] = {"-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8"};
constexpr std::string_view kLocaleFlags[] = {"-Dterminal.ansi=true", "-Duser.language=en", "-Duser.country=US"};

bool exists_as_file(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool is_set(std::string_view field) { return !trim(field).empty(); }

// Two starts of one server never overlap: the id is held from the first
// check until its process is in the table.
class StartGuard {
 public:
  explicit StartGuard(std::string id) : id_(std::move(id)) {
    held_ = starting().with([&](auto& ids) { return ids.insert(id_).second; });
  }
  ~StartGuard() {
    if (held_) starting().with([&](auto& ids) { ids.erase(id_); });
  }
  bool held() const { return held_; }

 private:
  static Guarded<std::set<std::string>>& starting() {
    static Guarded<std::set<std::string>> ids;
    return ids;
  }
  std::string id_;
  bool held_ = false;
};

Result<std::string> choose_java(EventHub& events, const ServerInstance& server) {
  return run_on_network_worker(
      [&] { return select_server_java(events, server.javaPath, server.core, server.version); });
}

}  // namespace

std::string status_payload(std::string_view id, std::string_view status) {
  std::string payload = "{\"serverId\":";
  json::append_quoted(payload, id);
  payload += ",\"status\":";
  json::append_quoted(payload, status);
  return payload + "}";
}

void announce_server_status(App& app, std::string_view id, std::string_view status) {
  push_web_event(app, kEventServerStatus, json::Value{{"serverId", std::string(id)}, {"status", std::string(status)}});
  app.events().emit(kEventServerStatus, status_payload(id, status));
}

Result<std::vector<std::string>> launch_command(EventHub& events, const ServerInstance& server,
                                                const std::optional<VerifiedStartFile>& start_file,
                                                const ArgFileGate& arg_file_gate) {
  fs::path folder = server.path;
  std::vector<std::string> argv;
  auto add = [&](auto&&... parts) { (argv.emplace_back(parts), ...); };

  if (is_set(server.startScript)) {
    auto name = check_start_script(server.startScript, false);
    if (!name) return fail(name.error());
    // start_local_server hands over the checked file; without it nothing runs
    if (!exists_as_file(folder / *name) || !start_file || start_file->name != *name)
      return fail("시작 파일 " + *name + "을(를) 서버 폴더에서 찾을 수 없어요.");
    // bash runs the checked bytes; "./name" keeps $0 what the file expects
    add("bash", "-c", start_file->bytes, "./" + *name);
    return argv;
  }

  if (is_set(server.customCommand) && server.core != "Pumpkin") {
    auto command = check_start_command(trim(server.customCommand));
    if (!command) return fail(command.error());
    if (command->program != "java")
      if (auto checked = check_java_path(fs::path(command->program)); !checked) return fail(checked.error());
    add(command->program);
    bool own_encoding = false;
    for (const std::string& arg : command->args) own_encoding |= arg.starts_with("-Dstdout.encoding");
    if (!own_encoding)
      for (auto flag : kOutputFlags) add(flag);
    for (auto flag : kLocaleFlags) add(flag);
    for (const std::string& arg : command->args) add(arg);
    return argv;
  }

  if (server.core == "Pumpkin") {
    auto program = find_pumpkin_exe(server.serverJar, folder);
    if (!program)
      return fail("Pumpkin 실행 파일을 찾을 수 없어요. 서버를 다시 생성하거나 파일을 서버 폴더에 넣어주세요.");
    add(path_text(*program));
    return argv;
  }

  bool script = server.launchMode == "script";
  // found once: it reads only run.sh, run.bat and libraries, not the file written below
  auto args_file = script ? find_forge_args(folder) : launch_args_file(server);
  if (script || args_file) {
    // Java reads both files' options as if they were on the command line:
    // what a file edit put there is refused before anything is written
    if (auto checked = check_java_arg_file(kUserJvmArgs, read_arg_file(folder, kUserJvmArgs).value_or(""));
        !checked)
      return fail(checked.error());
    if (auto written = write_user_jvm_args(folder / kUserJvmArgs, server.maxMemoryMib, server.minMemoryMib,
                                           server.jvmArgs, server.jvmArgs);
        !written)
      return fail(written.error());
    if (!args_file) return fail(std::string(kNoArgsFile));
    auto arg_file = read_arg_file(folder, *args_file);
    if (!arg_file) return fail(std::string(kNoArgsFile));
    if (auto checked = arg_file_gate ? arg_file_gate(*args_file, *arg_file) : check_java_arg_file(*args_file, *arg_file);
        !checked)
      return fail(checked.error());
    auto java = choose_java(events, server);
    if (!java) return fail(java.error());
    add(*java);
    for (auto flag : kOutputFlags) add(flag);
    for (auto flag : kLocaleFlags) add(flag);
    add("@" + std::string(kUserJvmArgs), "@" + *args_file, "nogui");
    return argv;
  }

  std::string jar;
  if (server.serverJar && is_set(*server.serverJar)) {
    jar = *server.serverJar;
  } else if (auto found = find_server_jar(folder)) {
    jar = path_text(*found);
  } else {
    return fail("실행할 .jar 파일을 찾을 수 없어요. 서버 폴더에 jar 파일을 넣은 뒤 다시 시도해주세요.");
  }
  // a relative jar is found where the server runs: in its folder
  if (!exists_as_file(folder / jar)) return fail("등록된 서버 jar 파일을 찾을 수 없어요.");
  auto java = choose_java(events, server);
  if (!java) return fail(java.error());
  auto jvm_args = check_jvm_args(server.jvmArgs);
  if (!jvm_args) return fail(jvm_args.error());
  add(*java, "-Xms" + std::to_string(effective_min_memory(server.minMemoryMib, server.maxMemoryMib)) + "M",
      "-Xmx" + std::to_string(server.maxMemoryMib) + "M");
  for (auto flag : kOutputFlags) add(flag);
  for (auto flag : kLocaleFlags) add(flag);
  if (!is_set(server.jvmArgs)) add("-XX:+UseG1GC");
  for (const std::string& arg : *jvm_args) add(arg);
  add("-jar", jar);
  if (server.core != "BungeeCord" && server.core != "Velocity") add("nogui");
  return argv;
}

Result<> start_local_server(App& app, const std::string& id, std::optional<VerifiedStartFile> start_file,
                            bool from_window) {
  StartGuard guard(id);
  if (!guard.held()) return fail(std::string(kAlreadyRunning));
  if (app.processes().with([&](auto& table) { return table.contains(id); })) return fail(std::string(kAlreadyRunning));
  // a backup, restore or settings save of this server finishes first
  auto operation = OperationLock::take(id);
  if (!operation) return fail(operation.error());
  app.crashes().with([&](auto& table) { table.erase(id); });
  app.console_log().clear(id);

  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (!at->server) return fail(std::string(kInstanceNotFound));
  const ServerInstance& server = *at->server;
  // its place decides before any file is touched
  if (auto here = require_local(*at, "서버 시작"); !here) return fail(here.error());

  // a copy the app no longer holds still runs in the folder, or another
  // server holds the world this one reaches through a link: a second one
  // would share its world (a server binds its port only seconds after it
  // starts, so the port alone does not tell)
  if (auto blocker = console::start_blocker_of(app, server)) {
    const JavaProcess& left = blocker->process;
    std::string pid = std::to_string(left.pid), detail = left.detail.value_or("");
    if (blocker->other_server)
      return fail("이 서버의 월드를 다른 서버가 쓰고 있어요: " + pid + "번 프로세스, " + left.label + " (" + detail +
                  "). 링크로 이어진 한 월드를 두 서버가 함께 쓸 수는 없어요. 그 서버를 먼저 정지한 다음 다시 "
                  "시작해주세요.");
    return fail("이 서버가 앱 밖에서 아직 돌고 있어요: " + pid + "번 프로세스, " + left.label + " (" + detail +
                "). 같은 폴더에서 하나 더 띄우면 두 프로세스가 한 월드를 함께 써요. 자바 프로세스 화면에서 그 프로세스를 "
                "끝내기로 끝낸 다음 다시 시작해주세요.");
  }

  uint16_t port = read_server_port(server);
  if (!port_is_free(port))
    return fail(settle_particles_after_numbers(
        "포트 " + std::to_string(port) +
        "을(를) 이미 다른 프로그램이나 서버가 사용 중이에요. server.properties의 server-port를 바꾸거나 해당 서버를 먼저 정지해주세요."));

  if (auto applied = addons::apply_queue_before_start(app, id, server.path, server.core); !applied)
    return fail(applied.error());

  // The Pumpkin add-on cannot read the zone itself; a failure leaves the start alone.
  if (live::companion_kind_for_core(server.core) == live::CompanionKind::Pumpkin &&
      live::find_companion_addon_file(server.path, live::CompanionKind::Pumpkin))
    if (auto written = live::write_timezone_file(server.path); !written)
      std::cerr << "[pumpkin] timezone.json: " << written.error() << std::endl;

  if (is_set(server.startScript) && (!start_file || start_file->name != trim(server.startScript))) {
    auto verified = verify_start_script(app, server, false);
    if (!verified) return fail(verified.error());
    start_file = std::move(*verified);
  }
  auto argv = launch_command(app.events(), server, start_file, [&](std::string_view name, std::string_view text) {
    return check_installer_arg_file(app, server, name, text, from_window);
  });
  if (!argv) return fail(argv.error());

  platform::SpawnRequest request;
  request.argv = std::move(*argv);
  request.cwd = server.path;
  auto child = platform::Child::spawn(request);
  if (!child) return fail("서버를 실행할 수 없어요: ", child.error());

  // The entry comes first, so a line printed at once (the start-done line, a
  // stop phrase, a crash sign) always finds it.
  int out = child->release_stdout(), err = child->release_stderr();
  uint32_t pid = static_cast<uint32_t>(child->pid());
  // read while the child is uncollected, so of it
  uint64_t start_time = platform::process_start_time(child->pid()).value_or(0);
  std::optional<platform::ProcessHandle> shell = is_set(server.startScript) ? child->handle() : std::nullopt;
  std::shared_ptr<OpenStreams> streams;
  app.processes().with([&](auto& table) {
    ManagedProcess process;
    process.server_id = id;
    process.child = std::move(*child);
    process.started_at = std::chrono::system_clock::now();
    process.pid = pid;
    process.port = port;
    process.start_time = start_time;
    streams = process.streams;
    table.insert_or_assign(id, std::move(process));
  });
  announce_server_status(app, id, "running");
  console::spawn_output_reader(app, id, out, "stdout", streams);
  console::spawn_output_reader(app, id, err, "stderr", streams);
  if (shell) spawn_script_watchdog(app, std::move(*shell));

  append_audit_entry(app, id, "서버", "서버 시작", "서버 프로세스를 시작했어요.");
  record_last_run(id);
  spawn_exit_watcher(app, id);
  return {};
}

Result<std::optional<VerifiedStartFile>> checked_start_file(App& app, const ServerInstance& server,
                                                            bool record_allowed) {
  if (!is_set(server.startScript)) return std::optional<VerifiedStartFile>{};
  auto verified = verify_start_script(app, server, record_allowed);
  if (!verified) return fail(verified.error());
  return std::optional<VerifiedStartFile>(std::move(*verified));
}

Result<> start_checked(App& app, const ServerInstance& server, bool record_allowed) {
  auto start_file = checked_start_file(app, server, record_allowed);
  if (!start_file) return fail(start_file.error());
  return start_local_server(app, server.id, std::move(*start_file), record_allowed);
}

void record_last_run(std::string_view id) {
  (void)change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    for (ServerInstance& server : list)
      if (server.id == id) server.lastRunAt = unix_time_secs();
    return {};
  });
}

}  // namespace ov
