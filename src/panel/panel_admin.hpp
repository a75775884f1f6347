#pragma once
// The window's panel tools: the connection test, the creation choices and
// the creation itself, the API pass-through, and a server's start-up
// variables. None of them is open to browsers or agents.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/hosts.hpp"
#include "records/panel.hpp"

namespace ov {
class App;
}

namespace ov::panel {

Result<PanelProbe> test_panel_host(std::string url, std::optional<std::string> key,
                                   std::optional<std::string> app_key, PanelRole role,
                                   std::optional<std::string> host_id);
Result<PanelCreateOptions> panel_create_options(std::string host_id);
Result<std::string> panel_call(std::string host_id, std::string method, std::string path,
                               std::optional<std::string> body);
Result<PanelStartup> panel_startup(std::string id);
Result<> set_panel_variable(App& app, std::string id, std::string env, std::string value);
Result<std::vector<PanelAllocation>> panel_free_allocations(std::string host_id, uint32_t node);
Result<std::string> panel_create_server(std::string host_id, PanelNewServer server);

// The free allocation of an attributes object; none when it is assigned.
std::optional<PanelAllocation> read_panel_allocation(const json::Value& attributes);

}  // namespace ov::panel
