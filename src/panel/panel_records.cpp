#include "panel/panel_records.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "json/json.hpp"

namespace ov::panel {
namespace {

constexpr std::string_view kUnnamedServer = "이름 없는 서버";

const json::Value* pointed(const json::Value& value, const char* pointer) {
  json::Value::json_pointer where(pointer);
  if (!value.is_object() && !value.is_array()) return nullptr;
  if (!value.contains(where)) return nullptr;
  return &value.at(where);
}

std::optional<uint64_t> whole(const json::Value* value) {
  if (value && value->is_number_unsigned()) return value->get<uint64_t>();
  if (value && value->is_number_integer() && value->get<int64_t>() >= 0) return value->get<uint64_t>();
  return std::nullopt;
}

// A number wider than the field reads as 0, like any other unusable value.
template <class T>
T number_of(const json::Value* value) {
  auto n = whole(value);
  return n && *n <= std::numeric_limits<T>::max() ? static_cast<T>(*n) : T{0};
}

std::string text_of(const json::Value* value) { return value && value->is_string() ? value->get<std::string>() : ""; }
bool flag_of(const json::Value* value) { return value && value->is_boolean() && value->get<bool>(); }

const json::Value* child(const json::Value& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string marketplace_route(std::string_view identifier) {
  return "/api/client/servers/" + std::string(identifier) + "/marketplace/installed";
}

}  // namespace

std::optional<PanelServer> parse_panel_server(const json::Value& row) {
  const json::Value* attributes = pointed(row, "/attributes");
  if (!attributes) return std::nullopt;
  const json::Value* identifier = child(*attributes, "identifier");
  if (!identifier || !identifier->is_string()) return std::nullopt;
  PanelServer server;
  server.identifier = identifier->get<std::string>();
  if (const json::Value* rows = pointed(*attributes, "/relationships/allocations/data"); rows && rows->is_array()) {
    const json::Value* chosen = nullptr;
    for (const json::Value& element : *rows)
      if (flag_of(pointed(element, "/attributes/is_default"))) {
        chosen = &element;
        break;
      }
    if (!chosen && !rows->empty()) chosen = &(*rows)[0];
    if (chosen) server.port = number_of<uint16_t>(pointed(*chosen, "/attributes/port"));
  }
  const json::Value* name = child(*attributes, "name");
  server.name = name && name->is_string() ? name->get<std::string>() : std::string(kUnnamedServer);
  server.node = text_of(child(*attributes, "node"));
  server.memoryLimitMib = number_of<uint32_t>(pointed(*attributes, "/limits/memory"));
  server.suspended = flag_of(child(*attributes, "is_suspended"));
  server.owner = flag_of(child(*attributes, "server_owner"));
  return server;
}

std::optional<PanelServer> parse_panel_app_server(const json::Value& attributes) {
  const json::Value* identifier = child(attributes, "identifier");
  if (!identifier || !identifier->is_string()) return std::nullopt;
  PanelServer server;
  server.identifier = identifier->get<std::string>();
  std::optional<uint64_t> allocation = whole(child(attributes, "allocation"));
  if (const json::Value* rows = pointed(attributes, "/relationships/allocations/data"); rows && rows->is_array()) {
    const json::Value* chosen = nullptr;
    for (const json::Value& element : *rows) {
      std::optional<uint64_t> id = whole(pointed(element, "/attributes/id"));
      if (allocation ? id == allocation : !id) {
        chosen = &element;
        break;
      }
    }
    if (!chosen && !rows->empty()) chosen = &(*rows)[0];
    if (chosen) server.port = number_of<uint16_t>(pointed(*chosen, "/attributes/port"));
  }
  server.name = text_of(child(attributes, "name"));
  if (const json::Value* node = child(attributes, "node")) server.node = node->dump();
  server.memoryLimitMib = number_of<uint32_t>(pointed(attributes, "/limits/memory"));
  server.suspended = flag_of(child(attributes, "suspended"));
  return server;
}

PanelEgg parse_panel_eggs(std::string_view nest, const json::Value& attributes) {
  PanelEgg egg;
  if (const json::Value* images = child(attributes, "docker_images"); images && images->is_object())
    for (const auto& [label, image] : images->items())
      if (image.is_string()) egg.images.push_back({label, image.get<std::string>()});
  if (egg.images.empty()) {
    std::string single = text_of(child(attributes, "docker_image"));
    if (!single.empty()) egg.images.push_back({single, single});
  }
  if (const json::Value* rows = pointed(attributes, "/relationships/variables/data"); rows && rows->is_array()) {
    for (const json::Value& element : *rows) {
      const json::Value* variable = child(element, "attributes");
      if (!variable) continue;
      egg.variables.push_back({text_of(child(*variable, "name")), text_of(child(*variable, "env_variable")),
                               json_value_text(child(*variable, "default_value")),
                               text_of(child(*variable, "description"))});
    }
  }
  egg.id = number_of<uint32_t>(child(attributes, "id"));
  egg.nest = std::string(nest);
  egg.name = text_of(child(attributes, "name"));
  egg.startup = text_of(child(attributes, "startup"));
  return egg;
}

json::Value create_panel_server(const PanelNewServer& server) {
  json::Value environment = json::Value::object();
  for (const auto& [name, value] : server.environment) environment[name] = value;
  return {
      {"allocation", {{"default", server.allocation}}},
      {"docker_image", server.dockerImage},
      {"egg", server.egg},
      {"environment", environment},
      {"feature_limits", {{"allocations", 1}, {"backups", 3}, {"databases", 0}}},
      {"limits", {{"cpu", server.cpu}, {"disk", server.diskMib}, {"io", 500}, {"memory", server.memoryMib}, {"swap", 0}}},
      {"name", trim(server.name)},
      {"start_on_completion", false},  // the owner starts it once it is installed
      {"startup", server.startup},
      {"user", server.owner},
  };
}

std::vector<MarketInstall> marketplace_installed(const Api& api, std::string_view identifier) {
  auto answer = api.client("/servers/" + std::string(identifier) + "/marketplace/installed");
  if (!answer) return {};
  const json::Value* installs = child(*answer, "installs");
  if (!installs || !installs->is_array()) return {};
  std::vector<MarketInstall> rows;
  for (const json::Value& element : *installs) {
    if (!element.is_object()) return {};
    auto row = json::from_value<MarketInstall>(element);
    if (!row) return {};
    rows.push_back(std::move(*row));
  }
  return rows;
}

Result<> send_market_install(const Api& api, std::string_view identifier, const MarketInstall& install) {
  auto sent = api.parse_json("POST", marketplace_route(identifier), RequestBody::json(json::to_value(install)));
  if (!sent) return fail(sent.error());
  return {};
}

Result<> remove_market_install(const Api& api, std::string_view identifier, const MarketInstall& install) {
  auto sent = api.parse_json(
      "DELETE", marketplace_route(identifier),
      RequestBody::json({{"type", install.type}, {"source", install.source}, {"project_id", install.project_id}}));
  if (!sent) return fail(sent.error());
  return {};
}

}  // namespace ov::panel
