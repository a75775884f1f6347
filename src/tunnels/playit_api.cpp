#include "tunnels/playit_api.hpp"

#include <condition_variable>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "core/http_client.hpp"
#include "core/list_orders.hpp"
#include "core/random_token.hpp"
#include "core/workers.hpp"
#include "json/json.hpp"
#include "state/app.hpp"
#include "tunnels/playit_agent.hpp"

namespace ov::playit {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kClaimLife = std::chrono::seconds(600);
constexpr auto kClaimPause = std::chrono::seconds(2);

std::string playit_text(const json::Value& row, const char* key) {
  if (!row.is_object()) return {};
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A non-negative whole number as a port (its low 16 bits), else 0.
uint16_t playit_port(const json::Value* value) {
  if (!value) return 0;
  if (value->is_number_unsigned()) return static_cast<uint16_t>(value->get<uint64_t>());
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<uint16_t>(value->get<int64_t>());
  return 0;
}

const json::Value* member(const json::Value& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  return it == row.end() ? nullptr : &*it;
}

std::string compact_cut(const json::Value& value) { return cut_to_characters(value.dump(), 160); }

void set_claim_state(AgentState& state, uint64_t number, std::string_view phase, std::string error) {
  std::lock_guard guard(state.lock);
  if (number != state.claim_generation || !state.claim) return;
  state.claim->state = std::string(phase);
  state.claim->error = std::move(error);
}

bool still_newest(AgentState& state, uint64_t number) {
  std::lock_guard guard(state.lock);
  return number == state.claim_generation;
}

// Waits between polls; false when the link is told to stop meanwhile.
bool claim_pause(const std::stop_token& stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  return !cv.wait_for(lock, stop, kClaimPause, [] { return false; });
}

void run_playit_claim(App& app, const std::string& code, uint64_t number, const std::stop_token& stop) {
  AgentState& state = app.playit();
  const auto started = Clock::now();
  json::Value setup = {{"agent_type", "self-managed"}, {"code", code}, {"version", std::string(kApiUserAgent)}};
  while (true) {
    if (stop.stop_requested() || !still_newest(state, number)) return;
    if (Clock::now() - started > kClaimLife) return set_claim_state(state, number, "expired", "");
    auto answer = playit_api_call(std::nullopt, "/claim/setup", setup);
    if (!answer) {
      const std::string& m = answer.error();
      if (m.find("CodeExpired") != std::string::npos || m.find("InvalidCode") != std::string::npos)
        return set_claim_state(state, number, "expired", m);
      set_claim_state(state, number, "waiting", m);
    } else if (*answer == "UserAccepted") {
      break;
    } else if (*answer == "UserRejected") {
      return set_claim_state(state, number, "rejected", "");
    }
    if (!claim_pause(stop)) return;
  }

  std::string key;
  while (true) {
    auto answer = playit_api_call(std::nullopt, "/claim/exchange", {{"code", code}});
    if (!answer) {
      const std::string& m = answer.error();
      if (m.find("NotAccepted") != std::string::npos && Clock::now() - started < kClaimLife) {
        if (!claim_pause(stop)) return;
        continue;
      }
      return set_claim_state(state, number, "error", m);
    }
    const json::Value* secret = member(*answer, "secret_key");
    // Only a plain key may reach the key file and, later, a request header.
    if (!secret || !secret->is_string() || !plausible_playit_key(secret->get<std::string>()))
      return set_claim_state(state, number, "error", "playit이 비밀 키를 주지 않았어요.");
    key = secret->get<std::string>();
    break;
  }
  {
    // Checked and saved under the lock: an unlink that came first wins, and
    // one that comes after deletes this key.
    std::lock_guard guard(state.lock);
    if (number != state.claim_generation || !state.claim) return;
    if (auto saved = save_playit_secret(key); !saved) {
      state.claim->state = "error";
      state.claim->error = saved.error();
      return;
    }
  }
  auto started_agent = start_playit_agent(app);
  set_claim_state(state, number, "accepted", started_agent ? "" : started_agent.error());
  (void)refresh_playit_tunnels(app, true);
}

}  // namespace

std::string describe_playit_error(const json::Value& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    auto message = value.find("message");
    if (message != value.end() && message->is_string()) {
      auto type = value.find("type");
      if (type != value.end() && type->is_string())
        return message->get<std::string>() + " (" + type->get<std::string>() + ")";
      return message->get<std::string>();
    }
    if (value.size() == 1) return value.begin().key() + " · " + describe_playit_error(value.begin().value());
  }
  return compact_cut(value);
}

