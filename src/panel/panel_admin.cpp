#include <nlohmann/json.hpp>

#include "panel/panel_admin.hpp"

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "panel/panel_api.hpp"
#include "panel/panel_records.hpp"
#include "panel/panel_rules.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_sync.hpp"
#include "servers/instance_store.hpp"

namespace ov::panel {
namespace {

constexpr std::string_view kNotPanelServer = "패널 서버가 아니에요.";

uint32_t id_of(const json::Value& object) {
  if (!object.is_object()) return 0;
  auto id = object.find("id");
  if (id == object.end() || !id->is_number_unsigned()) return 0;
  return static_cast<uint32_t>(id->get<uint64_t>());
}

std::string text_of(const json::Value& object, std::string_view name) {
  if (!object.is_object()) return {};
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool blank(const std::optional<std::string>& key) { return !key || trim(*key).empty(); }

// The target of a panel server: "패널 서버가 아니에요." for any other id.
Result<PanelTarget> panel_target_of(std::string_view id) {
  auto server = find_panel_instance(id);
  if (!server) return fail(server.error());
  if (!*server) return fail(std::string(kNotPanelServer));
  return resolve_panel_target(**server);
}


}  // namespace

Result<PanelProbe> test_panel_host(std::string url, std::optional<std::string> key,
                                   std::optional<std::string> app_key, PanelRole role,
                                   std::optional<std::string> host_id) {
  if (host_id) {
    auto stored = stored_panel_keys(*host_id);
    if (!stored) return fail(stored.error());
    if (blank(key) && stored->first) key = stored->first;
    if (blank(app_key) && stored->second) app_key = stored->second;
  }
  auto api = check_panel_keys(url, key, app_key, role);
  if (!api) return fail(api.error());
  PanelProbe probe;
  probe.accountKey = api->account_key.has_value();
  if (role == PanelRole::Admin)
    if (auto seen = api->application("/servers?per_page=1"); !seen) return fail(seen.error());
  if (api->account_key) {
    auto owner = api->account();
    if (!owner) return fail(owner.error());
    if (role == PanelRole::Admin && !owner->admin)
      return fail("계정 키의 주인(" + (owner->username.empty() ? std::string("?") : owner->username) +
                  ")이 패널 관리자가 아니에요. 관리자 계정으로 만든 계정 키를 넣거나 비워두세요.");
    probe.username = owner->username;
    probe.admin = owner->admin;
  }
  if (role == PanelRole::Admin && !api->account_key) {
    auto rows = api->all_pages("/servers?include=allocations");
    if (!rows) return fail(rows.error());
    for (const json::Value& attributes : *rows)
      if (auto server = parse_panel_app_server(attributes)) probe.servers.push_back(std::move(*server));
  } else {
    auto listing = list_client_servers(*api, role == PanelRole::Admin ? "&type=admin-all" : "");
    if (!listing) return fail(listing.error());
    probe.servers = std::move(listing->servers);
  }
  if (!probe.servers.empty() && api->account_key) {
    const std::string& first = probe.servers.front().identifier;
    if (auto daemon = api->server_daemon_type(first)) probe.daemon = *daemon;
    if (auto server = api->client("/servers/" + first)) {
      json::Value::json_pointer at("/meta/user_permissions");
      if (server->contains(at) && server->at(at).is_array())
        for (const json::Value& permission : server->at(at))
          if (permission.is_string()) probe.permissions.push_back(permission.get<std::string>());
    }
  }
  return probe;
}

Result<PanelCreateOptions> panel_create_options(std::string host_id) {
  auto api = panel_api_for_host(host_id);
  if (!api) return fail(api.error());
  if (auto admin = require_panel_admin(*api); !admin) return fail(admin.error());
  PanelCreateOptions options;
  if (api->account_key)
    if (auto owner = api->account()) options.me = owner->id;
  auto users = api->all_pages("/users");
  if (!users) return fail(users.error());
  for (const json::Value& user : *users)
    options.users.push_back({id_of(user), text_of(user, "username"), text_of(user, "email")});
  auto nodes = api->all_pages("/nodes");
  if (!nodes) return fail(nodes.error());
  for (const json::Value& node : *nodes) options.nodes.push_back({id_of(node), text_of(node, "name")});
  auto nests = api->all_pages("/nests");
  if (!nests) return fail(nests.error());
  for (const json::Value& nest : *nests) {
    auto eggs = api->all_pages("/nests/" + std::to_string(id_of(nest)) + "/eggs?include=variables");
    if (!eggs) return fail(eggs.error());
    for (const json::Value& egg : *eggs) options.eggs.push_back(parse_panel_eggs(text_of(nest, "name"), egg));
  }
  return options;
}

Result<std::string> panel_call(std::string host_id, std::string method, std::string path,
                               std::optional<std::string> body) {
  std::optional<json::Value> sent;
  if (body && !trim(*body).empty()) {
    json::Value parsed = json::Value::parse(*body, nullptr, false);
    if (parsed.is_discarded()) return fail("보낼 값이 JSON이 아니에요.");
    sent = std::move(parsed);
  }
  auto api = panel_api_for_host(host_id);
  if (!api) return fail(api.error());
  for (char& c : method)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (method != "GET" && method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE")
    return fail("그런 요청은 보낼 수 없어요.");
  if (!check_panel_call_path(path)) return fail("패널 API 경로가 아니에요.");
  if (path.starts_with("/api/application"))
    if (auto admin = require_panel_admin(*api); !admin) return fail(admin.error());
  return api->json_text(method, path, sent ? RequestBody::json(*sent) : RequestBody::none());
}

Result<PanelStartup> panel_startup(std::string id) {
  auto target = panel_target_of(id);
  if (!target) return fail(target.error());
  return target->api.startup(target->ref);
}

Result<> set_panel_variable(App& app, std::string id, std::string env, std::string value) {
  auto target = panel_target_of(id);
  if (!target) return fail(target.error());
  json::Value body = json::Value::object();
  body["key"] = env;
  body["value"] = value;
  auto sent = target->api.parse_json("PUT", client_server_path(target->ref, "/startup/variable"), RequestBody::json(body));
  if (!sent) return fail(sent.error());
  append_audit_entry(app, id, "설정", "시작 변수 변경 (패널)", env + "=" + value);
  return {};
}

std::optional<PanelAllocation> read_panel_allocation(const json::Value& attributes) {
  if (!attributes.is_object()) return std::nullopt;
  if (auto assigned = attributes.find("assigned"); assigned != attributes.end() && assigned->is_boolean() &&
                                                   assigned->get<bool>())
    return std::nullopt;
  PanelAllocation allocation;
  allocation.id = id_of(attributes);
  allocation.ip = text_of(attributes, "ip");
  allocation.alias = text_of(attributes, "alias");
  if (auto port = attributes.find("port"); port != attributes.end() && port->is_number_unsigned())
    allocation.port = static_cast<uint16_t>(port->get<uint64_t>());
  return allocation;
}

Result<std::vector<PanelAllocation>> panel_free_allocations(std::string host_id, uint32_t node) {
  auto api = panel_api_for_host(host_id);
  if (!api) return fail(api.error());
  auto rows = api->all_pages("/nodes/" + std::to_string(node) + "/allocations");
  if (!rows) return fail(rows.error());
  std::vector<PanelAllocation> free;
  for (const json::Value& attributes : *rows)
    if (auto allocation = read_panel_allocation(attributes)) free.push_back(std::move(*allocation));
  return free;
}

Result<std::string> panel_create_server(std::string host_id, PanelNewServer server) {
  auto api = panel_api_for_host(host_id);
  if (!api) return fail(api.error());
  if (auto admin = require_panel_admin(*api); !admin) return fail(admin.error());
  if (trim(server.name).empty()) return fail("서버 이름을 입력해주세요.");
  auto answer = api->parse_json("POST", "/api/application/servers", RequestBody::json(create_panel_server(server)));
  if (!answer) return fail(answer.error());
  json::Value::json_pointer at("/attributes/identifier");
  if (answer->contains(at) && answer->at(at).is_string()) return answer->at(at).get<std::string>();
  return std::string();
}

}  // namespace ov::panel
