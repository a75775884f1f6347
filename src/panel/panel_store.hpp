#pragma once
// The registered panels (panel-hosts.json) and their keys (panel-secrets.json,
// sealed whole for the current user), and the way from a registered panel or
// a panel-hosted server to the request handle.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "panel/panel_api.hpp"
#include "records/hosts.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::panel {

using PanelSecrets = std::map<std::string, std::string>;

struct PanelTarget {
  Api api;
  ServerRef ref;
};

Result<std::filesystem::path> panel_data_dir();
Result<std::vector<PanelHost>> load_panel_hosts();
Result<> save_panel_hosts(const std::vector<PanelHost>& hosts);
// A missing store, or one that does not open or parse, is the empty map
// (the latter kept aside at the next save); one that is there but cannot be
// read, or no key to open it with, is an error. A store found in the clear
// is sealed at once.
Result<PanelSecrets> load_panel_secrets();
Result<> save_panel_secrets(const PanelSecrets& secrets);
Result<PanelHost> find_panel_host(std::string_view id);
// The account key and the Application key as stored.
using StoredPanelKeys = std::pair<std::optional<std::string>, std::optional<std::string>>;
Result<StoredPanelKeys> stored_panel_keys(std::string_view id);

Result<> hide_panel_server(std::string_view host_id, std::string_view identifier);
Result<> unhide_panel_server(std::string_view host_id, std::string_view identifier);

Result<Api> check_panel_keys(std::string_view url, const std::optional<std::string>& key,
                             const std::optional<std::string>& app_key, PanelRole role);
Result<Api> panel_api_for_host(std::string_view host_id);
Result<PanelTarget> resolve_panel_target(const ServerInstance& server);

// Commands.
Result<std::vector<PanelHostView>> list_panel_hosts();
Result<> save_panel_host(PanelHost host, std::optional<std::string> key, std::optional<std::string> app_key);
Result<uint32_t> delete_panel_host(App& app, std::string id);

}  // namespace ov::panel
