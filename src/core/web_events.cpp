#include "core/web_events.hpp"

#include "app/app.hpp"
#include "json/json.hpp"

namespace ov {

void WebEventQueue::push(std::string_view event, json::Value payload) {
  std::lock_guard lock(lock_);
  uint64_t id = entries_.empty() ? 1 : entries_.back().id + 1;
  entries_.push_back({id, std::string(event), std::move(payload)});
  while (entries_.size() > kCapacity) entries_.pop_front();
}

std::vector<WebEvent> WebEventQueue::after(uint64_t after) const {
  std::lock_guard lock(lock_);
  std::vector<WebEvent> out;
  // ids are consecutive, so the first newer entry is found by arithmetic
  if (entries_.empty() || entries_.back().id <= after) return out;
  uint64_t first = entries_.front().id;
  size_t from = after < first ? 0 : static_cast<size_t>(after - first + 1);
  out.assign(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
  return out;
}

uint64_t WebEventQueue::newest_id() const {
  std::lock_guard lock(lock_);
  return entries_.empty() ? 0 : entries_.back().id;
}

size_t WebEventQueue::size() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

void push_web_event(App& app, std::string_view event, json::Value payload) {
  if (!app.web_panel_running()) return;
  app.web_events().push(event, std::move(payload));
}

void push_web_event(App& app, std::string_view event, const std::vector<ServerLogEvent>& batch) {
  if (!app.web_panel_running()) return;  // before the conversion: nothing to pay while off
  app.web_events().push(event, json::to_value(batch));
}

}  // namespace ov
