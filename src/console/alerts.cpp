#include "console/alerts.hpp"

#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "core/helpers.hpp"
#include "core/web_events.hpp"
#include "json/writer.hpp"
#include "state/app.hpp"

namespace ov::console {
namespace {

using Key = std::pair<std::string, std::string>;  // server id, kind (with message where it must pass)

Guarded<std::map<Key, uint64_t>>& announced() {
  static Guarded<std::map<Key, uint64_t>> table;
  return table;
}

std::string dedup_kind(std::string_view kind, std::string_view message, AlertWeight weight) {
  std::string key(kind);
  if (weight == AlertWeight::MustPass || message == kCrashLimitMessage || message.starts_with(kRestartFailedPrefix)) {
    key += '\n';
    key += message;
  }
  return key;
}

}  // namespace

bool admit_alert(std::string_view server_id, std::string_view kind, std::string_view message, uint64_t now_secs,
                 AlertWeight weight) {
  if (kind == kAlertBackup) return true;
  Key key{std::string(server_id), dedup_kind(kind, message, weight)};
  return announced().with([&](auto& table) {
    auto it = table.find(key);
    if (it != table.end()) {
      uint64_t elapsed = now_secs > it->second ? now_secs - it->second : 0;
      if (elapsed < 60) return false;
    }
    table[key] = now_secs;
    return true;
  });
}

void announce_server_alert(App& app, std::string_view server_id, std::string_view kind, std::string_view message,
                           AlertWeight weight) {
  if (!admit_alert(server_id, kind, message, unix_time_secs(), weight)) return;
  json::Value value{{"kind", kind}, {"message", message}, {"serverId", server_id}};
  // sorted keys, compact: the same text the window has always received
  std::string payload = json::to_text(value);
  push_web_event(app, kEventServerAlert, std::move(value));
  app.events().emit(kEventServerAlert, payload);
}

}  // namespace ov::console
