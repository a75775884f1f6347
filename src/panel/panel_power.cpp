#include <nlohmann/json.hpp>

#include "panel/panel_power.hpp"

#include "core/audit_log.hpp"
#include "panel/panel_console.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "servers/instance_store.hpp"

namespace ov::panel {
namespace {

std::string_view power_action_words(std::string_view signal) {
  if (signal == "start") return "패널로 시작";
  if (signal == "stop") return "패널로 정지";
  if (signal == "restart") return "패널로 다시 시작";
  return "패널로 작업 끝내기";
}

}  // namespace

Result<bool> panel_power_action(App& app, std::string_view id, std::string_view signal) {
  auto server = find_panel_instance(id);
  if (!server) return fail(server.error());
  if (!*server) return false;
  auto target = resolve_panel_target(**server);
  if (!target) return fail(target.error());
  if (signal == "start")
    if (auto state = read_panel_resources(app, **server); state && *state != "offline") {
      if (*state == "stopping") return fail("이 서버는 이미 정지하는 중이에요.");
      return fail("이 서버는 이미 돌고 있는 중이에요.");
    }
  json::Value body = json::Value::object();
  body["signal"] = std::string(signal);
  auto sent = target->api.parse_json("POST", client_server_path(target->ref, "/power"), RequestBody::json(body));
  if (!sent) return fail(sent.error());
  append_audit_entry(app, id, "서버", power_action_words(signal), (*server)->panelServer);
  attach_panel_console(app, **server);
  panel_state(app).wake.signal();
  return true;
}

Result<bool> panel_send_command(App& app, std::string_view id, std::string_view line) {
  (void)app;
  auto server = find_panel_instance(id);
  if (!server) return fail(server.error());
  if (!*server) return false;
  auto target = resolve_panel_target(**server);
  if (!target) return fail(target.error());
  if (auto sent = target->api.send_command(target->ref, line); !sent) return fail(sent.error());
  return true;
}

}  // namespace ov::panel
