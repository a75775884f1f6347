#include "panel/panel_api.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "panel/panel_rules.hpp"
#include "records/catalog.hpp"

namespace ov::panel {
namespace {

constexpr std::string_view kNoAppKey = "Application API 키가 없어요. 관리자로 다시 등록해주세요.";
constexpr std::string_view kNoAccountKey =
    "계정 API 키가 없어요. 켜기·정지·콘솔은 계정 키로만 돼요 — 패널 등록에서 계정 키도 넣어주세요.";
constexpr std::string_view kCannotTalk = "패널에 말을 걸 수 없어요: ";
constexpr std::string_view kUnreachable = "패널에 닿지 못했어요: ";
constexpr std::string_view kNotJsonAnswer = "패널이 준 답이 JSON이 아니에요. 주소가 패널 것인지 확인해주세요.";
constexpr std::string_view kNoConsoleAddress =
    "패널이 콘솔 주소를 주지 않았어요. 이 서버에서 콘솔 권한이 있는지 확인해주세요.";
constexpr std::string_view kBackupListUnreadable = "패널이 준 백업 목록을 읽을 수 없어요.";

std::mutex limits_lock;
std::optional<testing::Limits> limits_override;

testing::Limits current_limits() {
  std::lock_guard held(limits_lock);
  return limits_override.value_or(testing::Limits{});
}

bool is_application_path(std::string_view path) { return path.substr(0, 16) == "/api/application"; }

}  // namespace

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

const json::Value* member(const json::Value& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

const json::Value* at_pointer(const json::Value& value, const char* pointer) {
  json::Value::json_pointer where(pointer);
  if (!value.contains(where)) return nullptr;
  return &value.at(where);
}

std::string string_at(const json::Value& value, const char* pointer) {
  const json::Value* found = at_pointer(value, pointer);
  return found && found->is_string() ? found->get<std::string>() : std::string();
}

std::string string_member(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found && found->is_string() ? found->get<std::string>() : std::string();
}

bool bool_member(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found && found->is_boolean() && found->get<bool>();
}

double number_value(const json::Value* value) {
  if (!value || !value->is_number()) return 0;
  if (value->is_number_unsigned()) return static_cast<double>(value->get<uint64_t>());
  if (value->is_number_integer()) return static_cast<double>(value->get<int64_t>());
  return value->get<double>();
}


const json::Value& base_of(const json::Value& answer) {
  const json::Value* attributes = member(answer, "attributes");
  return attributes ? *attributes : answer;
}

Result<http::Client> build_client(std::chrono::milliseconds connect, std::chrono::milliseconds wait) {
  auto client = http::http_client_with_timeout(1);
  if (!client) return fail(std::string(kCannotTalk) + client.error());
  client->user_agent(std::string(kPanelUserAgent))
      .redirect_policy(http::panel_redirect_guard)
      .wait_limit(wait)
      .connect_limit(connect);
  return client;
}

}  // namespace

uint64_t total_pages(const json::Value& answer) {
  const json::Value* total = at_pointer(answer, "/meta/pagination/total_pages");
  if (total && total->is_number_unsigned()) return total->get<uint64_t>();
  if (total && total->is_number_integer() && total->get<int64_t>() >= 0) return total->get<uint64_t>();
  return 1;
}

RequestBody RequestBody::json(const json::Value& value) { return {Kind::Json, value.dump()}; }

std::string client_server_path(const ServerRef& ref, std::string_view suffix) {
  return "/api/client/servers/" + (ref.daemon.empty() ? std::string("elytra") : ref.daemon) + "/" + ref.server +
         std::string(suffix);
}

Result<http::Client> panel_http_client() {
  testing::Limits limits = current_limits();
  return build_client(std::min(limits.connect, limits.request), limits.request);
}

Result<http::Client> panel_transfer_client() {
  testing::Limits limits = current_limits();
  return build_client(limits.connect, limits.transfer);
}

std::string status_words(uint16_t status) {
  std::string_view phrase = http::reason_phrase(status);
  return std::to_string(status) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

std::string describe_request_error(const http::Error& error) {
  if (error.kind == http::Failure::TimedOut) return "시간이 지났어요";
  if (error.kind == http::Failure::Connect) return "연결하지 못했어요";
  if (!error.reason.empty()) return error.reason;
  // the client's text names the address, and a daemon's address carries
  // its signed token: only the client's reason after it is shown
  std::string_view detail = error.message;
  constexpr std::string_view kSending = "error sending request for url (";
  if (detail.starts_with(kSending)) {
    size_t end = detail.rfind("): ");
    detail = end == std::string_view::npos || end < kSending.size() ? std::string_view() : detail.substr(end + 3);
  }
  if (detail.empty()) return "통신에 실패했어요";
  return "통신에 실패했어요(" + std::string(detail) + ")";
}

std::string panel_error_message(uint16_t status, std::string_view body, bool application_path) {
  std::string detail;
  json::Value parsed = json::Value::parse(body, nullptr, false);
  if (!parsed.is_discarded()) {
    const json::Value* found = at_pointer(parsed, "/errors/0/detail");
    if (!found) found = at_pointer(parsed, "/errors/0/code");
    if (found && found->is_string()) detail = found->get<std::string>();
  }
  if (detail.find("auto-allocation is not enabled") != std::string::npos)
    return "패널 설정에서 포트 자동 할당이 꺼져 있어요. 관리자 화면 Settings > Advanced에서 Automatic Allocation을 "
           "켜거나, Fenwarobisk 칸 > 노드에서 포트를 만든 뒤 서버에 붙여주세요.";
  if (detail.find("No database host") != std::string::npos)
    return "패널에 데이터베이스 호스트가 없어요. 관리자 화면 Databases에서 MySQL 호스트를 먼저 등록해주세요.";
  std::string advice;
  if ((status == 401 || status == 403) && application_path)
    advice = "패널이 Application 키를 받아 주지 않았어요. 관리자 화면의 Application API에서 만든 키인지, "
             "서버·노드·사용자·에그·할당 읽기와 서버 쓰기 권한을 줬는지 확인해주세요.";
  else if (status == 401 || status == 403)
    advice = "패널이 계정 키를 받아 주지 않았어요. 계정 화면의 API 자격 증명에서 만든 키인지(Application 키는 "
             "여기서 안 돼요), 그 서버에 권한이 있는지 확인해주세요.";
  else if (status == 404)
    advice = "패널에서 그 자리를 찾지 못했어요. 주소가 패널 것인지, 서버가 아직 있는지 확인해주세요.";
  else if (status == 409)
    advice = "패널이 지금은 할 수 없다고 했어요. 서버가 꺼져 있거나 이미 그 상태예요.";
  else if (status == 422)
    advice = "패널이 보낸 값을 받아 주지 않았어요.";
  else if (status == 429)
    advice = "패널이 너무 잦다고 했어요. 잠시 뒤에 다시 해주세요.";
  else if (status >= 502 && status <= 504)
    advice = "패널이 데몬에 닿지 못했어요. 노드가 꺼져 있을 수 있어요.";
  else
    advice = "패널이 오류를 돌려줬어요.";
  std::string text = advice + " (" + status_words(status);
  if (!detail.empty()) text += " · " + detail;
  return text + ")";
}

std::string json_value_text(const json::Value* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

uint64_t rfc3339_seconds(const json::Value* value) {
  if (!value || !value->is_string()) return 0;
  auto seconds = parse_rfc3339(value->get<std::string>());
  return seconds && *seconds > 0 ? static_cast<uint64_t>(*seconds) : 0;
}

Result<std::string> Api::call(std::string_view method, std::string_view path, const QueryPairs& query,
                              const RequestBody& body) const {
  bool application = is_application_path(path);
  std::vector<std::string> keys;
  if (application) {
    if (!app_key) return fail(std::string(kNoAppKey));
    keys.push_back(*app_key);
    if (account_key && *account_key != *app_key) keys.push_back(*account_key);
  } else {
    if (!account_key) return fail(std::string(kNoAccountKey));
    keys.push_back(*account_key);
  }
  std::string url = base_url + std::string(path);
  if (!query.empty()) {
    std::string encoded;
    for (const auto& [name, value] : query) {
      if (!encoded.empty()) encoded += '&';
      encoded += form_encode(name) + "=" + form_encode(value);
    }
    url += (url.find('?') == std::string::npos ? "?" : "&") + encoded;
  }
  std::string shown_path(path.substr(0, path.find('?')));
  std::string last_error;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto client = panel_http_client();
    if (!client) return fail(client.error());
    http::Request request;
    request.method = std::string(method);
    request.url = url;
    request.headers.push_back({"Authorization", "Bearer " + keys[i]});
    request.headers.push_back({"Accept", "application/json"});
    if (body.kind == RequestBody::Kind::Json) request.headers.push_back({"Content-Type", "application/json"});
    if (body.kind == RequestBody::Kind::Text) request.headers.push_back({"Content-Type", "text/plain"});
    request.body = body.bytes;
    auto response = client->send(std::move(request));
    if (!response) return fail(std::string(kUnreachable) + describe_request_error(response.error()));
    // A body cut off part-way is a failure, never an empty success: a
    // caller saving what it read would wipe the file.
    auto bytes = response->text();
    if (!bytes) return fail(std::string(kUnreachable) + describe_request_error(bytes.error()));
    std::string text = to_utf8_lossy(*bytes);
    uint16_t status = response->status();
    if (status >= 200 && status <= 299) return text;
    last_error = panel_error_message(status, text, application) + " [" + shown_path + "]";
    if (!(application && (status == 401 || status == 403) && i + 1 < keys.size())) return fail(last_error);
  }
  return fail(last_error);
}

namespace {

// An answer read as JSON of either member order; an empty answer is null.
template <class Json>
Result<Json> panel_answer_as(Result<std::string> text) {
  if (!text) return fail(text.error());
  std::string trimmed = trim(*text);
  if (trimmed.empty()) return Json();
  Json parsed = Json::parse(trimmed, nullptr, false);
  if (parsed.is_discarded()) return fail(std::string(kNotJsonAnswer));
  return parsed;
}

}  // namespace

Result<json::Value> Api::parse_json(std::string_view method, std::string_view path, const RequestBody& body) const {
  return panel_answer_as<json::Value>(call(method, path, {}, body));
}

Result<std::string> Api::json_text(std::string_view method, std::string_view path, const RequestBody& body) const {
  auto ordered = panel_answer_as<nlohmann::ordered_json>(call(method, path, {}, body));
  if (!ordered) return fail(ordered.error());
  return ordered->dump();
}

Result<json::Value> Api::client(std::string_view path) const {
  return parse_json("GET", "/api/client" + std::string(path));
}

Result<json::Value> Api::application(std::string_view path) const {
  if (!admin) return fail(std::string(kNotAdmin));
  return parse_json("GET", "/api/application" + std::string(path));
}

Result<std::vector<json::Value>> Api::all_pages(std::string_view path) const {
  std::string separator = path.find('?') == std::string_view::npos ? "?" : "&";
  std::vector<json::Value> rows;
  for (uint64_t page = 1; page <= 50; ++page) {
    auto answer = application(std::string(path) + separator + "per_page=100&page=" + std::to_string(page));
    if (!answer) return fail(answer.error());
    const json::Value* data = member(*answer, "data");
    bool had_rows = data && data->is_array() && !data->empty();
    if (data && data->is_array())
      for (const json::Value& element : *data)
        if (const json::Value* attributes = member(element, "attributes")) rows.push_back(*attributes);
    if (page >= total_pages(*answer) || !had_rows) break;
  }
  return rows;
}

Result<> require_panel_admin(const Api& api) {
  if (!api.admin) return fail(std::string(kNotAdmin));
  return {};
}

Result<AccountOwner> Api::account() const {
  auto answer = client("/account");
  if (!answer) return fail(answer.error());
  const json::Value& base = base_of(*answer);
  AccountOwner owner;
  if (const json::Value* id = member(base, "id"); id && id->is_number_unsigned())
    owner.id = static_cast<uint32_t>(id->get<uint64_t>());
  owner.username = string_member(base, "username");
  owner.admin = bool_member(base, "admin");
  return owner;
}

Result<std::string> Api::server_daemon_type(std::string_view identifier) const {
  auto answer = client("/servers/" + std::string(identifier));
  if (!answer) return fail(answer.error());
  std::string daemon = string_at(*answer, "/meta/daemonType");
  return daemon.empty() ? std::string("elytra") : daemon;
}

Result<SocketCredentials> Api::websocket(const ServerRef& ref) const {
  auto answer = parse_json("GET", client_server_path(ref, "/websocket"));
  if (!answer) return fail(answer.error());
  SocketCredentials credentials{string_at(*answer, "/data/socket"), string_at(*answer, "/data/token")};
  if (credentials.socket.empty() || credentials.token.empty()) return fail(std::string(kNoConsoleAddress));
  return credentials;
}

Result<PanelStartup> Api::startup(const ServerRef& ref) const {
  auto answer = parse_json("GET", client_server_path(ref, "/startup"));
  if (!answer) return fail(answer.error());
  PanelStartup startup;
  if (const json::Value* data = member(*answer, "data"); data && data->is_array()) {
    for (const json::Value& element : *data) {
      const json::Value* attributes = member(element, "attributes");
      if (!attributes) continue;
      PanelVariable variable;
      variable.name = string_member(*attributes, "name");
      variable.description = string_member(*attributes, "description");
      variable.env = string_member(*attributes, "env_variable");
      variable.rules = string_member(*attributes, "rules");
      variable.value = json_value_text(member(*attributes, "server_value"));
      variable.defaultValue = json_value_text(member(*attributes, "default_value"));
      variable.editable = bool_member(*attributes, "is_editable");
      startup.variables.push_back(std::move(variable));
    }
  }
  startup.command = string_at(*answer, "/meta/startup_command");
  startup.dockerImage = string_at(*answer, "/meta/docker_image");
  return startup;
}

Result<PanelResources> Api::resources(const ServerRef& ref) const {
  auto answer = parse_json("GET", client_server_path(ref, "/resources"));
  if (!answer) return fail(answer.error());
  const json::Value& base = base_of(*answer);
  PanelResources figures;
  if (const json::Value* state = member(base, "current_state"); state && state->is_string())
    figures.state = state->get<std::string>();
  figures.cpu_absolute = number_value(at_pointer(base, "/resources/cpu_absolute"));
  figures.memory_bytes = number_value(at_pointer(base, "/resources/memory_bytes"));
  figures.memory_limit_bytes = number_value(at_pointer(base, "/resources/memory_limit_bytes"));
  figures.disk_bytes = number_value(at_pointer(base, "/resources/disk_bytes"));
  figures.network_rx_bytes = number_value(at_pointer(base, "/resources/network_rx_bytes"));
  figures.network_tx_bytes = number_value(at_pointer(base, "/resources/network_tx_bytes"));
  figures.uptime = number_value(at_pointer(base, "/resources/uptime"));
  return figures;
}

std::pair<std::string, Result<PanelResources>> query_server_resources(std::string instance_id,
                                                                      const ServerRef& ref, const Api* api) {
  if (!api) return {std::move(instance_id), fail("키 없음")};
  if (!api->account_key) return {std::move(instance_id), fail("계정 키 없음")};
  return {std::move(instance_id), api->resources(ref)};
}

std::vector<std::pair<std::string, Result<PanelResources>>> query_resources_together(
    const std::vector<ResourceQuery>& queries) {
  std::vector<std::pair<std::string, Result<PanelResources>>> results;
  for (const ResourceQuery& query : queries)
    results.emplace_back(query.instance_id, fail(std::string(kUnreachable) + "internal fault"));
  std::atomic<size_t> next{0};
  auto work = [&](std::stop_token) {
    for (size_t i = next++; i < queries.size(); i = next++)
      results[i] = query_server_resources(queries[i].instance_id, queries[i].ref, queries[i].api.get());
  };
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < std::min(queries.size(), kResourceRequestsInFlight); ++t)
      threads.push_back(start_thread(work));
  }
  return results;
}

