#include "ssh/host_commands.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "ssh/client_session.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_look.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sftp.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

constexpr std::string_view kNoHostKeyShown = "SSH 서버가 호스트 키를 주지 않았어요.";
constexpr std::string_view kCannotMakeRoot =
    "SSH 서버에 drovank 폴더를 만들 수 없어요. 서버 폴더 위치를 직접 골라주세요.";
constexpr std::string_view kMakeRootCommand = "mkdir -p \"$HOME/drovank\" && printf %s \"$HOME/drovank\"";

}  // namespace

Result<HostKey> probe_ssh_host(std::string address_given, uint16_t port) {
  std::string address = trim(address_given);
  std::string where = address + ":" + std::to_string(port);
  auto session = ClientSession::create(address, port);
  if (!session) return fail(where + "에 붙지 못했어요: " + session.error());
  SshClientHandler handler{};  // no expectation: any plain key
  auto connected = session->connect(handler, kSshConnectLimit);
  if (connected.outcome == ClientSession::Connect::TimedOut)
    return fail(where + "에 붙지 못했어요(시간 초과). 주소와 포트를 확인해주세요.");
  if (connected.outcome == ClientSession::Connect::Failed) return fail(where + "에 붙지 못했어요: " + connected.error);
  std::optional<SeenHostKey> seen;
  {
    std::lock_guard held(handler.seen->lock);
    seen = handler.seen->key;
  }
  session->disconnect();
  if (!seen) return fail(std::string(kNoHostKeyShown));
  auto hosts = load_ssh_hosts();
  if (!hosts) return fail(hosts.error());
  HostKey key;
  key.algorithm = seen->algorithm;
  key.fingerprint = seen->fingerprint;
  key.changed = std::any_of(hosts->begin(), hosts->end(), [&](const SshHost& host) {
    return host.address == address && host.port == port && !host.fingerprint.empty() &&
           host.fingerprint != seen->fingerprint;
  });
  return key;
}

Result<std::string> make_remote_root_folder(std::string_view host_id) {
  auto host = get_ssh_host(host_id);
  if (!host) return fail(host.error());
  std::string root = trim(host->root);
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (!root.empty()) return root;
  auto connection = ssh_connect(host_id);
  if (!connection) return fail(connection.error());
  auto made = ssh_run(**connection, kMakeRootCommand);
  if (!made) return fail(made.error());
  std::string path = trim(made->out);
  if (path.empty() || path.front() != '/') return fail(std::string(kCannotMakeRoot));
  host->root = path;
  if (auto saved = save_ssh_host(*host, std::nullopt); !saved) return fail(saved.error());
  return path;
}

Result<std::string> ensure_ssh_root(std::string host_id) { return make_remote_root_folder(host_id); }

Result<BoxInfo> test_ssh_host(std::string id) {
  auto connection = ssh_connect(id);
  if (!connection) return fail(connection.error());
  SshConnection& conn = **connection;
  BoxInfo box;
  auto os = ssh_run(conn, kHostOsCommand);
  if (!os) return fail(os.error());
  box.os = trim(os->out);
  auto java = ssh_run(conn, host_java_command());
  if (!java) return fail(java.error());
  box.java = java_summary(java->out);
  auto tools = ssh_run(conn, kHostMultiplexerCommand);
  if (!tools) return fail(tools.error());
  box.screen = tools->out.find("screen") != std::string::npos;
  box.tmux = tools->out.find("tmux") != std::string::npos;
  auto needed = ssh_run(conn, host_tools_command());
  if (!needed) return fail(needed.error());
  box.missingTools = missing_tools(needed->out);
  auto processes = ssh_run(conn, kHostJavaProcessesCommand);
  if (!processes) return fail(processes.error());
  for (const std::string& line : split_lines(processes->out)) {
    auto process = parse_process_line(line);
    if (!process || !is_server_command(process->command)) continue;
    auto folder = ssh_run(conn, process_folder_command(process->pid));
    if (!folder) return fail(folder.error());
    std::string path = trim(folder->out);
    if (!path.empty() && std::any_of(box.servers.begin(), box.servers.end(),
                                     [&](const FoundServer& s) { return s.folder == path; }))
      continue;
    box.servers.push_back({process->pid, process->user, path, process->command});
  }
  // every file command needs it; the test says so instead of leaving it to the first one
  if (auto sftp = ssh_session(conn); !sftp) box.sftpError = sftp.error();
  return box;
}

}  // namespace ov