Result<json::Value> playit_api_call(const std::optional<std::string>& key, std::string_view path,
                                    const json::Value& body) {
  auto client = http::http_client_with_timeout(20);
  if (!client) return fail(client.error());
  client->user_agent(std::string(kApiUserAgent)).connect_limit(std::chrono::seconds(20));
  http::Request request{"POST", std::string(kApiBase) + std::string(path), {{"Content-Type", "application/json"}},
                        body.dump()};
  if (key) request.headers.push_back({"Authorization", "Agent-Key " + trim(*key)});
  auto response = client->send(std::move(request));
  if (!response) return fail("playit에 닿을 수 없어요: ", response.error().why());
  if (response->status() == 429) return fail("playit이 잠시 요청을 막았어요. 조금 뒤에 다시 시도해주세요.");
  auto text = response->text();
  if (!text) return fail(text.error().why());
  json::Value reply = json::Value::parse(*text, nullptr, false);
  if (reply.is_discarded()) return fail("playit 응답을 읽을 수 없어요: ", cut_to_characters(*text, 160));
  json::Value data = reply.is_object() && reply.contains("data") ? reply["data"] : json::Value();
  const json::Value* status = member(reply, "status");
  if (status && *status == "success") return data;
  if (status && *status == "error") return fail("playit 오류: ", describe_playit_error(data));
  if (status && *status == "fail") return fail("playit이 거절했어요: ", describe_playit_error(data));
  return fail("playit 응답을 알 수 없어요: ", describe_playit_error(reply));
}

json::Value playit_tunnel_create_body(const std::string& agent_id, uint16_t port,
                                      const std::optional<std::string>& name) {
  return {
      {"alloc", nullptr},
      {"enabled", true},
      {"firewall_id", nullptr},
      {"name", name ? json::Value(*name) : json::Value()},
      {"origin", {{"data", {{"agent_id", agent_id}, {"local_ip", "127.0.0.1"}, {"local_port", port}}}, {"type", "agent"}}},
      {"port_count", 1},
      {"port_type", "tcp"},
      {"proxy_protocol", nullptr},
      {"tunnel_type", "minecraft-java"},
  };
}

std::vector<Tunnel> running_playit_tunnels(const json::Value& rows) {
  std::vector<Tunnel> out;
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows) {
    Tunnel tunnel{playit_text(row, "id"), playit_text(row, "name"), playit_port(member(row, "local_port")), "", false};
    const json::Value* port = member(row, "port");
    uint16_t from = port ? playit_port(member(*port, "from")) : 0;
    std::string host = playit_text(row, "custom_domain");
    if (host.empty()) host = playit_text(row, "assigned_domain");
    if (!host.empty()) tunnel.address = from == 0 || from == 25565 ? host : host + ":" + std::to_string(from);
    const json::Value* disabled = member(row, "disabled");
    tunnel.disabled = disabled && !disabled->is_null();
    out.push_back(std::move(tunnel));
  }
  return out;
}

std::string claim(App& app) {
  AgentState& state = app.playit();
  std::string code = random_token().substr(0, 10);
  std::string url = std::string(kWebsite) + "/claim/" + code;
  std::lock_guard guard(state.lock);
  uint64_t number = ++state.claim_generation;
  state.claim = Claim{url, "waiting", ""};
  state.claim_threads.push_back(start_thread(
      [&app, code, number](std::stop_token stop) { run_playit_claim(app, code, number, stop); }));
  return url;
}

Result<> refresh_playit_tunnels(App& app, bool force) {
  AgentState& state = app.playit();
  auto stored = read_playit_secret();
  // unread, the tunnels stay as last seen
  if (!stored) return fail(stored.error());
  const std::optional<std::string>& key = *stored;
  if (!key) {
    std::lock_guard guard(state.lock);
    state.tunnels.clear();
    state.agent_id.clear();
    state.fetched_at.reset();
    return {};
  }
  if (!force) {
    std::lock_guard guard(state.lock);
    if (state.fetched_at && Clock::now() - *state.fetched_at < std::chrono::seconds(15)) return {};
  }
  auto data = run_on_network_worker([&] { return playit_api_call(key, "/agents/rundata", json::Value::object()); });
  if (!data) return fail(data.error());
  std::vector<Tunnel> tunnels = running_playit_tunnels(data->is_object() ? data->value("tunnels", json::Value()) : json::Value());
  std::vector<Tunnel> pending = to_playit_tunnels(data->is_object() ? data->value("pending", json::Value()) : json::Value());
  tunnels.insert(tunnels.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
  std::lock_guard guard(state.lock);
  state.agent_id = playit_text(*data, "agent_id");
  state.tunnels = std::move(tunnels);
  state.fetched_at = Clock::now();
  return {};
}

}  // namespace ov::playit
