// The five playit commands: link an account, open and close a server's
// Minecraft port through a playit tunnel, show the state, unlink.
#include <algorithm>
#include <filesystem>

#include "commands/define.hpp"
#include "core/messages.hpp"
#include "core/settings_store.hpp"
#include "core/workers.hpp"
#include "json/json.hpp"
#include "servers/instance_store.hpp"
#include "state/agent_endpoint.hpp"
#include "state/app.hpp"
#include "tunnels/playit_agent.hpp"
#include "tunnels/playit_api.hpp"

namespace ov::playit {
namespace {

std::shared_ptr<std::mutex> port_lock(AgentState& state, uint16_t port) {
  std::lock_guard guard(state.port_locks_lock);
  auto& slot = state.port_locks[port];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

Result<ServerInstance> server_by_id(const std::string& id) {
  auto servers = load_instances();
  if (!servers) return fail(servers.error());
  auto found = std::find_if(servers->begin(), servers->end(), [&](const ServerInstance& s) { return s.id == id; });
  if (found == servers->end()) return fail("서버를 찾을 수 없어요.");
  return *found;
}

Status status(App& app) {
  AgentState& state = app.playit();
  Status out;
  auto key = read_playit_secret();
  out.hasSecret = key && *key;
  if (!key) out.error = key.error();
  out.running = playit_agent_running(app);
  if (out.hasSecret)
    if (auto refreshed = refresh_playit_tunnels(app, false); !refreshed) out.error = refreshed.error();
  std::lock_guard guard(state.lock);
  out.claim = state.claim;
  out.tunnels = state.tunnels;
  if (out.error.empty()) {
    std::lock_guard error_guard(state.last_error->lock);
    out.error = state.last_error->text;
  }
  return out;
}

// The approval address links whoever opens it first: it stays with the
// person at this computer, as linking does.
Status playit_state(App& app, const Caller& caller) {
  Status out = status(app);
  if (out.claim && !caller.is_window()) out.claim->url.clear();
  return out;
}

Result<std::string> playit_claim(App& app) { return claim(app); }

Result<Status> playit_expose(App& app, std::string id) {
  auto key = linked_playit_key();
  if (!key) return fail(key.error());
  auto server = server_by_id(id);
  if (!server) return fail(server.error());
  // The agent forwards to 127.0.0.1 here: a server elsewhere is not there.
  if (!is_local_server(*server)) return fail("playit은 이 컴퓨터의 서버만 열 수 있어요.");
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  uint16_t port = server->port;
  if (port == 0) return fail("서버 포트가 정해져 있지 않아요.");
  if (port == settings->webPanelPort)
    return fail("웹 패널 포트는 playit으로 열 수 없어요. 마인크래프트 포트만 열 수 있어요.");
  if (port == kMcpPort)
    return fail("AI 에이전트 포트는 playit으로 열 수 없어요. 마인크래프트 포트만 열 수 있어요.");

  auto serial = port_lock(app.playit(), port);
  std::lock_guard one_per_port(*serial);
  if (!playit_agent_running(app))
    if (auto started = start_playit_agent(app); !started) return fail(started.error());
  if (auto refreshed = refresh_playit_tunnels(app, true); !refreshed) return fail(refreshed.error());
  std::string agent_id;
  bool open_already = false;
  {
    AgentState& state = app.playit();
    std::lock_guard guard(state.lock);
    agent_id = state.agent_id;
    open_already = std::any_of(state.tunnels.begin(), state.tunnels.end(),
                               [&](const Tunnel& t) { return t.localPort == port; });
  }
  if (open_already) return status(app);
  if (agent_id.empty()) return fail("playit이 에이전트 번호를 주지 않았어요. 잠시 뒤에 다시 시도해주세요.");
  auto create = [&](const std::optional<std::string>& name) {
    return run_on_network_worker(
        [&] { return playit_api_call(*key, "/tunnels/create", playit_tunnel_create_body(agent_id, port, name)); });
  };
  auto created = create(server->name);
  if (!created) {
    const std::string& m = created.error();
    if (m.find("InvalidTunnelName") != std::string::npos) {
      created = create(std::nullopt);
      if (!created) return fail(created.error());
    } else if (m.find("NotAllowedWithReadOnly") != std::string::npos ||
               m.find("AgentNotSelfManaged") != std::string::npos) {
      return fail("이 playit 연결은 읽기 전용이에요. 'playit 연결 끊기'를 누른 뒤 다시 연결해주세요.");
    } else {
      return fail(m);
    }
  }
  if (auto refreshed = refresh_playit_tunnels(app, true); !refreshed) return fail(refreshed.error());
  return status(app);
}

Result<Status> playit_unexpose(App& app, std::string id) {
  auto key = linked_playit_key();
  if (!key) return fail(key.error());
  auto server = server_by_id(id);
  if (!server) return fail(server.error());
  uint16_t port = server->port;
  // Pending tunnels carry port 0 too: a server without a port owns none.
  if (port == 0) return status(app);
  auto serial = port_lock(app.playit(), port);
  std::lock_guard one_per_port(*serial);
  if (auto refreshed = refresh_playit_tunnels(app, true); !refreshed) return fail(refreshed.error());
  std::vector<std::string> ids;
  {
    AgentState& state = app.playit();
    std::lock_guard guard(state.lock);
    for (const Tunnel& tunnel : state.tunnels)
      if (tunnel.localPort == port) ids.push_back(tunnel.id);
  }
  for (const std::string& tunnel_id : ids) {
    auto deleted = run_on_network_worker(
        [&] { return playit_api_call(*key, "/tunnels/delete", {{"tunnel_id", tunnel_id}}); });
    if (!deleted) return fail(deleted.error());
  }
  if (auto refreshed = refresh_playit_tunnels(app, true); !refreshed) return fail(refreshed.error());
  return status(app);
}

Result<Status> playit_forget(App& app) {
  AgentState& state = app.playit();
  // The number first: an account link under way can no longer save its key.
  {
    std::lock_guard guard(state.lock);
    ++state.claim_generation;
  }
  stop_playit_agent(app);
  auto folder = playit_folder();
  if (!folder) return fail(folder.error());
  std::error_code ec;
  std::filesystem::remove(*folder / "playit.toml", ec);
  if (ec) return fail("비밀 키를 지울 수 없어요: ", msg::failure_reason(ec.value()));
  {
    std::lock_guard guard(state.lock);
    state.claim.reset();
    state.tunnels.clear();
    state.agent_id.clear();
    state.fetched_at.reset();
  }
  {
    std::lock_guard guard(state.last_error->lock);
    state.last_error->text.clear();
  }
  return status(app);
}

}  // namespace
}  // namespace ov::playit

namespace ov {

void register_playit_commands(Registry& r) {
  using namespace playit;
  define<&playit_state>(r, {217, "playit_state", CommandKind::Sync, {},
      "playit(마인크래프트 포트를 밖에 여는 것)의 지금 상태입니다. 비밀 키는 없습니다.", true, WebList::Read});
  define<&playit_claim>(r, {218, "playit_claim", CommandKind::Sync, {},
      "playit 계정 연결을 시작합니다. 브라우저에서 열 주소를 돌려줍니다.\n\n앱에서만 됩니다. 웹 허용 목록에 "
      "없습니다. 승인 링크를 여는 것은 이 컴퓨터 앞의 사람 몫이고, 밖에서 누가 자기 계정을 붙이면 안 되기 "
      "때문입니다."});
  define<&playit_expose>(r, {219, "playit_expose", CommandKind::Sync, {"id"}, "서버 하나를 playit으로 밖에 엽니다.",
      true, WebList::Server, "id"});
  define<&playit_unexpose>(r, {220, "playit_unexpose", CommandKind::Sync, {"id"}, "서버의 playit 터널을 지웁니다.",
      true, WebList::Server, "id"});
  define<&playit_forget>(r, {221, "playit_forget", CommandKind::Sync, {}, "playit 계정 연결을 끊습니다. 앱에서만 됩니다."});
}

}  // namespace ov
