#include "core/web_events.hpp"

#include "json/json.hpp"

namespace ov {

void WebEventQueue::push(std::string_view event, json::Value payload) {
  {
    std::lock_guard lock(lock_);
    uint64_t id = entries_.empty() ? 1 : entries_.back().id + 1;
    entries_.push_back({id, std::string(event), std::move(payload)});
    while (entries_.size() > kCapacity) entries_.pop_front();
  }
  changed_.notify_all();
}

void WebEventQueue::wait_newer(uint64_t after, std::chrono::steady_clock::time_point deadline,
                               const std::atomic<bool>* stop) const {
  std::unique_lock lock(lock_);
  changed_.wait_until(lock, deadline, [&] {
    return (!entries_.empty() && entries_.back().id > after) || (stop && stop->load());
  });
}

void WebEventQueue::wake_waiters() const {
  // Taking the lock orders this after a waiter's look at its stop flag.
  { std::lock_guard lock(lock_); }
  changed_.notify_all();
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


}  // namespace ov