Result<std::string> Api::compress_files(const ServerRef& ref, std::string_view folder,
                                        const std::vector<std::string>& names) const {
  auto root = normalize_panel_path(folder);
  if (!root) return fail(root.error());
  auto answer = parse_json("POST", client_server_path(ref, "/files/compress"),
                           RequestBody::json({{"root", *root}, {"files", names}}));
  if (!answer) return fail(answer.error());
  return string_at(*answer, "/attributes/name");
}

Result<> Api::decompress_file(const ServerRef& ref, std::string_view archive) const {
  auto item = normalize_panel_item_path(archive);
  if (!item) return fail(item.error());
  auto answer = parse_json("POST", client_server_path(ref, "/files/decompress"),
                           RequestBody::json({{"root", item->first}, {"file", item->second}}));
  if (!answer) return fail(answer.error());
  return {};
}

Result<> Api::create_backup(const ServerRef& ref, std::string_view name) const {
  auto answer = parse_json("POST", client_server_path(ref, "/backups"), RequestBody::json({{"name", name}}));
  if (!answer) return fail(answer.error());
  return {};
}

Result<> Api::send_command(const ServerRef& ref, std::string_view command) const {
  auto answer =
      parse_json("POST", client_server_path(ref, "/command"), RequestBody::json({{"command", command}}));
  if (!answer) return fail(answer.error());
  return {};
}

