#include "console/console_log.hpp"

#include "core/settings_store.hpp"
#include "state/app.hpp"

namespace ov::console {

void ConsoleLog::append(ServerLogEvent event, size_t limit) {
  lines_.with([&](auto& all) {
    auto it = all.find(std::string_view(event.serverId));
    if (it == all.end()) it = all.emplace(event.serverId, std::deque<ServerLogEvent>{}).first;
    auto& kept = it->second;
    kept.push_back(std::move(event));
    while (kept.size() > limit) kept.pop_front();
  });
}

std::vector<ServerLogEvent> ConsoleLog::lines(std::string_view server_id) const {
  return lines_.with([&](const auto& all) {
    auto it = all.find(server_id);
    if (it == all.end()) return std::vector<ServerLogEvent>{};
    return std::vector<ServerLogEvent>(it->second.begin(), it->second.end());
  });
}

void ConsoleLog::clear(std::string_view server_id) {
  lines_.with([&](auto& all) {
    if (auto it = all.find(server_id); it != all.end()) all.erase(it);
  });
}

void keep_console_line(App& app, const ServerLogEvent& event) {
  app.console_log().append(event, console_line_limit());
}

std::vector<ServerLogEvent> get_console_logs(App& app, std::string id) { return app.console_log().lines(id); }

}  // namespace ov::console
