#include "servers/stopped_guard.hpp"

#include "panel/panel_state.hpp"
#include "servers/instance_store.hpp"
#include "ssh/sessions.hpp"

#include <string>

#include "power/process_table.hpp"
#include "state/app.hpp"

namespace ov {

Result<> ensure_instance_stopped(App& app, std::string_view id) {
  bool running = app.processes().with([&](auto& table) { return table.contains(std::string(id)); });
  if (running) return fail(std::string(kStopServerFirst));
  // a server of a host: asked there (a host that cannot be asked counts as stopped)
  auto panel = find_panel_instance(id);
  if (panel && *panel) return panel::ensure_panel_server_stopped(app, **panel);
  auto remote = find_remote_instance(id);
  if (remote && *remote) return ensure_ssh_server_stopped(app, **remote);
  return {};
}

}  // namespace ov
