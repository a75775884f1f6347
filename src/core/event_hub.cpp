/*
 * Keeps a mutex-guarded list of listeners and calls them in the order they subscribed.
 */
#include "core/event_hub.hpp"

#include <algorithm>

namespace ov {

size_t EventHub::subscribe(Listener listener) {
  std::lock_guard lock(lock_);
  size_t handle = next_++;
  listeners_.push_back({handle, std::make_shared<const Listener>(std::move(listener))});
  return handle;
}

void EventHub::unsubscribe(size_t handle) {
  std::lock_guard lock(lock_);
  std::erase_if(listeners_, [&](const Entry& e) { return e.handle == handle; });
}

void EventHub::emit(std::string_view event, std::string_view payload_json) const {
  std::vector<std::shared_ptr<const Listener>> targets;
  {
    std::lock_guard lock(lock_);
    targets.reserve(listeners_.size());
    // Copying the pointers lets a listener subscribe, unsubscribe or emit without deadlock. One
    // removed meanwhile may still get this event, and its pointer keeps it alive until then.
    for (const auto& e : listeners_) targets.push_back(e.listener);
  }
  for (const auto& listener : targets) (*listener)(event, payload_json);
}

}  // namespace ov
