#include "web/events.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "core/web_events.hpp"
#include "json/writer.hpp"

namespace ov::web {
namespace {

bool holds(const Account& viewer, const json::Value& server_id) {
  return server_id.is_string() &&
         std::find(viewer.servers.begin(), viewer.servers.end(), server_id.get_ref<const std::string&>()) !=
             viewer.servers.end();
}

bool about_mine(const Account& viewer, const json::Value& item) {
  if (!item.is_object()) return false;
  auto id = item.find("serverId");
  return id != item.end() && holds(viewer, *id);
}

// The payload as a manager may see it: a console batch keeps its own
// servers' lines; any other event is kept only when it is about one of them.
const json::Value* visible_payload(const Account& viewer, const json::Value& payload, json::Value& kept) {
  if (!payload.is_array()) return about_mine(viewer, payload) ? &payload : nullptr;
  kept = json::Value::array();
  for (const auto& item : payload)
    if (about_mine(viewer, item)) kept.push_back(item);
  return kept.empty() ? nullptr : &kept;
}

std::string reply_after(App& app, uint64_t after, const Account& viewer) {
  WebEventQueue& queue = app.web_events();
  // Nothing newer: the cursor stays, or moves back to the newest id when it
  // stands above it. The newest id is read first, so an event pushed in
  // between lies above `at` and the next poll gets it.
  uint64_t newest = queue.newest_id();
  std::vector<WebEvent> events = queue.after(after);
  uint64_t at = events.empty() ? std::min(after, newest) : events.back().id;
  bool admin = is_administrator(viewer);
  json::TextWriter out;
  out.begin_object();
  out.key("at");
  out.u64(at);
  out.key("events");
  out.begin_array();
  for (const WebEvent& e : events) {
    json::Value kept;
    const json::Value* payload = admin ? &e.payload : visible_payload(viewer, e.payload, kept);
    if (!payload) continue;
    out.begin_object();
    out.key("event");
    out.string(e.event);
    out.key("payload");
    out.value(*payload);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return out.take();
}

}  // namespace

std::string wait_web_events(App& app, uint64_t after, std::chrono::milliseconds longest,
                            const Account& viewer, const std::atomic<bool>* stop) {
  auto until = std::chrono::steady_clock::now() + longest;
  WebEventQueue& queue = app.web_events();
  // A cursor from before a restart of the application stands above every id
  // now; it moves back to the newest id, so what comes next is not skipped.
  after = std::min(after, queue.newest_id());
  queue.wait_newer(after, until, stop);
  return reply_after(app, after, viewer);
}

}  // namespace ov::web
