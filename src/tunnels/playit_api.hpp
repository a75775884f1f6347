#pragma once
// The playit service's API: one POST per operation with a JSON body, the
// reply in a status envelope; the account link that obtains the agent's key;
// and the account's tunnel list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "json/value.hpp"
#include "records/playit.hpp"

namespace ov {
class App;
}

namespace ov::playit {

inline constexpr std::string_view kApiBase = "https://api.playit.gg";
inline constexpr std::string_view kWebsite = "https://playit.gg";
inline constexpr std::string_view kApiUserAgent = "Ostrivelkane 0.8.3";

// The reply's `data`, or the error text.
Result<json::Value> playit_api_call(const std::optional<std::string>& key, std::string_view path,
                                    const json::Value& body);
std::string describe_playit_error(const json::Value& value);

json::Value playit_tunnel_create_body(const std::string& agent_id, uint16_t port,
                                      const std::optional<std::string>& name);
// The running tunnels of a run-data reply (its `tunnels` member).
std::vector<Tunnel> running_playit_tunnels(const json::Value& rows);

// Starts an account link and returns the claim page to open.
std::string claim(App& app);

// Brings the tunnel list and agent id up to date; without force a list
// younger than 15 seconds is kept.
Result<> refresh_playit_tunnels(App& app, bool force);

}  // namespace ov::playit
