/*
 * Answers three requests about one server, each starting from its id and returning an error at the
 * first step that fails. A command passes a chain of gates (local, found, acceptable text, RCON
 * on) before a connection is made. Status and ping choose their path by where the server lives.
 * The ping looks in the tables of running servers first, so a server absent from them is refused
 * without a connection.
 */
#include "console/rcon_and_ping.hpp"

#include <filesystem>

#include "console/ping.hpp"
#include "console/rcon.hpp"
#include "core/audit_log.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "servers/port.hpp"
#include "ssh/host_store.hpp"
#include "ssh/game_ports.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::console {
Result<std::string> send_rcon_command(App& app, std::string id, std::string command) {
  // the password would cross the network in the clear; remote consoles take commands instead
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (auto here = require_local(*at, "RCON 명령"); !here) return fail(here.error());
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto checked = check_rcon_command(command);
  if (!checked) return fail(checked.error());
  auto settings = read_rcon_settings(*server);
  if (!settings)
    return fail("이 서버는 RCON이 꺼져 있어요. server.properties에서 enable-rcon=true로 바꾸고 서버를 다시 시작해주세요.");
  auto answer = send_local_rcon(*settings, *checked);
  if (!answer) return fail(answer.error());
  // Reached only once an answer has come back, so a refused or failed command leaves no entry.
  append_audit_entry(app, id, "콘솔", "RCON 명령 전송", kHiddenCommandDetail);
  return answer;
}

Result<RconStatus> get_rcon_status(App&, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // A server elsewhere is not an error here: it gets the same status as a local one with RCON off,
  // and no configuration is read.
  if (!is_local_server(*server)) return rcon_status(std::nullopt);
  return rcon_status(read_rcon_settings(*server));
}

Result<PingSnapshot> get_server_ping(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_ssh_server(*server)) {
    bool known = app.remote().running.with([&](auto& table) { return table.contains(id); });
    if (!known) return fail("실행 중인 서버만 접속자 수를 확인할 수 있어요.");
    auto host = get_ssh_host(server->remoteHost);
    // This test must stay ahead of the general one below, which would otherwise pass the bare
    // not-found error on instead of this sentence.
    if (!host && host.error() == kSshHostNotFound) return fail("SSH 연결을 찾을 수 없어요.");
    if (!host) return fail(host.error());
    return ping_server(host->address, remote_running_port(app.remote(), *server));
  }
  // the port it listens on: the one its file named as it started
  auto port = app.processes().with([&](auto& table) -> std::optional<uint16_t> {
    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second.port;
  });
  if (!port) return fail("앱에서 실행 중인 서버만 접속자 수를 확인할 수 있어요.");
  // An empty `port` meant not running, while 0 means running without a recorded port. A recorded
  // 25570 is pinged as it is; 0 falls back to the port the configuration gives now.
  return ping_server("127.0.0.1", *port != 0 ? *port : read_server_port(*server));
}

}  // namespace ov::console