Result<std::vector<PanelBackup>> Api::list_backups(const ServerRef& ref) const {
  std::vector<PanelBackup> rows;
  for (uint64_t page = 1; page <= 20; ++page) {
    auto text = call("GET", client_server_path(ref, "/backups"), {{"per_page", "50"}, {"page", std::to_string(page)}},
                     RequestBody::none());
    if (!text) return fail(text.error());
    json::Value answer = json::Value::parse(*text, nullptr, false);
    if (answer.is_discarded()) return fail(std::string(kBackupListUnreadable));
    const json::Value* data = member(answer, "data");
    bool had_elements = data && data->is_array() && !data->empty();
    if (data && data->is_array()) {
      for (const json::Value& element : *data) {
        const json::Value* attributes = member(element, "attributes");
        if (!attributes) continue;
        PanelBackup row;
        row.uuid = string_member(*attributes, "uuid");
        row.name = string_member(*attributes, "name");
        row.bytes = number_value(member(*attributes, "bytes"));
        row.created_at = rfc3339_seconds(member(*attributes, "created_at"));
        const json::Value* completed = member(*attributes, "completed_at");
        row.completed = completed && !completed->is_null();
        row.is_successful = bool_member(*attributes, "is_successful");
        row.is_locked = bool_member(*attributes, "is_locked");
        rows.push_back(std::move(row));
      }
    }
    if (page >= total_pages(answer) || !had_elements) break;
  }
  return rows;
}

namespace testing {
void set_limits(std::optional<Limits> limits) {
  std::lock_guard held(limits_lock);
  limits_override = limits;
}
}  // namespace testing

}  // namespace ov::panel
